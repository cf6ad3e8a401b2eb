// The installed system must not inherit the live system's secrets or doors, and the engine must
// never write through a link into the live system: a hostile live tree (backups of the account
// files, a password-less sudo rule, SSH host keys, a machine-id, links with absolute texts) and
// what the engine leaves in the target.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "install/steps.h"
#include "sys/file_ops.h"
#include "sys/process_runner.h"
#include "unit/install/engine_fixture.h"

namespace qv::testing {
namespace {

using ::testing::IsEmpty;

// What identifies the live machine or its session, by class: per-machine keys that packages make
// once, the live session's network secrets and rights, its old passwords, and the live medium's
// own X and display manager configuration.
constexpr const char* kMachineFiles[] = {
    "etc/dropbear/dropbear_ed25519_host_key",
    "etc/dropbear/dropbear_rsa_host_key",
    "etc/dropbear/initramfs/dropbear_ecdsa_host_key",
    "etc/ssl/private/ssl-cert-snakeoil.key",
    "etc/ssl/certs/ssl-cert-snakeoil.pem",
    "etc/brlapi.key",
    "etc/NetworkManager/system-connections/Cafe.nmconnection",
    "etc/wpa_supplicant/wpa_supplicant.conf",
    "etc/wpa_supplicant/wpa_supplicant-wlan0.conf",
    "etc/wpa_supplicant.conf",
    "etc/security/opasswd",
    "etc/doas.conf",
    "etc/polkit-1/rules.d/49-live-nopasswd.rules",
    "etc/polkit-1/localauthority/50-local.d/live.pkla",
    "etc/X11/xorg.conf.d/10-quenvora.conf",
    "etc/qvrdm/config.toml",
};
// Files that only share a name or a directory with one left out belong to other programs.
constexpr const char* kKeptNeighbours[] = {
    "etc/pam.d/passwd",
    "etc/default/hostname",
    "etc/ssh/sshd_config",
    "etc/sudo.conf",
    "etc/network/hosts",
    "etc/dropbear/dropbear.conf",
    "etc/ssl/certs/ca-certificates.crt",
    "etc/NetworkManager/NetworkManager.conf",
    "etc/wpa_supplicant/functions.sh",
    "etc/security/limits.conf",
    "etc/X11/xorg.conf.d/20-keyboard.conf",
    "etc/qvrdm/themes/night.toml",
};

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
  for (const char* file : kMachineFiles) f.live.write(file, "live secret");
  for (const char* file : kKeptNeighbours) f.live.write(file, "kept");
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
  for (const char* gone : kMachineFiles) EXPECT_FALSE(f.target_has(gone)) << gone;
  for (const char* kept : kKeptNeighbours) EXPECT_EQ(f.target_file(kept), "kept") << kept;
  // The directories stay, for the installed system's own files.
  for (const char* dir : {"etc/NetworkManager/system-connections", "etc/polkit-1/rules.d",
                          "etc/X11/xorg.conf.d", "etc/dropbear", "etc/ssl/private"})
    EXPECT_TRUE(f.target_has(dir)) << dir;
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

// The copy of /etc brings links as they are: a live etc/sv that is a link, or a home that is one,
// must not make the installer create directories or write files outside the target.
TEST(HostileLiveTree, NoDirectoryIsMadeThroughALink) {
  EngineFixture f;
  TempDir outside;
  f.target.mkdir("etc");
  f.target.mkdir("usr");
  std::filesystem::create_symlink(outside.mkdir("sv"), f.target / "etc/sv");
  std::filesystem::create_symlink(outside.mkdir("home"), f.target / "home");
  std::filesystem::create_symlink(outside.mkdir("share"), f.target / "usr/share");
  auto ctx = f.context();
  create_directory_structure(ctx);
  setup_services(ctx);
  configure_user_desktop(ctx);
  for (const char* dir : {"sv", "home", "share"})
    EXPECT_TRUE(std::filesystem::is_empty(outside / dir)) << dir;
}

// The user gets a copy of the system's Openbox environment only when it is a file of the target
// every user may read: never what a link names (a root-only file of the live system), never a file
// only root may read.
TEST(HostileLiveTree, TheUsersHomeGetsNoFileOnlyRootMayRead) {
  struct Case {
    const char* name;
    std::function<void(EngineFixture&, const std::string& secret)> plant;
  } cases[] = {
      {"a link to a root-only live file",
       [](EngineFixture& f, const std::string& secret) {
         f.target.mkdir("etc/xdg/openbox");
         std::filesystem::create_symlink(secret, f.target / "etc/xdg/openbox/environment");
         std::filesystem::create_symlink(secret, f.target / "etc/xdg/openbox/rc.xml");
       }},
      {"a root-only file of the target",
       [](EngineFixture& f, const std::string&) {
         f.target.write("etc/xdg/openbox/environment", "TOKEN=root only\n", 0600);
         f.target.write("etc/xdg/openbox/rc.xml", "<keyboard></keyboard>root only\n", 0600);
       }},
      {"a link to a directory of the live system on the way",
       [](EngineFixture& f, const std::string& secret) {
         std::filesystem::create_symlink(std::filesystem::path(secret).parent_path(),
                                         f.target / "etc/xdg");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EngineFixture f;
    TempDir live_root_files;
    const std::string secret = live_root_files.write(
        "openbox/environment", "TOKEN=root only\n<keyboard></keyboard>", 0600);
    f.target.mkdir("etc");
    c.plant(f, secret);
    auto ctx = f.context();
    configure_user_desktop(ctx);
    EXPECT_FALSE(f.target_has("home/alice/.config/openbox/environment"));
    EXPECT_FALSE(f.target_has("home/alice/.config/openbox/rc.xml"));
  }
}

// FIFOs where the engine reads and writes files: without a writer or reader an open would wait
// for ever, past the signal that should end the run. The run goes through and replaces the image.
TEST(HostileLiveTree, FifosInTheTargetNeverHoldTheRun) {
  EngineFixture f;
  f.legacy_layout(true);
  for (const char* rel :
       {"etc/hostname", "etc/sudoers", "etc/machine-id", "etc/xdg/openbox/rc.xml",
        "etc/xdg/openbox/environment", "boot/initramfs.img", "home/alice/.bash_profile",
        "var/log/installer.log", "usr/share/applications/xterm.desktop"}) {
    f.target.mkdir(std::filesystem::path(rel).parent_path());
    ASSERT_EQ(::mkfifo((f.target / rel).c_str(), 0644), 0) << rel;
  }
  f.write_template("bash-profile.conf", "# profile\n");
  f.write_template("etc-hostname.conf", "{{HOSTNAME}}\n");
  auto sink = f.run();
  ASSERT_TRUE(sink->fields.finished);
  EXPECT_EQ(sink->fields.error, std::nullopt);
  EXPECT_EQ(f.target_file("boot/initramfs.img"), "initramfs");
}

// A live tree whose files are a user's (a medium built by a user, an unpacked archive): every file
// the installer writes over one the copy brought is root's, with the installer's mode.
TEST(HostileLiveTree, FilesWrittenOverCopiedOnesAreRootsWithTheInstallersModes) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the copied files another owner";
  EngineFixture f;
  for (const char* name :
       {"etc-profile.conf", "runit-stage1.sh", "runit-stage2.sh", "runit-stage3.sh", "getty-run.sh",
        "qvrdm-run.sh", "generate-xorg-conf.sh", "qvrdm-pam.conf"})
    f.write_template(name, "installed\n");
  f.target.write("usr/bin/qvrdm", "");
  struct Written {
    const char* rel;
    mode_t mode;
  };
  const Written written[] = {
      {"etc/profile", 0644},           {"etc/runit/1", 0755},
      {"etc/sv/getty-tty2/run", 0755}, {"etc/sv/qvrdm/run", 0755},
      {"etc/pam.d/qvrdm", 0644},       {"usr/local/sbin/generate-xorg-conf", 0755}};
  for (const Written& w : written) {
    const std::string path = f.target.write(w.rel, "copied from the live system\n", 0666);
    ASSERT_EQ(::chown(path.c_str(), 1000, 1000), 0);
  }
  UmaskGuard installer_umask(022);
  auto ctx = f.context();
  configure_system(ctx);
  setup_services(ctx);
  for (const Written& w : written) {
    SCOPED_TRACE(w.rel);
    struct stat st;
    ASSERT_EQ(::lstat((f.target / w.rel).c_str(), &st), 0);
    EXPECT_EQ(f.target_file(w.rel), "installed\n");
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_gid, 0u);
    EXPECT_EQ(st.st_mode & 07777, w.mode);
  }
}

}  // namespace
}  // namespace qv::testing
