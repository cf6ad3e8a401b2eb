// The /usr and /etc copies with the real rsync: what -a alone would lose (file capabilities,
// extended attributes, hard links) arrives in the target.
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "install/steps.h"
#include "sys/process_runner.h"
#include "unit/install/engine_fixture.h"

namespace qv::testing {
namespace {

// "command -v" is built into the shell, hence sh -c. The tool name joins the script unquoted, so
// pass plain names only.
bool have(ProcessRunner& real, const char* tool) {
  return succeeded(real.run_output({"sh", "-c", std::string("command -v ") + tool}));
}

// lstat looks at the name itself, so a symbolic link to the original would show a different inode
// and only a true hard link compares equal.
ino_t inode_of(const std::string& path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return st.st_ino;
}

TEST(FaithfulCopy, CapabilitiesAttributesAndHardLinksSurvive) {
  ProcessRunner real;
  if (::geteuid() != 0) GTEST_SKIP() << "setting a file capability needs root";
  for (const char* tool : {"rsync", "setcap", "getcap"})
    if (!have(real, tool)) GTEST_SKIP() << tool << " missing";

  EngineFixture f;
  // The copy steps now start the real rsync instead of the fixture's scripted runner. The fixture
  // keeps a pointer, so the runner is declared before it and outlives it.
  f.env.host.commands = &real;
  const std::string ping = f.live.write("usr/bin/ping", "#!/bin/sh\n", 0755);
  ASSERT_TRUE(succeeded(real.run_output({"setcap", "cap_net_raw+ep", ping})));
  const std::string tool = f.live.write("usr/bin/tool", "tool", 0755);
  ASSERT_EQ(::link(tool.c_str(), (f.live / "usr/bin/tool-alias").c_str()), 0);
  const std::string conf = f.live.write("etc/app.conf", "x=1\n");
  // Not every filesystem takes user attributes; where setting one fails, the later check is left
  // out instead of failing.
  const bool user_attrs = ::setxattr(conf.c_str(), "user.qv.origin", "live", 4, 0) == 0;

  auto ctx = f.context();
  copy_system_files(ctx);
  copy_configuration(ctx);
  EXPECT_TRUE(ctx.failed_essentials.empty());

  auto cap = real.run_output({"getcap", f.target / "usr/bin/ping"});
  ASSERT_TRUE(succeeded(cap));
  EXPECT_NE(cap->out.find("cap_net_raw=ep"), std::string::npos) << cap->out;
  EXPECT_EQ(inode_of(f.target / "usr/bin/tool"), inode_of(f.target / "usr/bin/tool-alias"));
  if (user_attrs) {
    // The attribute is stored as four bytes without a terminator; the zeroed buffer supplies it
    // for the string comparison.
    char value[16] = {};
    EXPECT_EQ(
        ::getxattr((f.target / "etc/app.conf").c_str(), "user.qv.origin", value, sizeof value), 4);
    EXPECT_STREQ(value, "live");
  }
}

}  // namespace
}  // namespace qv::testing
