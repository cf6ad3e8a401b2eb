// The shipped X configuration generator run on a made-up machine in private namespaces: which
// input devices it names depends on whether a udev daemon runs, not on what one left behind, and
// the layout it writes names the core keyboard and pointer, and the devices it names get the
// keyboard layout chosen at installation.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "sys/command_runner.h"
#include "sys/process_runner.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

struct Case {
  const char* name;
  std::vector<std::string> machine;  // what sandbox.sh adds (see there)
  bool names_devices;
  // What each named device says about the keyboard ("" when nothing).
  const char* keyboard = "";
};

class GeneratedXorgConf : public ::testing::TestWithParam<Case> {};

TEST_P(GeneratedXorgConf, NamesTheInputDevicesUnlessUdevRuns) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root for private namespaces";
  const Case& c = GetParam();
  qv::testing::TempDir work;
  std::vector<std::string> argv = {"sh", QV_XORG_SANDBOX, QV_XORG_GENERATOR, work.path()};
  argv.insert(argv.end(), c.machine.begin(), c.machine.end());
  qv::ProcessRunner runner;
  auto result = runner.run_output(argv);
  ASSERT_TRUE(result.has_value());
  ASSERT_TRUE(result->status.success()) << qv::exit_status_text(result->status) << "\n"
                                        << result->err;
  const std::string& conf = result->out;

  EXPECT_THAT(conf, HasSubstr("Driver \"fbdev\""));
  if (c.names_devices) {
    EXPECT_THAT(conf, HasSubstr("Identifier \"Input0\"\n  Driver \"evdev\"\n"
                                "  Option \"Device\" \"/dev/input/event0\""));
    EXPECT_THAT(conf, HasSubstr("Option \"Device\" \"/dev/input/event1\"\n" +
                                std::string(c.keyboard) + "EndSection"));
    // The first device stands for the core keyboard and pointer, so X adds no kbd or mouse
    // device of its own.
    EXPECT_THAT(conf, HasSubstr("  InputDevice \"Input0\" \"CoreKeyboard\" \"CorePointer\"\n"
                                "  InputDevice \"Input1\"\n"
                                "  Option \"AutoAddDevices\" \"false\""));
  } else {
    EXPECT_THAT(conf, Not(HasSubstr("InputDevice")));
    EXPECT_THAT(conf, Not(HasSubstr("AutoAddDevices")));
  }
  // The layout's own file is read as data: a value that is not an xkb name is left out.
  EXPECT_THAT(conf, Not(HasSubstr("Section \"Files")));
}

INSTANTIATE_TEST_SUITE_P(
    Machines, GeneratedXorgConf,
    ::testing::Values(
        Case{"no_udev", {}, true},
        // Debian's initramfs runs udev and hands its database over in /run.
        Case{"udev_database_left_by_the_initramfs", {"stale-udev-db"}, true},
        Case{"udev_daemon_running", {"stale-udev-db", "udev-socket"}, false},
        // A user's process named like the daemon, or a user's socket linked where
        // the daemon's belongs, is no udev.
        Case{"process_named_like_udev", {"stale-udev-db", "udevd-name"}, true},
        Case{"socket_of_a_user", {"stale-udev-db", "user-socket"}, true},
        Case{"keyboard_chosen",
             {"keyboard-de"},
             true,
             "  Option \"XkbLayout\" \"de\"\n  Option \"XkbVariant\" \"nodeadkeys\"\n"},
        Case{"keyboard_forged", {"keyboard-forged"}, true, "  Option \"XkbLayout\" \"de\"\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
