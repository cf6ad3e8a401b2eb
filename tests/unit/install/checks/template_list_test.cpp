// The one list of templates: what a run needs, the check made before a disk is touched, and the
// engine reading exactly what the list says.
#include "install/checks/template_list.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "unit/install/engine_fixture.h"

namespace qv::testing {
namespace {

const std::string kShippedDir = QV_SOURCE_DIR "/pkgbuild/packages/brevandor/artifacts/templates";

std::set<std::string> as_set(const std::vector<std::string_view>& names) {
  return {names.begin(), names.end()};
}

std::set<std::string> every_template() {
  std::set<std::string> names;
  for (const TemplateFile& file : kTemplateFiles) names.emplace(file.name);
  return names;
}

std::set<std::string> without(std::set<std::string> names, std::set<std::string> left_out) {
  for (const auto& name : left_out) names.erase(name);
  return names;
}

struct NeedsCase {
  const char* name;
  TemplateNeeds needs;
  std::set<std::string> not_needed;
};

const std::vector<NeedsCase>& needs_cases() {
  const std::set<std::string> manager = {"qvrdm-run.sh", "qvrdm-pam.conf", "qvrdm-config.toml"};
  // The X configuration is written for every graphical session.
  std::set<std::string> console = manager;
  console.insert({"bash-profile-startx.conf", "generate-xorg-conf.sh"});
  static const std::vector<NeedsCase> cases = {
      {"console session", {false, false, false}, console},
      {"console session on a system with the display manager", {false, true, false}, console},
      {"X from the login shell", {true, false, false}, manager},
      {"display manager", {true, true, false}, {"bash-profile-startx.conf"}},
      {"display manager already configured",
       {true, true, true},
       {"bash-profile-startx.conf", "qvrdm-config.toml"}},
  };
  return cases;
}

TEST(TemplateList, WhatEachKindOfRunNeeds) {
  EXPECT_EQ(every_template().size(), std::size(kTemplateFiles));  // no name twice
  for (const NeedsCase& c : needs_cases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(as_set(templates_needed(c.needs)), without(every_template(), c.not_needed));
  }
}

TEST(TemplateList, NeedsComeFromTheLiveSystem) {
  TempDir live;
  TemplateNeeds needs = live_template_needs(SessionKind::Graphical, Host{nullptr, live.path(), {}});
  EXPECT_TRUE(needs.graphical);
  EXPECT_FALSE(needs.display_manager);
  live.write("usr/bin/qvrdm", "", 0755);
  live.write("etc/qvrdm/config.toml", "");
  needs = live_template_needs(SessionKind::Text, Host{nullptr, live.path(), {}});
  EXPECT_FALSE(needs.graphical);
  EXPECT_TRUE(needs.display_manager);
  // The live configuration stays on the medium: the default is always written.
  EXPECT_FALSE(needs.display_manager_config);
}

TEST(TemplateList, TheShippedTemplatesPassTheCheck) {
  for (const NeedsCase& c : needs_cases()) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(check_templates(kShippedDir, c.needs).has_value());
  }
}

TEST(TemplateList, CheckRefusesWhatTheRunCouldNotRead) {
  const TemplateNeeds login_x{true, false, false};
  TempDir dir;
  for (const TemplateFile& file : kTemplateFiles) dir.write(file.name, "text\n");
  ASSERT_TRUE(check_templates(dir.path(), login_x).has_value());

  EXPECT_EQ(check_templates(dir / "missing", login_x).error(),
            "Templates directory not found: " + dir / "missing");
  EXPECT_EQ(check_templates(dir / "etc-fstab.conf", login_x).error(),
            "Templates directory not found: " + dir / "etc-fstab.conf");

  // A template this run does not render may be missing.
  std::filesystem::remove(dir / "qvrdm-pam.conf");
  EXPECT_TRUE(check_templates(dir.path(), login_x).has_value());
  EXPECT_EQ(check_templates(dir.path(), {true, true, false}).error(),
            "Failed to read template " + dir / "qvrdm-pam.conf" +
                ": No such file or directory (os error 2)");

  std::filesystem::remove(dir / "grub-cfg.conf");
  std::filesystem::create_directory(dir / "grub-cfg.conf");
  EXPECT_THAT(check_templates(dir.path(), login_x).error(),
              ::testing::StartsWith("Failed to read template " + dir / "grub-cfg.conf: "));
  std::filesystem::remove(dir / "grub-cfg.conf");
  dir.write("grub-cfg.conf", "\xff\xfe not text");
  EXPECT_EQ(check_templates(dir.path(), login_x).error(),
            "Failed to read template " + dir / "grub-cfg.conf" + ": not valid UTF-8 text");
}

// The templates a whole engine run tries to read, found with a templates directory that holds
// only the login profile and its startx part: every other read fails with a WARN line that names
// the template, and the startx part shows in the profile when it was read.
std::set<std::string> templates_the_engine_reads(EngineFixture& f) {
  f.write_template("bash-profile.conf", "PROFILE\n");
  f.write_template("bash-profile-startx.conf", "STARTX\n");
  for (const auto& [name, text] : kEssentialTemplates) std::filesystem::remove(f.templates / name);
  clear_log();
  f.run();
  std::set<std::string> read = {"bash-profile.conf"};
  const std::string prefix = "[WARN] Failed to read template " + f.templates.path() + "/";
  for (const std::string& line : logged_lines())
    if (line.starts_with(prefix))
      read.insert(line.substr(prefix.size(), line.find(':', prefix.size()) - prefix.size()));
  const std::string profile = f.target_file("home/" + f.config.answers.username + "/.bash_profile");
  EXPECT_THAT(profile, ::testing::StartsWith("PROFILE\n"));
  if (profile.find("STARTX") != std::string::npos) read.insert("bash-profile-startx.conf");
  return read;
}

TEST(TemplateList, TheEngineReadsExactlyTheTemplatesTheListNames) {
  for (const NeedsCase& c : needs_cases()) {
    SCOPED_TRACE(c.name);
    EngineFixture f;
    f.legacy_layout(true);
    f.config.answers.session = c.needs.graphical ? SessionKind::Graphical : SessionKind::Text;
    // The target's /usr and /etc are the live system's copies; the fake rsync copies nothing.
    if (c.needs.display_manager) f.target.write("usr/bin/qvrdm", "", 0755);
    if (c.needs.display_manager_config) f.target.write("etc/qvrdm/config.toml", "");
    EXPECT_EQ(templates_the_engine_reads(f), as_set(templates_needed(c.needs)));
  }
}

}  // namespace
}  // namespace qv::testing
