// README.md's tables against what they describe: the option table against the program's (the same
// options of the unattended run, in the order --help lists them, each headed by its name and value
// and stating its default value), the layout table against the tree's folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "main/command_line/option_table.h"

namespace {

const std::string kReadme = QV_SOURCE_DIR "/README.md";

struct Row {
  std::string heading;   // "--disk DEVICE"
  std::string fallback;  // what the Default column says
};

// The rows of the table whose header is "| Option | Default |".
std::vector<Row> readme_rows(std::istream& readme) {
  std::vector<Row> rows;
  std::string line;
  bool in_table = false;
  while (std::getline(readme, line)) {
    if (!in_table) {
      in_table = line == "| Option | Default |";
      continue;
    }
    if (!line.starts_with("|")) break;
    if (!line.starts_with("| `")) continue;  // the |---| line
    const std::size_t end = line.find("` |", 3);
    if (end == std::string::npos) continue;
    std::string fallback = line.substr(end + 4);
    if (fallback.ends_with(" |")) fallback.resize(fallback.size() - 2);
    rows.push_back({line.substr(3, end - 3), fallback});
  }
  return rows;
}

std::string heading_of(const qv::OptionSpec& option) {
  std::string heading(option.name);
  if (option.takes_value()) heading += " " + std::string(option.value_name);
  return heading;
}

std::string name_of(const std::string& heading) { return heading.substr(0, heading.find(' ')); }

TEST(ReadmeOptions, TheTableListsEveryUnattendedOptionAsHelpDoes) {
  std::ifstream readme(kReadme);
  ASSERT_TRUE(readme.is_open()) << kReadme;
  const std::vector<Row> rows = readme_rows(readme);
  ASSERT_FALSE(rows.empty()) << "no \"| Option | Default |\" table in " << kReadme;

  std::vector<const qv::OptionSpec*> options;
  for (const qv::OptionSpec& o : qv::option_table())
    if (o.group == qv::OptionGroup::Unattended) options.push_back(&o);

  for (const qv::OptionSpec* o : options) {
    bool found = false;
    for (const Row& row : rows) found = found || name_of(row.heading) == o->name;
    EXPECT_TRUE(found) << "README.md's option table lacks " << o->name;
  }
  for (const Row& row : rows)
    EXPECT_NE(qv::find_option(name_of(row.heading)), nullptr)
        << "README.md's option table has " << name_of(row.heading)
        << ", which the option table does not";
  if (testing::Test::HasFailure()) return;

  ASSERT_EQ(rows.size(), options.size()) << "an option is listed twice in README.md";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (name_of(rows[i].heading) == options[i]->name) continue;
    ADD_FAILURE() << "README.md lists " << name_of(rows[i].heading) << " where --help lists "
                  << options[i]->name << " (row " << i + 1 << ")";
    break;
  }

  for (const Row& row : rows) {
    const qv::OptionSpec& o = *qv::find_option(name_of(row.heading));
    SCOPED_TRACE(std::string(o.name));
    EXPECT_EQ(row.heading, heading_of(o)) << "README.md's heading of the option";
    const std::string fallback(o.fallback);
    if (o.default_kind == qv::DefaultKind::Value) {
      EXPECT_TRUE(row.fallback.starts_with("`" + fallback + "`"))
          << "README.md should give the default `" << fallback << "` first, not: " << row.fallback;
    }
    if (o.default_kind == qv::DefaultKind::DataFile) {
      EXPECT_NE(row.fallback.find("/" + fallback + "`"), std::string::npos)
          << "README.md should name the data directory's " << fallback << ", not: " << row.fallback;
    }
  }
}

// The rows of README.md's layout table name every top-level folder, every folder of tests/ and
// every library folder of src/ (one with a CMakeLists.txt), and only folders that exist.
TEST(ReadmeLayout, TheTableNamesTheTreesFolders) {
  namespace fs = std::filesystem;
  const fs::path root = QV_SOURCE_DIR;
  std::ifstream readme(kReadme);
  ASSERT_TRUE(readme.is_open()) << kReadme;
  std::set<std::string> named;
  std::string line;
  bool in_table = false;
  while (std::getline(readme, line)) {
    if (!in_table) {
      in_table = line.starts_with("| Folder |");
      continue;
    }
    if (!line.starts_with("|")) break;
    const std::string first = line.substr(1, line.find('|', 1) - 1);
    for (std::size_t at = first.find('`'); at != std::string::npos;) {
      const std::size_t end = first.find('`', at + 1);
      if (end == std::string::npos) break;
      std::string folder = first.substr(at + 1, end - at - 1);
      while (folder.ends_with("/")) folder.pop_back();
      named.insert(folder);
      at = first.find('`', end + 1);
    }
  }
  ASSERT_FALSE(named.empty()) << "no \"| Folder |\" table in " << kReadme;

  std::set<std::string> wanted;
  for (const fs::directory_entry& e : fs::directory_iterator(root)) {
    const std::string name = e.path().filename().string();
    // Hidden folders are tools' own (.git, an editor's cache) but for CI's; build/ is the builds'.
    const bool hidden = name.starts_with(".") && name != ".ci";
    if (e.is_directory() && !hidden && name != "build" && name != "src" && name != "tests")
      wanted.insert(name);
  }
  for (const fs::directory_entry& e : fs::directory_iterator(root / "tests"))
    if (e.is_directory()) wanted.insert("tests/" + e.path().filename().string());
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(root / "src"))
    if (e.is_directory() && fs::exists(e.path() / "CMakeLists.txt"))
      wanted.insert(fs::relative(e.path(), root).string());

  // A folder is named by its own row or by a row of a folder below it (pkgbuild's data).
  for (const std::string& folder : wanted) {
    const auto below = named.lower_bound(folder);
    EXPECT_TRUE(below != named.end() && (*below == folder || below->starts_with(folder + "/")))
        << "README.md's layout table lacks " << folder;
  }
  for (const std::string& folder : named)
    EXPECT_TRUE(fs::is_directory(root / folder))
        << "README.md's layout table names " << folder << ", which is no folder of the tree";
}

}  // namespace
