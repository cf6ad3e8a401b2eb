#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "install/steps/password_hash.h"
#include "support/fake_runner.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "sys/process_runner.h"

namespace qv::testing {
namespace {

const std::string kDigest(86, 'a');

bool salt_alphabet_only(const std::string& salt) {
  for (char c : salt)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

TEST(Salt, SixteenCharactersOfTheAlphabetAndFreshEachTime) {
  TempDir dir;
  for (const std::string& device : {std::string("/dev/urandom"), dir / "no-such-device"}) {
    SCOPED_TRACE(device);
    const std::string a = make_salt(device);
    const std::string b = make_salt(device);
    EXPECT_EQ(a.size(), 16u);
    EXPECT_EQ(b.size(), 16u);
    EXPECT_TRUE(salt_alphabet_only(a)) << a;
    EXPECT_TRUE(salt_alphabet_only(b)) << b;
    EXPECT_NE(a, b);
  }
}

TEST(Sha512Crypt, OnlyTheExactShapeCounts) {
  const std::string salt = "abcdefghijklmnop";
  struct Case {
    const char* name;
    std::string text;
    bool ok;
  };
  const std::vector<Case> cases = {
      {"well formed", "$6$" + salt + "$" + kDigest, true},
      {"all digest characters", "$6$" + salt + "$./09AZaz" + std::string(78, 'Z'), true},
      {"openssl's empty-password answer", "<NULL>", false},
      {"another salt", "$6$bcdefghijklmnopq$" + kDigest, false},
      {"digest one short", "$6$" + salt + "$" + kDigest.substr(1), false},
      {"digest one long", "$6$" + salt + "$" + kDigest + "a", false},
      {"character outside the alphabet", "$6$" + salt + "$" + kDigest.substr(1) + "!", false},
      {"md5 crypt", "$1$" + salt + "$" + kDigest, false},
      {"empty", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_sha512_crypt(c.text, salt), c.ok);
  }
}

// The salt is whatever hash_password chose; the fake answers with a hash built on it.
std::string salt_of(const RecordedCall& call) { return call.argv.at(4); }

TEST(HashPassword, PasswordGoesOnStandardInputNeverInTheArguments) {
  FakeRunner runner;
  clear_log();
  runner.script_output("openssl", "placeholder");  // the real answer is built below
  hash_password(runner, " pass word ");
  ASSERT_EQ(runner.calls.size(), 1u);
  const auto& call = runner.calls[0];
  EXPECT_THAT(call.argv, ::testing::ElementsAre("openssl", "passwd", "-6", "-salt",
                                                ::testing::SizeIs(16), "-stdin"));
  for (const auto& arg : call.argv) EXPECT_EQ(arg.find("pass word"), std::string::npos);
  EXPECT_EQ(call.input, std::optional<std::string>(" pass word \n"));
}

TEST(HashPassword, AcceptsOpensslsHashTrimmed) {
  // A runner that answers with a well-formed hash on the salt it was given.
  class HashingRunner : public FakeRunner {
   public:
    std::expected<CommandOutput, RunError> run_output(
        const std::vector<std::string>& argv, const std::optional<std::string>& input) override {
      FakeRunner::run_output(argv, input);
      return CommandOutput{ExitStatus::exited(0), "\n $6$" + argv.at(4) + "$" + kDigest + "\n",
                           "warning"};
    }
  } runner;
  clear_log();
  const std::string hash = hash_password(runner, "pw");
  EXPECT_EQ(hash, "$6$" + salt_of(runner.calls.at(0)) + "$" + kDigest);
  EXPECT_TRUE(logged_lines().empty());
}

TEST(HashPassword, AnythingButAHashGivesTheLockedHashAndTheWarning) {
  struct Case {
    const char* name;
    FakeRunner::Result result;
  };
  const std::vector<Case> cases = {
      {"openssl absent",
       std::unexpected(RunError{RunError::Kind::Start, "No such file or directory"})},
      {"openssl failing", CommandOutput{ExitStatus::exited(1), "", "bad option"}},
      {"openssl killed", CommandOutput{ExitStatus::signaled(9), "", ""}},
      {"empty password answered with <NULL>", CommandOutput{ExitStatus::exited(0), "<NULL>\n", ""}},
      {"empty output", CommandOutput{ExitStatus::exited(0), "", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeRunner runner;
    runner.script("openssl", c.result);
    clear_log();
    EXPECT_EQ(hash_password(runner, "pw"), "!");
    EXPECT_THAT(logged_lines(),
                ::testing::ElementsAre("[WARN] openssl passwd failed, using placeholder hash"));
  }
}

// The real openssl, compared with the hash it gives for the same salt and password as argument.
TEST(HashPassword, RealOpensslHashesSurroundingSpacesToo) {
  ProcessRunner real;
  if (!succeeded(real.run_output({"openssl", "version"}))) GTEST_SKIP() << "openssl not installed";
  // Records the salt while the real program runs.
  class Recording : public CommandRunner {
   public:
    explicit Recording(CommandRunner& inner) : inner_(inner) {}
    std::expected<ExitStatus, RunError> run_status(const std::vector<std::string>& argv) override {
      return inner_.run_status(argv);
    }
    std::expected<CommandOutput, RunError> run_output(
        const std::vector<std::string>& argv, const std::optional<std::string>& input) override {
      salt = argv.at(4);
      return inner_.run_output(argv, input);
    }
    std::expected<CommandOutput, RunError> run_output_to(
        const std::vector<std::string>& argv, const OutputSink& sink,
        const std::optional<std::string>& input) override {
      return inner_.run_output_to(argv, sink, input);
    }
    std::string salt;

   private:
    CommandRunner& inner_;
  } recording(real);

  clear_log();
  const std::string password = "  two words  ";
  const std::string hash = hash_password(recording, password);
  ASSERT_TRUE(is_sha512_crypt(hash, recording.salt)) << hash;
  auto expected = real.run_output({"openssl", "passwd", "-6", "-salt", recording.salt, password});
  ASSERT_TRUE(succeeded(expected));
  EXPECT_EQ(hash + "\n", expected->out);
  auto trimmed = real.run_output({"openssl", "passwd", "-6", "-salt", recording.salt, "two words"});
  EXPECT_NE(hash + "\n", trimmed->out);

  // openssl 3 prints "<NULL>" for an empty line; that must not become a password field.
  EXPECT_EQ(hash_password(real, ""), "!");
}

}  // namespace
}  // namespace qv::testing
