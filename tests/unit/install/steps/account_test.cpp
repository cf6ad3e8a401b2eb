#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "install/steps.h"
#include "unit/install/engine_fixture.h"

namespace qv::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Argv = std::vector<std::string>;

// Every chown and every mode change the step made, in the order they happened. The live system's
// sudoers (here one that lets wheel run everything without a password) gives way to the
// installer's own.
TEST(Privileges, OwnerBeforeSetuidAndTheWheelRule) {
  EngineFixture f;
  f.target.write("usr/bin/sudo", "sudo", 0755);
  f.target.write("usr/bin/Xorg", "Xorg", 0755);
  f.target.write("etc/sudoers", "%wheel ALL=(ALL:ALL) NOPASSWD: ALL\n", 0644);
  // Record each file's mode at the time chown runs: the set-user-ID bit must not be set yet.
  std::vector<std::pair<std::string, mode_t>> chowned;
  f.runner.on("chown",
              [&](const Argv& argv) { chowned.emplace_back(argv.back(), mode_of(argv.back())); });
  auto ctx = f.context();
  set_privileges(ctx);

  const std::string t = f.target.path();
  EXPECT_EQ(f.runner.calls_of("chown"),
            (std::vector<Argv>{{"chown", "root:root", t + "/usr/bin/sudo"},
                               {"chown", "root:root", t + "/etc/sudoers"},
                               {"chown", "root:root", t + "/etc/sudoers.d/wheel"},
                               {"chown", "root:root", t + "/usr/bin/Xorg"}}));
  EXPECT_EQ(chowned[0].second, 0755u);
  EXPECT_EQ(chowned[3].second, 0755u);
  EXPECT_EQ(mode_of(t + "/usr/bin/sudo"), 04755u);
  EXPECT_EQ(mode_of(t + "/usr/bin/Xorg"), 04755u);
  EXPECT_EQ(mode_of(t + "/etc/sudoers"), 0440u);
  // sudo finds poweroff and reboot in its own PATH, which a user's PATH without sbin is not.
  EXPECT_EQ(
      f.target_file("etc/sudoers"),
      "Defaults secure_path=\"/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin\"\n"
      "root ALL=(ALL:ALL) ALL\n@includedir /etc/sudoers.d\n");
  EXPECT_EQ(f.target_file("etc/sudoers.d/wheel"), "%wheel ALL=(ALL) ALL\n");
  EXPECT_EQ(f.target_file("etc/sudoers.d/wheel").size(), 21u);
  EXPECT_EQ(mode_of(t + "/etc/sudoers.d/wheel"), 0440u);
}

TEST(Privileges, ATargetWithoutSudoOrXorgStillGetsTheRules) {
  EngineFixture f;
  auto ctx = f.context();
  set_privileges(ctx);
  EXPECT_EQ(f.runner.calls_of("chown"),
            (std::vector<Argv>{{"chown", "root:root", f.target / "etc/sudoers"},
                               {"chown", "root:root", f.target / "etc/sudoers.d/wheel"}}));
  EXPECT_EQ(mode_of(f.target / "etc/sudoers"), 0440u);
  EXPECT_EQ(f.target_file("etc/sudoers.d/wheel"), "%wheel ALL=(ALL) ALL\n");
}

class Account : public ::testing::Test {
 protected:
  Account() {
    f.target.mkdir("etc");
    f.write_template("etc-group.conf", "wheel:x:10:{{USERNAME}}\n{{USERNAME}}:x:{{GID}}:{{UID}}\n");
    f.write_template("etc-nsswitch.conf", "passwd: files\n");
  }
  // The fake openssl answers with a hash on the salt it was given.
  void answer_with_hashes() {
    f.runner.on("openssl", [this](const Argv& argv) {
      f.runner.script_output("openssl", "$6$" + argv.at(4) + "$" + std::string(86, 'x') + "\n");
    });
  }
  EngineFixture f;
};

TEST_F(Account, DatabasesFromTheTemplates) {
  UmaskGuard umask(0);
  answer_with_hashes();
  auto ctx = f.context();
  create_user_account(ctx);

  EXPECT_EQ(f.target_file("etc/passwd"),
            "root:x:0:0::/root:/bin/sh\nalice:x:1000:1000::/home/alice:/bin/sh\n");
  // Only USERNAME and GID are filled in the group file.
  EXPECT_EQ(f.target_file("etc/group"), "wheel:x:10:alice\nalice:x:1000:{{UID}}\n");
  EXPECT_EQ(f.target_file("etc/nsswitch.conf"), "passwd: files\n");
  const auto openssl = f.runner.calls_of("openssl");
  ASSERT_EQ(openssl.size(), 1u);
  EXPECT_EQ(f.target_file("etc/shadow"), "root:*:1::::::\nalice:$6$" + openssl[0][4] + "$" +
                                             std::string(86, 'x') + ":1::::::\n");
  EXPECT_EQ(mode_of(f.target / "etc/shadow"), 0600u);
  EXPECT_EQ(f.runner.calls.at(0).input, std::optional<std::string>("secret\n"));
  EXPECT_TRUE(ctx.failed_essentials.empty());
}

TEST_F(Account, APasswordThatCannotBeHashedIsAnEssentialFailure) {
  f.runner.on("openssl", [](const Argv&) {});
  f.runner.always_missing("openssl");
  auto ctx = f.context();
  create_user_account(ctx);
  EXPECT_THAT(f.target_file("etc/shadow"), HasSubstr("\nalice:!:1::::::\n"));
  EXPECT_TRUE(logged("[WARN] openssl passwd failed, using placeholder hash"));
  // Nobody could log in to that account: the run must not end as installed.
  EXPECT_THAT(ctx.failed_essentials, ElementsAre("Hashing the password failed"));
}

TEST_F(Account, TheDefaultPasswordMustBeChangedAtTheFirstLogIn) {
  answer_with_hashes();
  f.config.answers.password_source = qv::PasswordSource::BuiltIn;
  auto ctx = f.context();
  create_user_account(ctx);
  const std::string hash =
      "$6$" + f.runner.calls_of("openssl").at(0)[4] + "$" + std::string(86, 'x');
  EXPECT_EQ(f.target_file("etc/shadow"), "root:*:1::::::\nalice:" + hash + ":0::::::\n");
}

TEST(ExpirePassword, OnlyTheUsersLastChangeBecomesZero) {
  const struct {
    const char* shadow;
    const char* expected;
  } cases[] = {
      {"root:*:19000:0:99999:7:::\nann:$6$h::0:99999:7:::\n",
       "root:*:19000:0:99999:7:::\nann:$6$h:0:0:99999:7:::\n"},
      {"ann:$6$h:19000::::::\nanna:x:5::::::", "ann:$6$h:0::::::\nanna:x:5::::::"},
      {"ann:$6$h", "ann:$6$h"},  // no such field to set
      {"ann:$6$h:", "ann:$6$h:0"},
  };
  for (const auto& c : cases) EXPECT_EQ(expire_password(c.shadow, "ann"), c.expected) << c.shadow;
}

TEST_F(Account, MissingPasswdOrShadowIsAnEssentialFailure) {
  answer_with_hashes();
  std::remove((f.templates / "etc-passwd.conf").c_str());
  std::remove((f.templates / "etc-shadow.conf").c_str());
  auto ctx = f.context();
  create_user_account(ctx);
  EXPECT_FALSE(f.target_has("etc/passwd"));
  EXPECT_FALSE(f.target_has("etc/shadow"));
  // The hash is made all the same.
  EXPECT_EQ(f.runner.calls_of("openssl").size(), 1u);
  EXPECT_THAT(ctx.failed_essentials,
              ElementsAre("Writing etc/passwd failed", "Writing etc/shadow failed"));
  EXPECT_TRUE(f.target_has("etc/group"));
}

}  // namespace
}  // namespace qv::testing
