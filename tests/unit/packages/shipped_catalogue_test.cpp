// The catalogue that ships with the distribution loads and selects what the live system needs.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "packages/packages.h"
#include "support/temp_dir.h"

namespace qv {
namespace {

const std::string kShipped =
    std::string(QV_SOURCE_DIR) + "/pkgbuild/packages/brevandor/artifacts/packages.yaml";

TEST(ShippedCatalogue, LoadsWithMandatoryBaseAndCheckedDesktop) {
  auto groups = load_packages(kShipped);
  ASSERT_TRUE(groups.has_value()) << groups.error();
  ASSERT_FALSE(groups->empty());

  std::set<std::string> names, mandatory, check_paths;
  for (const PackageGroup& group : *groups) {
    EXPECT_FALSE(group.packages.empty()) << group.name;
    for (const PackageInfo& p : group.packages) {
      EXPECT_TRUE(names.insert(p.name).second) << "listed twice: " << p.name;
      EXPECT_FALSE(p.description.empty()) << p.name;
      if (p.mandatory) mandatory.insert(p.name);
      if (p.check_path) check_paths.insert(*p.check_path);
    }
  }
  for (const char* name : {"linux", "runit", "busybox", "grub", "sudo", "rsync", "openssl"}) {
    EXPECT_TRUE(mandatory.contains(name)) << name;
  }
  for (const char* path : {"/usr/bin/openbox", "/usr/bin/tint2", "/usr/bin/picom", "/usr/bin/xterm",
                           "/usr/bin/qvrdm", "/usr/bin/vodovev"}) {
    EXPECT_TRUE(check_paths.contains(path)) << path;
  }

  // On an empty system only the mandatory packages are selected; a present program adds its own.
  testing::TempDir root;
  EXPECT_EQ(default_selection(*groups, root.path()), mandatory);
  root.write("usr/bin/openbox", "", 0755);
  auto selection = default_selection(*groups, root.path());
  EXPECT_TRUE(selection.contains("openbox"));
  EXPECT_EQ(selection.size(), mandatory.size() + 1);
}

}  // namespace
}  // namespace qv
