#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "install/steps.h"
#include "install/steps/libraries.h"
#include "sys/file_ops.h"
#include "unit/install/engine_fixture.h"

namespace qv::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Argv = std::vector<std::string>;

// What ldd prints for a dynamically linked program on x86-64.
const std::string kLddBash =
    "\tlinux-vdso.so.1 (0x00007ffd2b5f4000)\n"
    "\tlibfoo.so.1 => /lib/x86_64-linux-gnu/libfoo.so.1 (0x00007f1c8a200000)\n"
    "\tlibc.so.6 => /lib/x86_64-linux-gnu/libc.so.6 (0x00007f1c8a000000)\n"
    "\tlibmissing.so.2 => not found\n"
    "\tlibgone.so.3 => /lib/x86_64-linux-gnu/libgone.so.3 (0x00007f1c8a100000)\n"
    "\tlibkept.so.1 => /lib/x86_64-linux-gnu/libkept.so.1 (0x00007f1c89e00000)\n"
    "\t/lib64/ld-linux-x86-64.so.2 (0x00007f1c8a400000)\n";

TEST(LddOutput, ThirdWordOfArrowLinesOnly) {
  EXPECT_THAT(
      ldd_library_paths(kLddBash),
      ElementsAre("/lib/x86_64-linux-gnu/libfoo.so.1", "/lib/x86_64-linux-gnu/libc.so.6", "not",
                  "/lib/x86_64-linux-gnu/libgone.so.3", "/lib/x86_64-linux-gnu/libkept.so.1"));
  EXPECT_THAT(ldd_library_paths("\tstatically linked\n"), IsEmpty());
  EXPECT_THAT(ldd_library_paths("a => b"), ElementsAre("b"));
  EXPECT_THAT(ldd_library_paths("a =>"), IsEmpty());
  EXPECT_THAT(ldd_library_paths("a b => c\r"), ElementsAre("=>"));
}

TEST(LddOutput, FinalComponent) {
  struct Case {
    const char* path;
    std::optional<std::string> name;
  };
  const std::vector<Case> cases = {
      {"/lib/x86_64-linux-gnu/libc.so.6", "libc.so.6"},
      {"/usr/lib/libz.so.1/", "libz.so.1"},
      {"/usr/lib/libz.so.1/.", "libz.so.1"},
      {"/", std::nullopt},
      {"", std::nullopt},
      {"/usr/lib/..", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(final_component(c.path), c.name);
  }
}

class Libraries : public ::testing::Test {
 protected:
  Libraries() {
    // The live system: libfoo.so.1 is a link to its versioned file; libc a plain file.
    f.live.write("lib/x86_64-linux-gnu/libfoo.so.1.2.3", "foo code", 0644);
    ::symlink("libfoo.so.1.2.3", (f.live / "lib/x86_64-linux-gnu/libfoo.so.1").c_str());
    f.live.write("lib/x86_64-linux-gnu/libc.so.6", "libc code", 0755);
    f.live.write("lib/x86_64-linux-gnu/libkept.so.1.0", "live kept", 0644);
    ::symlink("libkept.so.1.0", (f.live / "lib/x86_64-linux-gnu/libkept.so.1").c_str());
    // The copy of /usr already brought libkept.so.1.
    f.target.write("usr/lib/x86_64-linux-gnu/libkept.so.1", "target kept");
  }
  std::string lib(const std::string& name) const {
    return f.target / ("usr/lib/x86_64-linux-gnu/" + name);
  }
  std::string ldd_of(const std::string& program, const std::string& out) {
    f.target.write(program, "ELF", 0755);
    f.runner.script_output("ldd", out);
    return f.target / program;
  }
  EngineFixture f;
};

TEST_F(Libraries, CopiesEachLibraryOnceWithItsRealFile) {
  const std::string bash = ldd_of("usr/bin/bash", kLddBash);
  // A second program needs libc again, and another libc from elsewhere: neither is copied.
  f.live.write("opt/other/libc.so.6", "other libc");
  const std::string xterm = ldd_of("usr/bin/xterm",
                                   "\tlibc.so.6 => /lib/x86_64-linux-gnu/libc.so.6 (0x1)\n"
                                   "\tlibc.so.6 => /opt/other/libc.so.6 (0x2)\n");
  f.target.write("usr/sbin/ldconfig", "", 0755);
  auto ctx = f.context();
  copy_shared_libraries(ctx);

  // Programs of the list that the target lacks are not asked about.
  EXPECT_EQ(f.runner.calls_of("ldd"), (std::vector<Argv>{{"ldd", bash}, {"ldd", xterm}}));
  EXPECT_EQ(slurp(lib("libfoo.so.1")), "foo code");
  EXPECT_FALSE(is_link(lib("libfoo.so.1")));
  EXPECT_EQ(slurp(lib("libfoo.so.1.2.3")), "foo code");
  EXPECT_EQ(slurp(lib("libc.so.6")), "libc code");
  EXPECT_EQ(mode_of(lib("libc.so.6")), 0755u);
  // Already present: neither replaced nor counted, and its real file is not considered.
  EXPECT_EQ(slurp(lib("libkept.so.1")), "target kept");
  EXPECT_FALSE(f.target_has("usr/lib/x86_64-linux-gnu/libkept.so.1.0"));
  EXPECT_FALSE(f.target_has("usr/lib/x86_64-linux-gnu/libgone.so.3"));
  EXPECT_TRUE(logged("[INFO] Copied 3 shared libraries"));
  EXPECT_EQ(f.runner.calls_of(f.target / "usr/sbin/ldconfig"),
            (std::vector<Argv>{{f.target / "usr/sbin/ldconfig", "-r", f.target.path()}}));
}

TEST_F(Libraries, LddMissingCopiesNothing) {
  f.target.write("usr/bin/bash", "ELF", 0755);
  f.runner.always_missing("ldd");
  auto ctx = f.context();
  copy_shared_libraries(ctx);
  EXPECT_TRUE(logged("[INFO] Copied 0 shared libraries"));
  EXPECT_TRUE(is_directory(f.target / "usr/lib/x86_64-linux-gnu"));
  // No ldconfig in the target, so none is run.
  EXPECT_EQ(f.runner.calls.size(), 1u);
}

TEST_F(Libraries, BusyboxLinksForAppletsWithoutAProgram) {
  UmaskGuard umask(077);
  f.live.write("bin/busybox", "busybox binary", 0700);
  f.target.write("usr/sbin/swapon", "", 0755);
  f.target.write("usr/local/bin/ls", "", 0755);
  const std::string busybox = f.target / "usr/bin/busybox";
  f.runner.script_output(busybox, "sh\nmount\n\n  cat  \nswapon\nls\n");
  auto ctx = f.context();
  copy_shared_libraries(ctx);

  EXPECT_EQ(slurp(busybox), "busybox binary");
  EXPECT_EQ(mode_of(busybox), 0755u);
  EXPECT_EQ(f.runner.calls_of(busybox), (std::vector<Argv>{{busybox, "--list"}}));
  for (const char* applet : {"sh", "mount", "cat"})
    EXPECT_EQ(link_at(f.target / (std::string("usr/bin/") + applet)), "busybox") << applet;
  EXPECT_FALSE(f.target_has("usr/bin/swapon"));
  EXPECT_FALSE(f.target_has("usr/bin/ls"));
  EXPECT_TRUE(logged("[INFO] Created 3 busybox symlinks"));
}

TEST_F(Libraries, TheTargetsOwnBusyboxIsKeptAndNoBusyboxMeansNoLinks) {
  {
    f.live.write("usr/bin/busybox", "live busybox", 0755);
    f.target.write("usr/bin/busybox", "target busybox", 0755);
    f.runner.script_output(f.target / "usr/bin/busybox", "sh\n");
    auto ctx = f.context();
    copy_shared_libraries(ctx);
    EXPECT_EQ(slurp(f.target / "usr/bin/busybox"), "target busybox");
    EXPECT_TRUE(logged("[INFO] Created 1 busybox symlinks"));
  }
  EngineFixture bare;
  auto ctx = bare.context();
  copy_shared_libraries(ctx);
  for (const auto& line : logged_lines())
    EXPECT_EQ(line.find("busybox"), std::string::npos) << line;
}

}  // namespace
}  // namespace qv::testing
