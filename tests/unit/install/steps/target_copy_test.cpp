#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "install/steps.h"
#include "sys/file_ops.h"
#include "unit/install/engine_fixture.h"

namespace qv::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Argv = std::vector<std::string>;

TEST(DirectoryStructure, EmptyRootGetsTheTreeTheUsrLinksAndExactModesWhateverTheUmask) {
  for (mode_t mask : {mode_t{0}, mode_t{022}, mode_t{077}}) {
    SCOPED_TRACE(mask);
    EngineFixture f;
    UmaskGuard umask(mask);
    auto ctx = f.context();
    create_directory_structure(ctx);
    for (const char* dir :
         {"boot",      "dev",     "etc",      "home",      "media",     "mnt",
          "opt",       "proc",    "root",     "run",       "srv",       "sys",
          "tmp",       "usr/bin", "usr/sbin", "usr/lib",   "usr/lib64", "usr/local/sbin",
          "usr/share", "var/log", "var/tmp",  "var/cache", "etc/runit", "etc/sv"})
      EXPECT_TRUE(is_directory(f.target / dir)) << dir;
    EXPECT_EQ(link_at(f.target / "bin"), "usr/bin");
    EXPECT_EQ(link_at(f.target / "sbin"), "usr/sbin");
    EXPECT_EQ(link_at(f.target / "lib"), "usr/lib");
    EXPECT_EQ(link_at(f.target / "lib64"), "usr/lib64");
    EXPECT_EQ(mode_of(f.target / "tmp"), 01777u);
    EXPECT_EQ(mode_of(f.target / "var/tmp"), 01777u);
    EXPECT_EQ(mode_of(f.target / "root"), 0700u);
  }
}

TEST(DirectoryStructure, WhatIsAlreadyThereStays) {
  EngineFixture f;
  f.target.write("bin/busybox", "x");
  ASSERT_EQ(::symlink("nowhere/lib64", (f.target / "lib64").c_str()), 0);
  auto ctx = f.context();
  create_directory_structure(ctx);
  EXPECT_FALSE(is_link(f.target / "bin"));
  EXPECT_EQ(f.target_file("bin/busybox"), "x");
  EXPECT_EQ(link_at(f.target / "lib64"), "nowhere/lib64");
  EXPECT_EQ(link_at(f.target / "sbin"), "usr/sbin");
}

TEST(FlushPageCache, SyncsThenDropsTheCaches) {
  EngineFixture f;
  f.live.write("proc/sys/vm/drop_caches", "0");
  auto ctx = f.context();
  flush_page_cache(ctx);
  EXPECT_THAT(f.runner.calls_of("sync"), ElementsAre(Argv{"sync"}));
  EXPECT_EQ(slurp(f.live / "proc/sys/vm/drop_caches"), "3");
}

TEST(InstallKernel, CopiesTheRegularFilesOfBootAndTheModules) {
  EngineFixture f;
  f.live.write("boot/initrd.img-6.1.0", "initrd");
  ASSERT_EQ(::symlink("vmlinuz-6.1.0", (f.live / "boot/vmlinuz").c_str()), 0);
  ASSERT_EQ(::symlink("gone", (f.live / "boot/dangling").c_str()), 0);
  f.target.mkdir("boot");
  auto ctx = f.context();
  install_kernel(ctx);

  EXPECT_EQ(f.target_file("boot/vmlinuz-6.1.0"), "kernel");
  EXPECT_EQ(f.target_file("boot/initrd.img-6.1.0"), "initrd");
  // A link to a kernel arrives as the kernel itself.
  EXPECT_FALSE(is_link(f.target / "boot/vmlinuz"));
  EXPECT_EQ(f.target_file("boot/vmlinuz"), "kernel");
  EXPECT_FALSE(f.target_has("boot/grub"));
  EXPECT_FALSE(f.target_has("boot/dangling"));
  EXPECT_TRUE(is_directory(f.target / "usr/lib/modules"));
  EXPECT_THAT(f.runner.calls_of("rsync"),
              ElementsAre(Argv{"rsync", "-a", "--exclude=build", "--exclude=source",
                               f.live / "lib/modules/", f.target / "usr/lib/modules/"}));
  EXPECT_THAT(f.runner.calls_of("sync"), ::testing::SizeIs(1));
}

TEST(InstallKernel, WithoutModulesOrBootStillFlushes) {
  EngineFixture f;
  remove_tree(f.live / "lib");
  remove_tree(f.live / "boot");
  auto ctx = f.context();
  install_kernel(ctx);
  EXPECT_THAT(f.runner.calls_of("rsync"), IsEmpty());
  EXPECT_FALSE(f.target_has("usr/lib/modules"));
  EXPECT_THAT(f.runner.calls_of("sync"), ::testing::SizeIs(1));
}

TEST(ConfigureSystem, InitBecomesTheRunitLinkWhateverWasThere) {
  for (bool dangling : {true, false}) {
    SCOPED_TRACE(dangling ? "dangling link" : "regular file");
    EngineFixture f;
    f.target.mkdir("usr/sbin");
    f.target.mkdir("etc");
    if (dangling)
      ASSERT_EQ(::symlink("/lib/systemd/systemd", (f.target / "usr/sbin/init").c_str()), 0);
    else
      f.target.write("usr/sbin/init", "ELF");
    f.write_template("etc-profile.conf", "export PATH=/usr/bin\n# {{NOT_FILLED}}\n");
    auto ctx = f.context();
    configure_system(ctx);
    EXPECT_EQ(link_at(f.target / "usr/sbin/init"), "runit-init");
    EXPECT_EQ(f.target_file("etc/profile"), "export PATH=/usr/bin\n# {{NOT_FILLED}}\n");
  }
}

TEST(ConfigureSystem, MissingProfileTemplateKeepsTheCopiedProfile) {
  EngineFixture f;
  f.target.write("etc/profile", "live profile\n");
  f.target.mkdir("usr/sbin");
  auto ctx = f.context();
  configure_system(ctx);
  EXPECT_EQ(f.target_file("etc/profile"), "live profile\n");
  EXPECT_THAT(logged_lines(),
              ElementsAre("[WARN] Failed to read template " + f.templates.path() +
                          "/etc-profile.conf: No such file or directory (os error 2)"));
}

TEST(SystemCopy, RsyncExitTwentyFourIsAWholeCopyAnythingElseIsRecorded) {
  struct Case {
    FakeRunner::Result result;
    std::vector<std::string> failures;
  };
  const std::vector<Case> cases = {
      {CommandOutput{ExitStatus::exited(0), {}, {}}, {}},
      {CommandOutput{ExitStatus::exited(24), {}, {}}, {}},
      {CommandOutput{ExitStatus::exited(23), {}, {}},
       {"Copying /usr failed (exit status: 23)", "Copying /etc failed (exit status: 23)"}},
      {CommandOutput{ExitStatus::signaled(24), {}, {}},
       {"Copying /usr failed (signal: 24 (SIGXCPU))",
        "Copying /etc failed (signal: 24 (SIGXCPU))"}},
  };
  for (const auto& c : cases) {
    EngineFixture f;
    f.runner.always("rsync", c.result);
    auto ctx = f.context();
    copy_system_files(ctx);
    copy_configuration(ctx);
    EXPECT_EQ(ctx.failed_essentials, c.failures);
    EXPECT_THAT(f.runner.calls_of("sync"), ::testing::SizeIs(2));
  }
}

}  // namespace
}  // namespace qv::testing
