#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "install/steps.h"
#include "sys/file_ops.h"
#include "unit/install/engine_fixture.h"

namespace qv::testing {
namespace {

struct ServicesSetup {
  ServicesSetup() {
    for (int k = 1; k <= 3; ++k)
      f.write_template("runit-stage" + std::to_string(k) + ".sh",
                       "stage " + std::to_string(k) + "\n");
    f.write_template("getty-run.sh", "exec getty tty{{TTY_NUM}} # {{TTY_NUM}}\n");
    f.write_template("qvrdm-run.sh", "exec qvrdm\n");
    f.write_template("generate-xorg-conf.sh", "xorg\n");
    f.write_template("qvrdm-pam.conf", "auth required pam_unix.so\n");
    f.write_template("qvrdm-config.toml", "[server]\n");
    f.target.mkdir("etc/runit");
    f.target.mkdir("etc/sv");
  }
  void run() {
    auto ctx = f.context();
    setup_services(ctx);
  }
  bool has_display_manager_files() const {
    for (const char* rel : {"etc/sv/qvrdm", "etc/pam.d/qvrdm", "etc/qvrdm", "usr/share/qvrdm"})
      if (f.target_has(rel)) return true;
    return false;
  }
  EngineFixture f;
};

class Services : public ::testing::Test, protected ServicesSetup {};

TEST(ServicesSession, StagesAndGettysByDisplayManager) {
  struct Case {
    const char* name;
    SessionKind session;
    bool qvrdm;
    int first_tty;
  };
  const std::vector<Case> cases = {
      {"text", SessionKind::Text, false, 1},
      {"text ignores a copied qvrdm", SessionKind::Text, true, 1},
      {"graphical without qvrdm", SessionKind::Graphical, false, 1},
      {"graphical with qvrdm", SessionKind::Graphical, true, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ServicesSetup t;
    t.f.config.answers.session = c.session;
    if (c.qvrdm) t.f.target.write("usr/bin/qvrdm", "", 0755);
    UmaskGuard umask(077);
    t.run();
    for (int k = 1; k <= 3; ++k) {
      const std::string stage = "etc/runit/" + std::to_string(k);
      EXPECT_EQ(t.f.target_file(stage), "stage " + std::to_string(k) + "\n");
      EXPECT_EQ(mode_of(t.f.target / stage), 0755u);
    }
    for (int n = 1; n <= 3; ++n) {
      const std::string run = "etc/sv/getty-tty" + std::to_string(n) + "/run";
      if (n < c.first_tty) {
        EXPECT_FALSE(t.f.target_has("etc/sv/getty-tty" + std::to_string(n)));
        continue;
      }
      const std::string num = std::to_string(n);
      EXPECT_EQ(t.f.target_file(run), "exec getty tty" + num + " # " + num + "\n");
      EXPECT_EQ(mode_of(t.f.target / run), 0755u);
    }
    EXPECT_EQ(t.has_display_manager_files(), c.first_tty == 2);
    // Whoever starts X, the machine writes its own X configuration.
    EXPECT_EQ(t.f.target_has("usr/local/sbin/generate-xorg-conf"),
              c.session == SessionKind::Graphical);
  }
}

TEST_F(Services, DisplayManagerFiles) {
  f.target.write("usr/bin/qvrdm", "", 0755);
  UmaskGuard umask(022);
  run();
  EXPECT_EQ(f.target_file("etc/sv/qvrdm/run"), "exec qvrdm\n");
  EXPECT_EQ(mode_of(f.target / "etc/sv/qvrdm/run"), 0755u);
  EXPECT_EQ(f.target_file("usr/local/sbin/generate-xorg-conf"), "xorg\n");
  EXPECT_EQ(mode_of(f.target / "usr/local/sbin/generate-xorg-conf"), 0755u);
  EXPECT_EQ(f.target_file("etc/pam.d/qvrdm"), "auth required pam_unix.so\n");
  EXPECT_EQ(mode_of(f.target / "etc/pam.d/qvrdm"), 0644u);
  EXPECT_EQ(f.target_file("etc/qvrdm/config.toml"), "[server]\n");
  for (const char* time : {"morning", "afternoon", "evening", "night"})
    EXPECT_TRUE(is_directory(f.target / (std::string("usr/share/qvrdm/backgrounds/") + time)));
}

TEST_F(Services, AnExistingConfigurationIsNeverOverwrittenNorIsItsTemplateRead) {
  f.target.write("usr/bin/qvrdm", "", 0755);
  f.target.write("etc/qvrdm/config.toml", "mine\n");
  std::remove((f.templates / "qvrdm-config.toml").c_str());
  run();
  EXPECT_EQ(f.target_file("etc/qvrdm/config.toml"), "mine\n");
  for (const auto& line : logged_lines()) EXPECT_EQ(line.find("[WARN]"), std::string::npos) << line;
}

TEST_F(Services, MissingTemplateKeepsWhatTheCopyBrought) {
  f.target.write("etc/runit/1", "live stage 1\n", 0755);
  std::remove((f.templates / "runit-stage1.sh").c_str());
  run();
  EXPECT_EQ(f.target_file("etc/runit/1"), "live stage 1\n");
  EXPECT_TRUE(logged("[WARN] Failed to read template " + f.templates.path() +
                     "/runit-stage1.sh: No such file or directory (os error 2)"));
  EXPECT_EQ(f.target_file("etc/runit/2"), "stage 2\n");
}

}  // namespace
}  // namespace qv::testing
