// The values that end up in files of the new system: what each check lets through and what it
// refuses, with the refused value shown on one line.
#include "install/checks/value_checks.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <vector>

#include "support/sample_config.h"
#include "support/temp_dir.h"
#include "sys/text.h"

namespace qv::testing {
namespace {

using ::testing::HasSubstr;

TEST(HostName, LabelsOfLettersDigitsAndHyphens) {
  // The kernel keeps at most 64 characters of a host name.
  for (const std::string& name : std::vector<std::string>{
           "quenvora", "a", "pc-1", "Ann-Laptop", "host.example.org", "9lives",
           std::string(63, 'x'), std::string(31, 'a') + "." + std::string(32, 'b')})
    EXPECT_TRUE(validate_hostname(name).has_value()) << name;
  // Two limits meet here: one label holds at most 63 characters and the whole name at most 64. So
  // 31 + 1 + 32 = 64 passes above, while 32 + 1 + 32 = 65 fails although both labels are short
  // enough. The four-label name has 253 characters and falls to the same total.
  for (const std::string& name : std::vector<std::string>{
           "", "-pc", "pc-", "a..b", ".pc", "pc.", "pc\nevil", "pc evil", "pc_1", "pc/x",
           "h\xc3\xb6st", std::string(64, 'x'), std::string(32, 'a') + "." + std::string(32, 'b'),
           std::string(63, 'a') + "." + std::string(63, 'b') + "." + std::string(63, 'c') + "." +
               std::string(61, 'd')})
    EXPECT_FALSE(validate_hostname(name).has_value()) << name;
  // The newline comes back as a backslash and an n, so a refused value cannot start a second line
  // in a log or on the screen.
  EXPECT_EQ(validate_hostname("pc\n127.0.0.1 bank").error(),
            "Invalid host name: pc\\n127.0.0.1 bank");
}

TEST(TimeZone, AZoneFileOfTheZoneDirectory) {
  TempDir live;
  const std::string zone_data = std::string("TZif2") + std::string(40, '\0');
  live.write("usr/share/zoneinfo/Etc/UTC", zone_data);
  live.write("usr/share/zoneinfo/Europe/Berlin", zone_data);
  live.write("usr/share/zoneinfo/Etc/GMT+5", zone_data);
  // A readable file inside the directory that holds text, not zone data: being there is not enough
  // to pass as a zone.
  live.write("usr/share/zoneinfo/zone.tab", "DE\t+5230+01322\tEurope/Berlin\n");
  // Two bytes, shorter than the four-byte mark TZif that zone data starts with.
  live.write("usr/share/zoneinfo/Short", "TZ");
  live.write("etc/shadow", "root:secret");
  live.write("etc/timezone-data", zone_data);
  // Links are fine while they end at a zone inside the directory: this one and Etc/Berlin, which
  // climbs from Etc to Europe/Berlin, are both accepted below.
  std::filesystem::create_symlink("Etc/UTC", live / "usr/share/zoneinfo/UTC");
  std::filesystem::create_symlink("../Europe/Berlin", live / "usr/share/zoneinfo/Etc/Berlin");
  std::filesystem::create_symlink("../../../etc/shadow", live / "usr/share/zoneinfo/Leak");
  // The live system's own zone, linked from inside: on the installed system /etc/localtime would
  // point at zoneinfo/localtime, which points back at /etc/localtime.
  std::filesystem::create_symlink("/usr/share/zoneinfo/Etc/UTC", live / "etc/localtime");
  std::filesystem::create_symlink(live / "etc/localtime", live / "usr/share/zoneinfo/localtime");
  // The file behind this link holds good zone data, so its content would pass; the name is refused
  // because the link ends outside the zone directory. Leak differs in that its target is no zone
  // data either.
  std::filesystem::create_symlink("../../../etc/timezone-data", live / "usr/share/zoneinfo/Out");
  // A link to itself never resolves, and the check has to answer with a refusal instead of an
  // exception or an endless walk.
  std::filesystem::create_symlink("posixrules", live / "usr/share/zoneinfo/posixrules");
  const std::string dir = live / "usr/share/zoneinfo";
  // Opening a pipe for reading normally blocks until a writer appears, so a check that simply
  // opened the name would hang the test here.
  ASSERT_EQ(::mkfifo((dir + "/Pipe").c_str(), 0644), 0);
  for (const char* zone : {"UTC", "Europe/Berlin", "Etc/GMT+5", "Etc/Berlin"})
    EXPECT_TRUE(validate_timezone(zone, dir).has_value()) << zone;
  // Some of these fail by their form alone: Europe/../Etc/UTC would lead to an existing zone and
  // is still refused. Others are well formed but name no usable zone, such as Europe, which is a
  // directory.
  for (const char* zone : {"../../../etc/shadow", "/etc/shadow", "Europe/../Etc/UTC", "./UTC",
                           "Europe//Berlin", "Europe", "", "Europe/Berlin\n", "Mars/Base", "Leak",
                           "localtime", "zone.tab", "Short", "Out", "posixrules", "Pipe"})
    EXPECT_FALSE(validate_timezone(zone, dir).has_value()) << zone;
  // The wording tells the two refusals apart: "Invalid" is for a name of the wrong form, "Unknown"
  // for a well-formed name without a usable zone file.
  EXPECT_EQ(validate_timezone("../../../etc/shadow", dir).error(),
            "Invalid time zone: ../../../etc/shadow");
  EXPECT_EQ(validate_timezone("Mars/Base", dir).error(), "Unknown time zone: Mars/Base");
}

// A live system without zone data still installs: any well-formed name is taken, and only those.
TEST(TimeZone, WithoutAZoneDirectoryAnyWellFormedName) {
  TempDir live;
  // The path is only put together and the directory is never created, which is what sets this case
  // apart from an empty zone directory.
  const std::string dir = live / "usr/share/zoneinfo";
  for (const char* zone : {"UTC", "Europe/Berlin", "Mars/Base"})
    EXPECT_TRUE(validate_timezone(zone, dir).has_value()) << zone;
  EXPECT_EQ(validate_timezone("../../etc/shadow", dir).error(),
            "Invalid time zone: ../../etc/shadow");
  EXPECT_FALSE(validate_timezone("", dir).has_value());
}

// The default zone with zone data that lacks it (an empty or pruned zoneinfo directory).
TEST(TimeZone, UtcWithoutItsZoneFile) {
  TempDir live;
  live.write("usr/share/zoneinfo/Europe/Berlin", std::string("TZif2") + std::string(40, '\0'));
  // This directory exists but is empty, so names are still looked up in it; a missing directory
  // would let any well-formed name through.
  std::filesystem::create_directories(live / "usr/share/zoneinfo-empty");
  for (const char* dir : {"usr/share/zoneinfo", "usr/share/zoneinfo-empty"}) {
    SCOPED_TRACE(dir);
    for (const char* zone : {"UTC", "Etc/UTC"})
      EXPECT_TRUE(validate_timezone(zone, live / dir).has_value()) << zone;
    // The exception covers UTC and Etc/UTC and does not extend to related names such as Etc/GMT.
    EXPECT_EQ(validate_timezone("Etc/GMT", live / dir).error(), "Unknown time zone: Etc/GMT");
  }
}

TEST(Uuid, OnlyTheShapeBlkidPrints) {
  for (const char* text :
       {"0f1e2d3c-aaaa-bbbb-cccc-1234567890ab", "0F1E2D3C-AAAA-BBBB-CCCC-1234567890AB"})
    EXPECT_TRUE(is_uuid(text)) << text;
  // Several of these have the right length of 36 and fail for another reason: the hyphens sit in
  // the wrong places, a g is no hex digit, or a quote or newline takes the place of a digit. The
  // short form 1234-ABCD, as FAT volumes carry it, is refused as well.
  for (const char* text :
       {"", "0f1e2d3c-aaaa-bbbb-cccc-1234567890a", "0f1e2d3c-aaaa-bbbb-cccc-1234567890abc",
        "0f1e2d3caaaa-bbbb-cccc-1234567890ab-", "0f1e2d3g-aaaa-bbbb-cccc-1234567890ab",
        "0f1e2d3c-aaaa-bbbb-cccc-12345678\";sh", "$(reboot)-aaaa-bbbb-cccc-1234567890ab",
        "0f1e2d3c-aaaa-bbbb-cccc-1234567890a\n", "2031-04-07", "1234-ABCD"})
    EXPECT_FALSE(is_uuid(text)) << text;
}

TEST(LocaleAndKeymap, PlainNamesOnly) {
  for (const char* name : {"en_US.UTF-8", "de_DE@euro", "C", "sr_RS.UTF-8@latin"})
    EXPECT_TRUE(validate_locale(name).has_value()) << name;
  for (const char* name : {"us", "de-latin1-nodeadkeys", "fr", "dvorak"})
    EXPECT_TRUE(validate_keymap(name).has_value()) << name;
  // Both checks must refuse the same list. A leading hyphen is out because a program given the
  // name could read it as an option, and 65 characters are too long.
  for (const std::string& bad :
       std::vector<std::string>{"", "en US", "en\nLANG=x", "$(reboot)", "a;b", "a/b",
                                std::string(65, 'a'), "-C", "--version"}) {
    EXPECT_FALSE(validate_locale(bad).has_value()) << bad;
    EXPECT_FALSE(validate_keymap(bad).has_value()) << bad;
  }
  EXPECT_EQ(validate_locale("en\nLANG=x").error(), "Invalid locale: en\\nLANG=x");
  EXPECT_EQ(validate_keymap("us\r").error(), "Invalid keyboard layout: us\\r");
}

TEST(Password, KeptAsTypedUnlessOpensslWouldCutIt) {
  // Outer spaces and tabs are part of the password and are not trimmed. The limit counts bytes,
  // not characters: the ä in the second password takes two.
  for (const std::string& pw : std::vector<std::string>{
           " spaced ", "p\xc3\xa4ss", std::string(kMaxPasswordBytes, 'x'), "tab\there"})
    EXPECT_TRUE(validate_password(pw).has_value()) << pw;
  // The length 3 is needed for the password with the NUL: without it the string would end at the
  // NUL and become a plain "n", which is no bad case. The last entry is one byte over the limit.
  for (const std::string& pw :
       std::vector<std::string>{"", "line\nfeed", "carriage\rreturn", std::string("n\0l", 3),
                                std::string(kMaxPasswordBytes + 1, 'x')})
    EXPECT_FALSE(validate_password(pw).has_value());
  // The number is written out here, so a change of kMaxPasswordBytes needs a change of this text
  // too.
  EXPECT_THAT(validate_password(std::string(300, 'x')).error(), HasSubstr("256 bytes"));
}

TEST(Username, AcceptsTheNamesUseraddAcceptsByDefault) {
  // A trailing $ counts towards the limit of 32: 31 letters and the $ just fit.
  for (const std::string& name :
       std::vector<std::string>{"alice", "_svc", "a", "a-b_c9", "host$", std::string(32, 'x'),
                                std::string(31, 'x') + "$"}) {
    EXPECT_TRUE(validate_username(name).has_value()) << name;
  }
}

// A colon separates the fields of etc/passwd and a newline ends the entry, while a slash or dots
// would lead the home directory elsewhere. The $ is allowed only at the end and not as the whole
// name.
TEST(Username, RefusesNamesThatWouldMisplaceTheHomeOrBreakTheAccountFiles) {
  for (const std::string& name : std::vector<std::string>{
           "", ".", "..", "a/b", "../root", "a:b", "a\nb", "a b", "Alice", "1abc", "-abc", "$",
           "a$b", "a$$", "\xc3\xa9t\xc3\xa9", std::string(33, 'x')}) {
    auto result = validate_username(name);
    ASSERT_FALSE(result.has_value()) << name;
    EXPECT_EQ(result.error(), "Invalid user name: " + escape_controls(name));
  }
}

TEST(NewUserName, NotAnAccountTheSystemAlreadyHas) {
  TempDir templates;
  templates.write("etc-passwd.conf",
                  "root:x:0:0::/root:/bin/sh\nwww-data:x:33:33::/var/www:/bin/sh\n"
                  "{{USERNAME}}:x:{{UID}}:{{GID}}::/home/{{USERNAME}}:/bin/sh\n");
  // wheel appears in the group template alone, so group names count as taken too. The {{USERNAME}}
  // lines stand for the new user and must not block a name.
  templates.write("etc-group.conf", "wheel:x:998:{{USERNAME}}\n{{USERNAME}}:x:{{GID}}:\n");
  // daemon and nobody are in neither template; they are refused from the fixed names.
  for (const char* taken : {"root", "www-data", "wheel", "daemon", "nobody"}) {
    auto result = validate_new_username(taken, templates.path());
    ASSERT_FALSE(result.has_value()) << taken;
    EXPECT_EQ(result.error(),
              std::string("User name ") + taken + " is already an account of the installed system");
  }
  EXPECT_TRUE(validate_new_username("alice", templates.path()).has_value());
  // Without readable templates the fixed names are still refused.
  EXPECT_FALSE(validate_new_username("root", templates / "missing").has_value());
  // The form is judged before the accounts, so a malformed name gets the message about its form.
  EXPECT_EQ(validate_new_username("../x", templates.path()).error(), "Invalid user name: ../x");
}

TEST(InstallValues, FirstRefusalInFieldOrder) {
  TempDir live, templates;
  live.write("usr/share/zoneinfo/Europe/Berlin", "TZif");
  const std::string zones = live / "usr/share/zoneinfo";
  const LiveLanguages languages{{"C", "POSIX", "en_US.utf8"}, {"us"}};
  // The sample answers must all fit the small live system built above, or the first expectation
  // fails before any value is spoiled.
  InstallConfig config = sample_config(templates.path());
  EXPECT_TRUE(validate_install_values(config, zones, languages).has_value());
  // Three answers are wrong at once. Mending them one by one brings up the next refusal, which
  // shows the order: host name, time zone, locale, keyboard layout.
  config.answers.timezone = "Nowhere";
  config.answers.hostname = "bad host";
  config.answers.keymap = "qq";
  EXPECT_EQ(validate_install_values(config, zones, languages).error(),
            "Invalid host name: bad host");
  config.answers.hostname = "ok";
  EXPECT_EQ(validate_install_values(config, zones, languages).error(),
            "Unknown time zone: Nowhere");
  config.answers.timezone = "Europe/Berlin";
  config.answers.locale = "de_DE.UTF-8";
  EXPECT_EQ(validate_install_values(config, zones, languages).error(),
            "Unknown locale: de_DE.UTF-8 (the live system has: C, POSIX, en_US.utf8)");
  // The live system lists this locale as en_US.utf8; the two spellings must count as the same, so
  // the refusal moves on to the keyboard layout.
  config.answers.locale = "en_US.UTF-8";
  EXPECT_EQ(validate_install_values(config, zones, languages).error(),
            "Unknown keyboard layout: qq (the live system's console knows: us)");
}

}  // namespace
}  // namespace qv::testing

// What `openssl passwd -6` and mkpasswd write passes; nothing that could add a field or a line to
// etc/shadow does.
TEST(PasswordHash, OnlyTheSha512CryptForm) {
  // 43 + 42 + 1 = 86 characters, the length of a SHA-512 crypt digest, with both punctuation marks
  // of its alphabet in use.
  const std::string digest = std::string(43, 'a') + std::string(42, '/') + ".";
  for (const std::string& good : {"$6$qvsalt$" + digest, "$6$rounds=656000$qvsalt$" + digest,
                                  "$6$0123456789abcdef$" + digest}) {
    SCOPED_TRACE(good);
    EXPECT_TRUE(qv::validate_password_hash(good).has_value());
  }
  // The salt may have 1 to 16 characters: 0123456789abcdef passes above, one more is refused here.
  // A colon would add a field to etc/shadow and a newline a line; the extra "a" makes the digest
  // 87 long.
  for (const std::string& bad : {std::string("$6$qvsalt$"), "$5$qvsalt$" + digest, "$6$$" + digest,
                                 "$6$0123456789abcdefg$" + digest, "$6$qv:salt$" + digest,
                                 "$6$qvsalt$" + digest + "\n", "$6$qvsalt$" + digest + "a",
                                 "$6$rounds=$qvsalt$" + digest, std::string("!"), std::string()}) {
    SCOPED_TRACE(bad);
    auto checked = qv::validate_password_hash(bad);
    ASSERT_FALSE(checked.has_value());
    // Unlike the other checks, this message is the same for every case and does not repeat the
    // refused value, so no hash ends up in a log.
    EXPECT_EQ(checked.error(), "Invalid password hash: not a SHA-512 crypt hash ($6$salt$...)");
  }
}

TEST(AuthorizedKeys, KeyLinesWithOptionsAndComments) {
  EXPECT_TRUE(qv::validate_authorized_keys("# the lab\n\nssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAA a@b\n"
                                           "from=\"10.0.0.0/8\" ssh-rsa AAAAB3NzaC1yc2EAAAAD\n")
                  .has_value());
  // A key type without key data is refused, and the message quotes the line without its newline.
  EXPECT_EQ(qv::validate_authorized_keys("ssh-ed25519\n").error(),
            "Invalid SSH public key: ssh-ed25519");
  // The semicolon is no base64 character, so the key data is bad even though the words after it
  // could pass as a comment.
  EXPECT_FALSE(qv::validate_authorized_key("ssh-ed25519 AAAA;rm -rf /").has_value());
  EXPECT_FALSE(qv::validate_authorized_key("ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAA\rx").has_value());
}
