// The installed system must not inherit the live system's secrets or doors, and the engine must
// never write through a link into the live system: a hostile live tree (backups of the account
// files, a password-less sudo rule, SSH host keys, a machine-id, links with absolute texts) and
// what the engine leaves in the target.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "install/steps.h"
#include "sys/file_ops.h"
#include "sys/process_runner.h"
#include "unit/install/engine_fixture.h"

namespace qv::testing {
namespace {

using ::testing::IsEmpty;

// The copy of /etc by the real rsync, with the installer's own arguments.
TEST(HostileLiveTree, TheCopyOfEtcLeavesSecretsAndDoorsBehind) {
  EngineFixture f;
  ProcessRunner rsync;
  f.env.host.commands = &rsync;
  for (const char* file :
       {"etc/passwd", "etc/passwd-", "etc/shadow", "etc/shadow-", "etc/group", "etc/group-",
        "etc/gshadow", "etc/gshadow-", "etc/subuid-", "etc/hosts", "etc/hostname", "etc/machine-id",
        "etc/sudoers", "etc/sudoers.d/live", "etc/sudoers.d/README", "etc/ssh/ssh_host_ed25519_key",
        "etc/ssh/ssh_host_ed25519_key.pub", "etc/ssh/ssh_host_rsa_key"})
    f.live.write(file, "live secret");
  // Files that only share a name with an excluded one belong to other programs.
  for (const char* file : {"etc/pam.d/passwd", "etc/default/hostname", "etc/ssh/sshd_config",
                           "etc/sudo.conf", "etc/network/hosts"})
    f.live.write(file, "kept");
  f.target.mkdir("etc");
  auto ctx = f.context();
  copy_configuration(ctx);
  ASSERT_THAT(ctx.failed_essentials, IsEmpty());

  for (const char* gone :
       {"etc/passwd", "etc/passwd-", "etc/shadow", "etc/shadow-", "etc/group", "etc/group-",
        "etc/gshadow", "etc/gshadow-", "etc/subuid-", "etc/hosts", "etc/hostname", "etc/machine-id",
        "etc/sudoers", "etc/sudoers.d", "etc/ssh/ssh_host_ed25519_key",
        "etc/ssh/ssh_host_ed25519_key.pub", "etc/ssh/ssh_host_rsa_key"})
    EXPECT_FALSE(f.target_has(gone)) << gone;
  for (const char* kept : {"etc/pam.d/passwd", "etc/default/hostname", "etc/ssh/sshd_config",
                           "etc/sudo.conf", "etc/network/hosts"})
    EXPECT_EQ(f.target_file(kept), "kept") << kept;
}

// The copy brings links as links; an absolute text names a file of the running live system.
TEST(HostileLiveTree, FilesAreWrittenInPlaceOfLinksNeverThroughThem) {
  EngineFixture f;
  const std::string live_file = f.live.write("etc/live-locale.conf", "LANG=live\n");
  f.write_template("etc-locale.conf", "LANG={{LOCALE}}\n");
  f.write_template("etc-hostname.conf", "{{HOSTNAME}}\n");
  f.target.mkdir("etc");
  std::filesystem::create_symlink(live_file, f.target / "etc/locale.conf");
  std::filesystem::create_symlink(live_file, f.target / "etc/hostname");
  f.target.write("etc/machine-id", "");
  std::filesystem::remove(f.target / "etc/machine-id");
  std::filesystem::create_symlink(live_file, f.target / "etc/machine-id");
  // A directory on the way that is a link: nothing may be written below it.
  const std::string live_rules = f.live.mkdir("etc/live-sudoers.d");
  std::filesystem::create_symlink(live_rules, f.target / "etc/sudoers.d");

  auto ctx = f.context();
  write_hostname(ctx);
  write_timezone_and_locale(ctx);
  set_privileges(ctx);
  write_machine_id(ctx);

  EXPECT_EQ(slurp(live_file), "LANG=live\n");
  EXPECT_FALSE(is_link(f.target / "etc/locale.conf"));
  EXPECT_EQ(f.target_file("etc/locale.conf"), "LANG=en_US.UTF-8\n");
  EXPECT_EQ(f.target_file("etc/hostname"), "quenvora-pc\n");
  EXPECT_FALSE(is_link(f.target / "etc/machine-id"));
  EXPECT_EQ(f.target_file("etc/machine-id").size(), 33u);
  EXPECT_FALSE(exists(live_rules + "/wheel"));
}

TEST(HostileLiveTree, SudoAndTheXServerThatAreLinksGetNoSetUserIdBit) {
  EngineFixture f;
  const std::string live_shell = f.live.write("usr/bin/live-shell", "#!/bin/sh\n", 0755);
  f.target.mkdir("usr/bin");
  std::filesystem::create_symlink(live_shell, f.target / "usr/bin/sudo");
  std::filesystem::create_symlink(live_shell, f.target / "usr/bin/Xorg");
  auto ctx = f.context();
  set_privileges(ctx);
  EXPECT_EQ(mode_of(live_shell), 0755u);
  EXPECT_TRUE(f.runner.calls_of("chown").size() == 2u);  // the rule files only
}

}  // namespace
}  // namespace qv::testing
