// Default selection and its list form: mandatory packages always, others when their check path
// exists below the root.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "packages/packages.h"
#include "support/temp_dir.h"

namespace qv {
namespace {

using testing::TempDir;

// Checks which packages are preselected for a given root directory and how that set becomes a
// sorted list. The helper here builds catalogue entries with a fixed description and no tags,
// leaving just the name, the mandatory flag and the check path to vary. The fixture fills a
// temporary root with a file, a directory and two links, and its tests pass that root to
// default_selection.
PackageInfo package(std::string name, bool mandatory, std::optional<std::string> check = {}) {
  return PackageInfo{std::move(name), "description", mandatory, {}, std::move(check)};
}

class DefaultSelection : public ::testing::Test {
 protected:
  void SetUp() override {
    root_.write("usr/bin/present", "#!/bin/sh\n", 0755);
    root_.mkdir("usr/share/fonts");
    // Link targets are relative to the link's own directory, so this one resolves to
    // usr/bin/present inside the root. usr/bin must already exist, which is why the file is
    // written first.
    ASSERT_EQ(::symlink("present", (root_ / "usr/bin/linked").c_str()), 0);
    ASSERT_EQ(::symlink("gone", (root_ / "usr/bin/dangling").c_str()), 0);
  }

  std::vector<std::string> selected(const std::vector<PackageGroup>& groups) {
    return selection_list(default_selection(groups, root_.path()));
  }

  TempDir root_;
};

TEST_F(DefaultSelection, MandatoryOrExistingCheckPath) {
  std::vector<PackageGroup> groups{
      {"base",
       {package("kernel", true), package("mandatory-missing-path", true, "/usr/bin/absent"),
        package("plain", false)}},
      {"desktop",
       {package("file", false, "/usr/bin/present"), package("dir", false, "/usr/share/fonts"),
        package("link", false, "/usr/bin/linked"), package("dangling", false, "/usr/bin/dangling"),
        package("missing", false, "/usr/bin/absent"), package("empty-path", false, ""),
        package("relative", false, "usr/bin/present")}},
  };
  // Six of the ten are selected. A link counts only if its target exists, an empty check path
  // selects nothing although the root itself exists, and a path without a leading slash is still
  // looked up below the root.
  EXPECT_EQ(selected(groups), (std::vector<std::string>{"dir", "file", "kernel", "link",
                                                        "mandatory-missing-path", "relative"}));
}

TEST_F(DefaultSelection, SameNameTwiceIsSelectedOnce) {
  std::vector<PackageGroup> groups{
      {"one", {package("shared", true)}},
      {"two", {package("shared", false), package("shared", false, "/usr/bin/present")}},
  };
  // One qualifying entry is enough: the second "shared", optional and without a check path, does
  // not undo the first.
  EXPECT_EQ(selected(groups), std::vector<std::string>{"shared"});
}

TEST_F(DefaultSelection, EmptyCatalogueSelectsNothing) {
  EXPECT_TRUE(default_selection({}, root_.path()).empty());
  EXPECT_TRUE(default_selection({{"empty", {}}}, root_.path()).empty());
}

TEST(SelectionList, SortsByBytesWhateverTheFileOrder) {
  // A name that is a prefix of another comes first, so "a" precedes "ab".
  EXPECT_EQ(selection_list({"b", "a", "ab"}), (std::vector<std::string>{"a", "ab", "b"}));
  // Upper case before lower case, and bytes above 0x7F after all of ASCII.
  EXPECT_EQ(selection_list({"\xC3\xA9t\xC3\xA9", "zsh", "Xorg", "x", "x-1", "x1"}),
            (std::vector<std::string>{"Xorg", "x", "x-1", "x1", "zsh", "\xC3\xA9t\xC3\xA9"}));
  EXPECT_TRUE(selection_list({}).empty());
}

}  // namespace
}  // namespace qv
