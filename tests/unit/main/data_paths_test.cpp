// Where the wizard finds its catalogue and templates: the data directory first, then the
// developer's checkout; the loader's error when the catalogue cannot be had.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "main/data_dir.h"
#include "main/wizard_mode.h"
#include "support/temp_dir.h"

namespace qv {
namespace {

constexpr const char* kCatalogue = R"(groups:
  - name: {name}
    packages:
      - name: {package}
        description: Something
        mandatory: true
)";

std::string catalogue(const std::string& group, const std::string& package) {
  std::string text = kCatalogue;
  text.replace(text.find("{name}"), 6, group);
  text.replace(text.find("{package}"), 9, package);
  return text;
}

class DataPaths : public ::testing::Test {
 protected:
  std::string data() const { return dir / "data"; }
  std::string dev() const { return dir / "checkout"; }
  std::string dev_file(const std::string& name) const {
    return "checkout/pkgbuild/packages/brevandor/artifacts/" + name;
  }
  testing::TempDir dir;
};

// The wizard reads the directory that `cmake --install` fills, whatever the packager set.
TEST(DataDir, IsTheBuildSetting) { EXPECT_STREQ(kDataDir, QV_DATA_DIR_SETTING); }

TEST_F(DataPaths, DataDirectoryCatalogueComesFirst) {
  dir.write("data/packages.yaml", catalogue("Base", "busybox"));
  dir.write(dev_file("packages.yaml"), catalogue("Dev", "devtool"));
  auto groups = resolve_catalogue(data(), dev());
  ASSERT_TRUE(groups);
  ASSERT_EQ(groups->size(), 1u);
  EXPECT_EQ(groups->at(0).name, "Base");
}

TEST_F(DataPaths, DeveloperCatalogueWhenTheDataDirectoryLacksOne) {
  dir.write(dev_file("packages.yaml"), catalogue("Dev", "devtool"));
  auto groups = resolve_catalogue(data(), dev());
  ASSERT_TRUE(groups);
  ASSERT_EQ(groups->size(), 1u);
  EXPECT_EQ(groups->at(0).packages.at(0).name, "devtool");
}

TEST_F(DataPaths, LinkToACatalogueCounts) {
  std::string target = dir.write("elsewhere.yaml", catalogue("Linked", "x"));
  dir.mkdir("data");
  ASSERT_EQ(::symlink(target.c_str(), (data() + "/packages.yaml").c_str()), 0);
  EXPECT_EQ(resolve_catalogue(data(), dev()).value().at(0).name, "Linked");
}

TEST_F(DataPaths, BrokenOrMissingCatalogueIsTheLoadersErrorWithoutFallingBack) {
  using ::testing::HasSubstr;
  // Neither exists: the error names the data directory's file, the one a medium should ship.
  auto missing = resolve_catalogue(data(), dev());
  ASSERT_FALSE(missing);
  EXPECT_THAT(missing.error(),
              HasSubstr("Failed to read packages file " + data() + "/packages.yaml"));
  // A file that exists but does not load: its error, and the developer copy is not tried.
  dir.write("data/packages.yaml", "groups: [unclosed\n");
  dir.write(dev_file("packages.yaml"), catalogue("Dev", "devtool"));
  auto broken = resolve_catalogue(data(), dev());
  ASSERT_FALSE(broken);
  EXPECT_THAT(broken.error(), ::testing::StartsWith("Failed to parse packages YAML: "));
}

TEST_F(DataPaths, TemplatesFromTheDataDirectoryElseTheDeveloperPathUnchecked) {
  EXPECT_EQ(resolve_templates_dir(data(), dev()),
            dev() + "/pkgbuild/packages/brevandor/artifacts/templates");
  dir.mkdir("data/templates");
  EXPECT_EQ(resolve_templates_dir(data(), dev()), data() + "/templates");
}

}  // namespace
}  // namespace qv
