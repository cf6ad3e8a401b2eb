// The catalogue loader on YAML texts: what loads, what the whole file fails on, and the words used.
#include <gtest/gtest.h>

#include <string>

#include "packages/packages.h"
#include "support/temp_dir.h"
#include "unit/packages/catalogue_text.h"

namespace qv {
namespace {

using testing::catalogue_text;
using testing::TempDir;

// Drives load_packages with YAML text and real files, checking both the catalogue it returns and
// the wording of its failures. Each table row is written to packages.yaml in a temporary directory
// and loaded by path, then compared either in the one-line form of catalogue_text or by a fragment
// of the parse error. The tests after the table look at the file itself: missing path, directory,
// encoding, size and byte order mark. Those that expect a failure compare the whole message, path
// included.
struct YamlCase {
  // Becomes the last part of the test's name, so it must be unique in the table and use only
  // letters, digits and underscores, as GoogleTest requires.
  const char* name;
  // A std::string rather than a C string, so that a row can hold a zero byte.
  std::string yaml;
  // An empty value does not mean failure: a catalogue with no groups, such as "groups: []", also
  // gives empty text.
  std::string loaded;  // catalogue_text of the result when it loads
  // Decides which way the row is checked: left empty, the text must load, otherwise loading must
  // fail.
  std::string error;   // otherwise a part of the parse error, after its prefix
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// YamlCase. Without it a failing case would be shown as a dump of the struct's bytes.
void PrintTo(const YamlCase& c, std::ostream* os) { *os << c.name; }

// One group "g" holding one package whose lines are given (indented to sit in the package mapping).
std::string one_package(const std::string& lines) {
  return "groups:\n  - name: g\n    packages:\n      - name: a\n" + lines;
}

// Lines and columns in the expected errors count from one. Ignored values may nest 64 levels deep:
// in DeeplyNestedIgnoredSequence the value of x starts at column 4, so the permitted brackets fill
// columns 4 to 67 and the error names column 68, while DeepButBoundedIgnoredValue with exactly 64
// loads. DeeplyNestedRoot fails on its kind instead, because a sequence at the root is refused
// before its depth matters. NulByte passes its length, 11 + 1 + 1 = 13, since a plain literal
// would be cut at the zero byte.
const YamlCase kCases[] = {
    // Documents.
    {"EmptyFile", "", "", "no YAML document found"},
    {"OnlyComments", "# nothing here\n", "", "no YAML document found"},
    {"TwoDocuments", "groups: []\n---\ngroups: []\n", "",
     "expected a single YAML document, found a second one at line 2 column 1"},
    {"ExplicitEndOfOneDocument", "---\ngroups: []\n...\n", "", ""},
    {"EmptyDocument", "---\n", "", "invalid type: expected a mapping, found null"},
    {"RootIsSequence", "- groups\n", "", "invalid type: expected a mapping, found a sequence"},
    {"RootIsText", "groups\n", "", "invalid type: expected a mapping, found string \"groups\""},

    // Shapes that load.
    {"EmptyGroups", "groups: []\n", "", ""},
    {"GroupWithoutPackagesListed", "groups:\n  - name: g\n    packages: []\n", "g{}", ""},
    {"EveryField",
     one_package("        description: Thing A\n        mandatory: true\n"
                 "        tags: [x, \"y z\"]\n        check_path: /usr/bin/a\n"),
     "g{a|Thing A|M|x,y z|/usr/bin/a}", ""},
    {"OptionalFieldsDefault", one_package("        description: A\n"), "g{a|A|||-}", ""},
    {"GroupsAndPackagesKeepFileOrder",
     "groups:\n"
     "  - name: second\n    packages:\n"
     "      - {name: z, description: Z}\n      - {name: b, description: B}\n"
     "  - name: first\n    packages: [{name: y, description: Y}]\n",
     "second{z|Z|||- b|B|||-} first{y|Y|||-}", ""},
    {"QuotedKeysAreTheSameKeys",
     "\"groups\": [{'name': g, \"packages\": [{name: a, \"description\": A}]}]\n", "g{a|A|||-}",
     ""},
    {"NumbersAsTextKeepTheirSpelling", one_package("        description: 1.10\n"), "g{a|1.10|||-}",
     ""},
    {"BooleanTrueCapitalised", one_package("        description: A\n        mandatory: True\n"),
     "g{a|A|M||-}", ""},
    {"BooleanTrueUpperCase", one_package("        description: A\n        mandatory: TRUE\n"),
     "g{a|A|M||-}", ""},
    {"BooleanFalseUpperCase", one_package("        description: A\n        mandatory: FALSE\n"),
     "g{a|A|||-}", ""},
    {"CheckPathNull", one_package("        description: A\n        check_path: null\n"),
     "g{a|A|||-}", ""},
    {"CheckPathTilde", one_package("        description: A\n        check_path: ~\n"), "g{a|A|||-}",
     ""},
    {"CheckPathEmpty", one_package("        description: A\n        check_path:\n"), "g{a|A|||-}",
     ""},
    {"CheckPathQuotedNullIsText",
     one_package("        description: A\n        check_path: 'null'\n"), "g{a|A|||null}", ""},

    // Keys the catalogue does not know, at every level and of every shape, even repeated.
    {"ExtraKeysIgnored",
     "version: 3\nversion: 4\nmaintainer: {name: x, mail: [a, b]}\n"
     "groups:\n"
     "  - name: g\n    order: [1, [2, {3: 4}]]\n    packages:\n"
     "      - name: a\n        description: A\n        homepage: http://localhost/a\n"
     "        size: {installed: 12, unit: MiB}\n        ? [complex, key]\n        : ignored\n",
     "g{a|A|||-}", ""},
    {"AnchorsAndAliasesInsideIgnoredValues",
     "defaults: &d {mandatory: true}\nmore: *d\ngroups: []\n", "", ""},
    {"DeepButBoundedIgnoredValue",
     "groups: []\nx: " + std::string(64, '[') + std::string(64, ']') + "\n", "", ""},

    // Required keys.
    {"RootWithoutGroups", "version: 1\n", "", "missing field `groups` at line 1 column 1"},
    {"GroupWithoutName", "groups:\n  - packages: []\n", "", "groups[0]: missing field `name`"},
    {"GroupWithoutPackages", "groups:\n  - name: g\n", "",
     "groups[0]: missing field `packages` at line 2 column 5"},
    {"PackageWithoutName", "groups:\n  - name: g\n    packages:\n      - description: A\n", "",
     "groups[0].packages[0]: missing field `name`"},
    {"PackageWithoutDescription",
     "groups:\n  - name: g\n    packages:\n      - {name: a, description: A}\n"
     "      - name: b\n        mandatory: true\n",
     "", "groups[0].packages[1]: missing field `description` at line 5 column 9"},

    // A listed key twice.
    {"DuplicateAtRoot", "groups: []\ngroups: []\n", "",
     "duplicate field `groups` at line 2 column 1"},
    {"DuplicateInGroup", "groups:\n  - name: g\n    name: h\n    packages: []\n", "",
     "groups[0]: duplicate field `name` at line 3 column 5"},
    {"DuplicateInPackage",
     one_package("        description: A\n        mandatory: false\n        mandatory: true\n"), "",
     "groups[0].packages[0]: duplicate field `mandatory` at line 7 column 9"},
    {"DuplicateCheckPathEvenWhenNull",
     one_package("        description: A\n        check_path: ~\n        check_path: /x\n"), "",
     "duplicate field `check_path`"},

    // Wrong kinds.
    {"MandatoryQuotedTrue", one_package("        description: A\n        mandatory: \"true\"\n"),
     "",
     "groups[0].packages[0].mandatory: invalid type: expected a boolean, found string \"true\" "
     "at line 6 column 20"},
    {"MandatorySingleQuotedTrue",
     one_package("        description: A\n        mandatory: 'true'\n"), "",
     "expected a boolean, found string \"true\""},
    {"MandatoryTaggedAsText",
     one_package("        description: A\n        mandatory: !!str true\n"), "",
     "expected a boolean, found string \"true\""},
    {"MandatoryYesIsTextInYaml12", one_package("        description: A\n        mandatory: yes\n"),
     "", "expected a boolean, found string \"yes\""},
    {"MandatoryNumber", one_package("        description: A\n        mandatory: 1\n"), "",
     "expected a boolean, found integer 1"},
    {"MandatoryNull", one_package("        description: A\n        mandatory:\n"), "",
     "expected a boolean, found null"},
    {"GroupsMapping", "groups: {name: g}\n", "",
     "groups: invalid type: expected a sequence, found a mapping at line 1 column 9"},
    {"GroupsNull", "groups:\n", "", "groups: invalid type: expected a sequence, found null"},
    {"GroupIsText", "groups: [base]\n", "",
     "groups[0]: invalid type: expected a mapping, found string \"base\""},
    {"PackagesText", "groups:\n  - name: g\n    packages: none\n", "",
     "groups[0].packages: invalid type: expected a sequence, found string \"none\""},
    {"DescriptionNull", one_package("        description:\n"), "",
     "groups[0].packages[0].description: invalid type: expected a string, found null"},
    {"DescriptionSequence", one_package("        description: [a, b]\n"), "",
     "expected a string, found a sequence"},
    {"TagsText", one_package("        description: A\n        tags: x11\n"), "",
     "groups[0].packages[0].tags: invalid type: expected a sequence, found string \"x11\""},
    {"TagNull", one_package("        description: A\n        tags: [x, ~]\n"), "",
     "groups[0].packages[0].tags[1]: invalid type: expected a string, found null"},
    {"CheckPathMapping", one_package("        description: A\n        check_path: {a: b}\n"), "",
     "expected a string or null, found a mapping"},
    {"AliasAsValue", "x: &n g\ngroups:\n  - name: *n\n    packages: []\n", "",
     "groups[0].name: aliases are not supported (found *n) at line 3 column 11"},

    // Text that is not well-formed YAML.
    {"UnclosedFlowSequence", "groups: [\n", "", "at line"},
    {"ValueAfterValue", "x: a: b\ngroups: []\n", "",
     "mapping values are not allowed in this context at line 1 column 5"},
    {"TabIndentation", "groups:\n\t- name: g\n", "", "found character that cannot start"},
    {"NulByte", std::string("groups: []\n\0\n", 13), "",
     "control characters are not allowed at line 2 column 1"},
    {"UnknownAnchor", "groups: *nowhere\n", "", "aliases are not supported"},
    {"DeeplyNestedRoot", std::string(100000, '['), "", "expected a mapping, found a sequence"},
    {"DeeplyNestedIgnoredSequence", "groups: []\nx: " + std::string(100000, '['), "",
     "nesting deeper than 64 levels at line 2 column 68"},
    {"DeeplyNestedIgnoredMapping", "groups: []\nx: " + std::string(100000, '{'), "",
     "nesting deeper than 64 levels"},
    {"DeeplyNestedKey", "groups: []\n? " + std::string(100000, '['), "", "nesting deeper"},
};

class LoadPackagesCase : public ::testing::TestWithParam<YamlCase> {
 protected:
  // GoogleTest builds a new fixture object for each row, so no row sees the file written by
  // another.
  TempDir dir_;
};

// Failure has to be whole: one bad field in one package yields an error and no partial catalogue,
// even when other packages were fine, as in PackageWithoutDescription.
TEST_P(LoadPackagesCase, LoadsOrFailsWholly) {
  const YamlCase& c = GetParam();
  auto loaded = load_packages(dir_.write("packages.yaml", c.yaml));
  if (c.error.empty()) {
    // Must be an ASSERT, because the next line dereferences the result. The streamed error() is
    // evaluated only when the check fails, which is when an error exists.
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    EXPECT_EQ(catalogue_text(*loaded), c.loaded);
    return;
  }
  // The mirror of the check above: the catalogue is printed only if loading unexpectedly
  // succeeded, and the ASSERT guards the error() calls that follow.
  ASSERT_FALSE(loaded.has_value()) << catalogue_text(*loaded);
  const std::string prefix = "Failed to parse packages YAML: ";
  // Pins the prefix to the start of the message. substr shortens its count to the text available,
  // so a shorter message fails the comparison instead of throwing.
  EXPECT_EQ(loaded.error().substr(0, prefix.size()), prefix) << loaded.error();
  // Searches the whole message, so a row may give just the part that matters, from "at line" alone
  // up to a full path with its position.
  EXPECT_NE(loaded.error().find(c.error), std::string::npos) << loaded.error();
}

// The lambda replaces the default numeric suffix with the row's name, giving names like
// Yaml/LoadPackagesCase.LoadsOrFailsWholly/EmptyFile that can be used in a filter.
INSTANTIATE_TEST_SUITE_P(Yaml, LoadPackagesCase, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LoadPackagesRead, MissingFileNamesPathAndSystemError) {
  TempDir dir;
  // Only the path is formed here; nothing is written, so opening it fails with ENOENT, which is
  // error 2 on Linux.
  std::string path = dir / "absent.yaml";
  auto loaded = load_packages(path);
  ASSERT_FALSE(loaded.has_value());
  EXPECT_EQ(loaded.error(),
            "Failed to read packages file " + path + ": No such file or directory (os error 2)");
}

// The directory itself is passed as the file. It reports the system's own EISDIR text, number 21
// on Linux, and not the "not a regular file" wording that a device gets.
TEST(LoadPackagesRead, DirectoryIsAReadError) {
  TempDir dir;
  auto loaded = load_packages(dir.path());
  ASSERT_FALSE(loaded.has_value());
  EXPECT_EQ(loaded.error(),
            "Failed to read packages file " + dir.path() + ": Is a directory (os error 21)");
}

// The byte E9 announces a three-byte sequence in UTF-8, but a newline follows it, so decoding
// fails. This counts as a read error and keeps the path in the message, although the YAML
// structure around it is well formed.
TEST(LoadPackagesRead, InvalidUtf8IsAReadError) {
  TempDir dir;
  // Latin-1 "é" in an otherwise valid catalogue.
  std::string path = dir.write("packages.yaml", "groups:\n  - name: caf\xE9\n    packages: []\n");
  auto loaded = load_packages(path);
  ASSERT_FALSE(loaded.has_value());
  EXPECT_EQ(loaded.error(),
            "Failed to read packages file " + path + ": stream did not contain valid UTF-8");
}

TEST(LoadPackagesRead, OversizedOrEndlessFilesAreReadErrors) {
  TempDir dir;
  // A valid catalogue padded past the limit with a comment.
  std::string big = "groups: []\n#" + std::string(1024 * 1024, 'x') + "\n";
  // The text is 12 + 1048576 + 1 = 1048589 bytes, 13 over the limit. Since the excess is only a
  // comment, size is the sole reason for it to be refused.
  std::string path = dir.write("packages.yaml", big);
  auto loaded = load_packages(path);
  ASSERT_FALSE(loaded.has_value());
  EXPECT_EQ(loaded.error(),
            "Failed to read packages file " + path + ": larger than the limit of 1048576 bytes");
  // An endless device is not even read.
  loaded = load_packages("/dev/zero");
  // Reading /dev/zero would never reach an end, so the kind of file has to be checked before its
  // contents are read.
  ASSERT_FALSE(loaded.has_value());
  EXPECT_EQ(loaded.error(), "Failed to read packages file /dev/zero: not a regular file");
  // Just under the limit still loads.
  big.resize(1024 * 1024 - 1);
  // The resize to 1048575 bytes cut off the final newline, so the last x is turned into one and
  // the comment line stays terminated.
  big.back() = '\n';
  // Reuses the same file name, so this relies on write replacing the oversized contents.
  EXPECT_TRUE(load_packages(dir.write("packages.yaml", big)).has_value());
}

// The three bytes EF BB BF must be skipped; if they stayed attached to the first key it would no
// longer read as groups, and the required field would be missing.
TEST(LoadPackagesRead, Utf8NamesAndByteOrderMarkLoad) {
  TempDir dir;
  std::string path =
      dir.write("packages.yaml", "\xEF\xBB\xBFgroups:\n  - name: caf\xC3\xA9\n    packages: []\n");
  auto loaded = load_packages(path);
  ASSERT_TRUE(loaded.has_value()) << loaded.error();
  // The name is compared byte for byte, so the two-byte é must come through without being
  // re-encoded or normalised.
  EXPECT_EQ(catalogue_text(*loaded), "caf\xC3\xA9{}");
}

}  // namespace
}  // namespace qv
