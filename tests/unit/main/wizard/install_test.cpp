// Install on the Summary page, the polling of the worker's record, and the restart chain. The
// fixture's worker only records what it was given; each test plays the engine on its own thread.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>

#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "unit/main/wizard/fixture.h"

namespace qv {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using testing::kShippedTemplates;
using testing::WizardFixture;

using StartInstallationTest = WizardFixture;

// The fixture has two disks, so index 2 is the first one past the end. A choice that points
// outside the list must be treated like no choice at all, before anything indexes the list with
// it.
TEST_F(StartInstallationTest, WithoutAValidDiskShowsTheDialogAndPartitionsNothing) {
  for (std::optional<std::size_t> choice :
       {std::optional<std::size_t>{}, std::optional<std::size_t>{2}}) {
    // The test jumps straight to Summary, so it has to supply the disk list and the matching
    // passwords that the skipped pages would have left behind.
    state.disks = next_disks;
    state.selected_disk = choice;
    state.answers.password = state.password_confirm = "pw";
    state.page = Page::Summary;
    send(msg::Next{});
    EXPECT_EQ(state.dialog, ErrorDialog{"No disk selected"});
    EXPECT_EQ(state.page, Page::Summary);
    EXPECT_FALSE(state.installing);
  }
  EXPECT_TRUE(partitioned.empty());
  EXPECT_TRUE(workers.empty());
}

TEST_F(StartInstallationTest, PartitioningErrorKeepsSummaryAndInstallCanBePressedAgain) {
  walk_to_summary();
  partition_errors.push_back("sfdisk failed (exit status: 1): no space");
  send(msg::Next{});
  // Signal handling is armed for the partitioning and must be released when it fails, since the
  // wizard is back on a page where no installation runs.
  EXPECT_EQ(armed, 0);
  EXPECT_EQ(state.dialog,
            ErrorDialog{"Partitioning failed: sfdisk failed (exit status: 1): no space"});
  EXPECT_EQ(state.page, Page::Summary);
  EXPECT_FALSE(state.installing);
  EXPECT_TRUE(workers.empty());
  EXPECT_TRUE(can_proceed(state));

  send(msg::DismissDialog{});
  EXPECT_FALSE(state.dialog);

  send(msg::Next{});
  // Both attempts are recorded, the failed one included, and both went to the disk chosen before
  // the error: the failure does not drop the choice.
  EXPECT_THAT(partitioned, ElementsAre("/dev/qvtest0", "/dev/qvtest0"));
  EXPECT_EQ(state.page, Page::Installing);
  EXPECT_EQ(workers.size(), 1u);
}

TEST_F(StartInstallationTest, SuccessStartsOneWorkerWithTheTypedValues) {
  // The packages are listed as b, ab, a on purpose. The configuration further down must hold them
  // as a, ab, b, so the order in the file does not reach the engine.
  state = new_wizard_state(
      {{"g", {{"b", "", true, {}, {}}, {"ab", "", true, {}, {}}, {"a", "", true, {}, {}}}}},
      kShippedTemplates, services.host);
  // Five times Next leads from Welcome to the worker: the fourth arrives on Summary and the fifth
  // presses Install. The fields must be sent on their own pages in between, so a page added to the
  // wizard shifts this sequence and the one in walk_to_summary.
  send(msg::Next{});
  send(msg::SelectDisk{1});
  send(msg::Next{});
  send(msg::UsernameChanged{"anna"});
  send(msg::PasswordChanged{"s3cret pass"});
  send(msg::PasswordConfirmChanged{"s3cret pass"});
  send(msg::HostnameChanged{"desk"});
  send(msg::TimezoneChanged{"Europe/Vienna"});
  send(msg::Next{});
  send(msg::SessionSelected{SessionKind::Text});
  send(msg::Next{});
  send(msg::Next{});

  EXPECT_EQ(state.page, Page::Installing);
  EXPECT_TRUE(state.installing);
  // A running installation is followed by polling, ten times a second. The interval is empty once
  // the run has ended, which stops the ticks.
  EXPECT_EQ(tick_interval(state), std::chrono::milliseconds(100));
  EXPECT_FALSE(state.dialog);
  ASSERT_EQ(workers.size(), 1u);
  const InstallConfig& config = workers[0].config;
  EXPECT_EQ(config.disk, "/dev/qvtest1");
  // The layout returned by the partitioning step is handed on as it is, so the engine mounts the
  // partitions that were really made for this disk.
  EXPECT_EQ(config.partitions, testing::uefi_layout("/dev/qvtest1"));
  EXPECT_EQ(config.answers.username, "anna");
  EXPECT_EQ(config.answers.password, "s3cret pass");
  EXPECT_EQ(config.answers.hostname, "desk");
  EXPECT_EQ(config.answers.timezone, "Europe/Vienna");
  // Locale and keymap were never touched on the way, so they must arrive with the install defaults
  // and not empty.
  EXPECT_EQ(config.answers.locale, kInstallDefaults.locale);
  EXPECT_EQ(config.answers.keymap, kInstallDefaults.keymap);
  EXPECT_EQ(config.answers.session, SessionKind::Text);
  EXPECT_THAT(config.answers.packages, ElementsAre("a", "ab", "b"));
  EXPECT_EQ(config.answers.templates_dir, kShippedTemplates);
  // The worker's handle is a second one on the wizard's own record.
  EXPECT_EQ(workers[0].sink, state.progress);
  EXPECT_EQ(state.progress.use_count(), 2);
  // The wizard keeps its own copies of what was typed.
  EXPECT_EQ(state.answers.password, "s3cret pass");

  // A second start is impossible: Next and Back are refused on the Installing page.
  send(msg::Next{});
  send(msg::Back{});
  EXPECT_EQ(state.page, Page::Installing);
  EXPECT_EQ(workers.size(), 1u);
  EXPECT_EQ(partitioned.size(), 1u);
}

// walk_to_summary never picks a session, so this also covers the value the wizard starts with.
TEST_F(StartInstallationTest, GraphicalSessionTravelsAsGraphical) {
  walk_to_summary();
  send(msg::Next{});
  ASSERT_EQ(workers.size(), 1u);
  EXPECT_EQ(workers[0].config.answers.session, SessionKind::Graphical);
}

// Only possible by calling in directly, as the Account page refuses each of them: Install checks
// every value again because the next step wipes the disk.
TEST_F(StartInstallationTest, AnUnsafeValueNeverReachesPartitioning) {
  // Each entry spoils one value of a state that is otherwise ready to install. The lambdas capture
  // nothing and so convert to plain function pointers, which keeps the table simple.
  const struct {
    void (*spoil)(WizardState&);
    const char* dialog;
  } cases[] = {
      {[](WizardState& s) { s.answers.username = "../root"; }, "Invalid user name: ../root"},
      {[](WizardState& s) { s.answers.username = "daemon"; },
       "User name daemon is already an account of the installed system"},
      {[](WizardState& s) { s.answers.hostname = "pc\nevil"; }, "Invalid host name: pc\\nevil"},
      {[](WizardState& s) { s.answers.timezone = "../../etc/shadow"; },
       "Invalid time zone: ../../etc/shadow"},
      {[](WizardState& s) { s.answers.password = s.password_confirm = "a\rb"; },
       "Password must not contain a line break or a NUL character"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dialog);
    // A new state for every entry keeps the spoiled value and the dialog of the previous one from
    // deciding the next result.
    state = new_wizard_state({}, kShippedTemplates, services.host);
    walk_to_summary();
    c.spoil(state);
    // Sending Next would also ask the wizard's page checks. The direct call shows that
    // start_installation does not depend on them.
    start_installation(state, services);
    EXPECT_EQ(state.dialog, ErrorDialog{c.dialog});
    // The record is not emptied between the entries, so this holds for all of them up to here.
    EXPECT_TRUE(partitioned.empty());
    EXPECT_EQ(state.page, Page::Summary);
  }
}

// What the unattended mode refuses before any disk, Install refuses too, in the dialog: a templates
// directory that is missing or lacks a template the run renders, a disk no longer eligible.
TEST_F(StartInstallationTest, TheUnattendedModesChecksComeBeforeTheDisk) {
  testing::TempDir partial;
  // The copy has every shipped template but one. The directory exists and is nearly complete, so
  // only a check of the single files can find the gap.
  for (const auto& entry : std::filesystem::directory_iterator(kShippedTemplates))
    if (entry.path().filename() != "runit-stage1.sh")
      std::filesystem::copy_file(entry.path(), partial / entry.path().filename().string());
  // Nothing is created under this name; the path lies in the temporary directory, where it surely
  // does not exist.
  const std::string missing = partial / "absent";
  const struct {
    std::string templates;
    std::optional<std::string> refusal;  // of the chosen disk, found after it was chosen
    std::string dialog;
  } cases[] = {
      {missing, std::nullopt, "Templates directory not found: " + missing},
      {partial.path(), std::nullopt,
       "Failed to read template " + (partial / "runit-stage1.sh") +
           ": No such file or directory (os error 2)"},
      {kShippedTemplates, "is too small", "Disk not eligible: /dev/qvtest0 is too small"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dialog);
    state = new_wizard_state({}, c.templates, services.host);
    walk_to_summary();
    // The refusal is set only after the walk, because a disk that is refused from the start might
    // never have become the chosen one. The dialog puts the reason behind the path: "/dev/qvtest0"
    // and "is too small".
    state.disks[*state.selected_disk].refusal = c.refusal;
    send(msg::Next{});
    // This one has to stop the test, since the next check reads the dialog through the optional.
    ASSERT_TRUE(state.dialog.has_value());
    EXPECT_EQ(state.dialog->message, c.dialog);
    EXPECT_EQ(state.page, Page::Summary);
    // These checks come before the signals are armed, so a refusal leaves nothing to undo.
    EXPECT_EQ(armed, 0);
  }
  EXPECT_TRUE(partitioned.empty());
  EXPECT_TRUE(workers.empty());
}

TEST_F(StartInstallationTest, AWorkerThatCannotStartEndsOnTheFailurePage) {
  walk_to_summary();
  // By the time the worker is started the disk has already been partitioned. The refusal therefore
  // does not return to Summary with a dialog: it goes into the record like any engine failure, and
  // the next tick moves the wizard to the last page.
  worker_refusal = "Resource temporarily unavailable";
  send(msg::Next{});
  EXPECT_EQ(state.page, Page::Installing);
  send(msg::Tick{});
  EXPECT_EQ(state.page, Page::Finished);
  EXPECT_FALSE(state.installing);
  EXPECT_EQ(state.install_error,
            "Failed to start the installation: Resource temporarily unavailable");
}

TEST_F(StartInstallationTest, ASignalDuringPartitioningClosesTheWindowWithoutAWorker) {
  walk_to_summary();
  // The replacement plays a signal that arrives while sfdisk runs: it sets the signal the wizard
  // will see and returns the error of the killed program. The signal has to win over the error, or
  // the user would get a partitioning dialog in a window that is about to close.
  services.partition_disk = [this](const Disk&) -> std::expected<PartitionLayout, std::string> {
    signal = SIGTERM;
    return std::unexpected("sfdisk failed (signal: 15 (SIGTERM))");
  };
  send(msg::Next{});
  // Unlike after an ordinary partitioning error, the arming stays in place, as the program is on
  // its way out and not back on Summary.
  EXPECT_EQ(armed, 1);
  EXPECT_TRUE(workers.empty());
  EXPECT_FALSE(state.dialog);
  EXPECT_FALSE(state.installing);
  EXPECT_EQ(state.closing, "Installation interrupted (SIGTERM)");
}

// ---- polling -----------------------------------------------------------------------------------

class PollTest : public WizardFixture {
 protected:
  // The work is done here and not in a constructor because the fatal checks need a function that
  // returns void. If one fails here, the test body is not run, so no test uses an empty sink.
  void SetUp() override {
    walk_to_summary();
    send(msg::Next{});
    ASSERT_EQ(workers.size(), 1u);
    sink = workers[0].sink;
  }
  // Shares the wizard's own record. What a test writes through it becomes visible in the state
  // only with the next Tick.
  std::shared_ptr<ProgressRecord> sink;
};

// The two texts differ on purpose: the first belongs to the wizard, the second is what a fresh
// record holds. The change shows that the tick has read the record.
TEST_F(PollTest, BeforeTheFirstPollTheWizardShowsItsOwnText) {
  EXPECT_EQ(state.status_text, "Preparing installation...");
  EXPECT_EQ(state.progress_value, 0.0f);
  send(msg::Tick{});
  EXPECT_EQ(state.status_text, "Preparing...");
  EXPECT_EQ(state.page, Page::Installing);
}

TEST_F(PollTest, TickCopiesPercentAndStatusWhileRunning) {
  report_progress(*sink, 42, "Copying system files...");
  send(msg::Tick{});
  EXPECT_EQ(state.progress_value, 42.0f);
  EXPECT_EQ(state.status_text, "Copying system files...");
  EXPECT_TRUE(state.installing);
  EXPECT_EQ(state.page, Page::Installing);
  EXPECT_FALSE(state.install_error);
}

TEST_F(PollTest, AMeasuredCopyAddsItsBytesAndTheNextStepClearsThem) {
  report_progress(*sink, 25, "Copying system files...");
  send(msg::Tick{});
  EXPECT_EQ(state.copy_text, "");
  // The counts are in bytes and shown in units of 2^20, rounded down, so the 5 extra bytes vanish
  // and the text says 759. The call carries no step text, and the one reported before it stays on
  // the page.
  report_copy_progress(*sink, 32, 412ull << 20, (759ull << 20) + 5);
  send(msg::Tick{});
  EXPECT_EQ(state.progress_value, 32.0f);
  EXPECT_EQ(state.status_text, "Copying system files...");
  EXPECT_EQ(state.copy_text, "412 of 759 MB");
  // A new step must drop the old counts, or the page would show the bytes of a copy that is over.
  report_progress(*sink, 40, "Copying configuration...");
  send(msg::Tick{});
  EXPECT_EQ(state.copy_text, "");
}

// Most ticks find the record as the last one did: those leave the window alone, every change of
// the bar, the step, the bytes or the way off the page does not.
TEST_F(PollTest, OnlyATickThatChangesWhatIsShownCountsAsAChange) {
  report_copy_progress(*sink, 30, 100ull << 20, 759ull << 20);
  send(msg::Tick{});
  const TickView shown = tick_view(state);
  send(msg::Tick{});
  EXPECT_EQ(tick_view(state), shown);
  // The percentage stays at 30 and only the count moves from 100 to 101, so a view that compared
  // just the bar and the step would miss this change.
  report_copy_progress(*sink, 30, 101ull << 20, 759ull << 20);
  send(msg::Tick{});
  EXPECT_NE(tick_view(state), shown) << "the copied bytes moved";
  const TickView moved = tick_view(state);
  report_completion(*sink);
  send(msg::Tick{});
  EXPECT_NE(tick_view(state), moved) << "the run finished";
}

// The record and the tick both leave the number alone, so a limit on the bar's length is up to
// whoever draws it.
TEST_F(PollTest, PercentAboveHundredIsPassedOnUnclamped) {
  report_progress(*sink, 150, "Overshoot");
  send(msg::Tick{});
  EXPECT_EQ(state.progress_value, 150.0f);
}

TEST_F(PollTest, FinishedFailureLandsOnFinishedWithTheError) {
  report_progress(*sink, 5, "Mounting partitions...");
  // A failure replaces neither the step nor the percentage. The last page can thus still tell how
  // far the run came, here 5 percent while mounting.
  report_failure(*sink, "Failed to mount root partition");
  send(msg::Tick{});
  EXPECT_EQ(state.page, Page::Finished);
  EXPECT_FALSE(state.installing);
  EXPECT_FALSE(tick_interval(state));
  EXPECT_EQ(state.install_error, "Failed to mount root partition");
  EXPECT_EQ(state.status_text, "Mounting partitions...");
  EXPECT_EQ(state.progress_value, 5.0f);
}

TEST_F(PollTest, CompletionLandsOnFinishedWithoutError) {
  // Installing armed the signals once, and a tick during the run must not release them: while
  // partitions are mounted, a signal has to go through the clean-up.
  EXPECT_EQ(armed, 1);
  send(msg::Tick{});
  EXPECT_EQ(armed, 1);
  report_completion(*sink);
  send(msg::Tick{});
  // Nothing is mounted any more: signals end the program again.
  EXPECT_EQ(armed, 0);
  EXPECT_EQ(state.page, Page::Finished);
  EXPECT_FALSE(state.install_error);
  EXPECT_EQ(state.progress_value, 100.0f);
  EXPECT_EQ(state.status_text, "Installation complete!");
}

TEST_F(PollTest, ASignalShowsWhyAndTheRunEndsAfterTheCleanUp) {
  report_progress(*sink, 25, "Copying system files...");
  // The fixture's variable stands for a signal that was caught. Setting it does nothing by itself;
  // the next tick finds it and writes the reason into the state.
  signal = SIGTERM;
  send(msg::Tick{});
  const std::string why =
      "Installation interrupted (SIGTERM): cleaning up, then this window closes";
  EXPECT_EQ(state.closing, why);
  EXPECT_EQ(state.status_text, why);
  // The tick does not end the run on its own. It goes on until the engine reports a failure after
  // its clean-up, since closing earlier would leave the mounts behind.
  EXPECT_TRUE(state.installing);
  // The engine's later progress does not hide the reason.
  report_progress(*sink, 98, "Cleaning up...");
  send(msg::Tick{});
  EXPECT_EQ(state.status_text, why);
  report_failure(*sink, "Installation interrupted (SIGTERM)");
  send(msg::Tick{});
  EXPECT_FALSE(state.installing);
  // The error holds the engine's words alone, without the remark about cleaning up, while the
  // closing text keeps the longer form.
  EXPECT_EQ(state.install_error, "Installation interrupted (SIGTERM)");
  EXPECT_EQ(state.closing, why);
}

TEST_F(PollTest, ClosingTheWindowWhileInstallingIsRefusedAndTheRunGoesOn) {
  report_progress(*sink, 25, "Copying system files...");
  // The request is sent twice to show that repeating it does not force the window shut. It must
  // not be turned into a signal either, which would interrupt the engine halfway through.
  send(msg::CloseRequested{});
  send(msg::CloseRequested{});
  send(msg::Tick{});
  EXPECT_EQ(signal, 0);
  EXPECT_FALSE(state.closing);
  EXPECT_TRUE(state.installing);
  EXPECT_EQ(state.status_text, "Copying system files...");
  report_completion(*sink);
  send(msg::Tick{});
  EXPECT_EQ(state.page, Page::Finished);
  EXPECT_FALSE(state.install_error);
  // An outcome with a value stands for success, so the refused requests leave no trace in the
  // program's result.
  EXPECT_TRUE(wizard_outcome(state).has_value());
}

TEST_F(WizardFixture, ClosingBeforeTheInstallationIsJustClosing) {
  walk_to_summary();
  send(msg::CloseRequested{});
  // The closing text is kept for a window that shuts because of an interruption; with no run there
  // is nothing to explain.
  EXPECT_FALSE(state.closing);
}

TEST_F(PollTest, TickWhenNotInstallingChangesNothing) {
  report_completion(*sink);
  send(msg::Tick{});
  ASSERT_EQ(state.page, Page::Finished);
  // A late tick after the run was seen to end: the record changes, the state does not.
  report_progress(*sink, 7, "late");
  send(msg::Tick{});
  EXPECT_EQ(state.page, Page::Finished);
  EXPECT_EQ(state.progress_value, 100.0f);
  EXPECT_EQ(state.status_text, "Installation complete!");
}

TEST_F(WizardFixture, TickBeforeAnyInstallationChangesNothing) {
  // The record exists from the moment the state is made, so it can be written before any worker
  // has a handle on it.
  report_progress(*state.progress, 50, "not yet");
  send(msg::Tick{});
  EXPECT_EQ(state.page, Page::Welcome);
  EXPECT_EQ(state.progress_value, 0.0f);
  EXPECT_EQ(state.status_text, "Preparing installation...");
}

// ---- restart -----------------------------------------------------------------------------------

TEST_F(WizardFixture, RestartTriesEachWayInTurnIgnoringFailures) {
  struct Case {
    const char* name;
    bool reboot_missing;
    bool proc_exists;
  };
  const Case cases[] = {
      {"reboot fails, sysrq written", false, true},
      {"reboot missing, sysrq unwritable", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir live;
    // Without this directory the file below it cannot be created, which plays a kernel interface
    // that refuses the write.
    if (c.proc_exists) live.mkdir("proc");
    testing::FakeRunner fake;
    if (c.reboot_missing) {
      fake.always_missing("reboot");
    } else {
      // A program that is missing and one that ends with status 1 are separate kinds of failure
      // for the runner, and both must lead on to the next way.
      fake.always("reboot", CommandOutput{ExitStatus::exited(1), {}, {}});
    }
    // The host is replaced between the cases, so the restart has to work with the one in services
    // when the message arrives. Its root is a temporary directory, which keeps the trigger write
    // away from the real /proc.
    services.host = Host{&fake, live.path(), {}};
    // The log is shared by the cases; without this the line from the first would satisfy the check
    // in the second.
    testing::clear_log();
    state.page = Page::Finished;

    send(msg::Restart{});

    // The forced reboot is tried first and the plain one after it. Calling them in this order, and
    // each just once, is part of what the test pins.
    EXPECT_THAT(fake.calls_of("reboot"),
                ElementsAre(ElementsAre("reboot", "-f"), ElementsAre("reboot")));
    EXPECT_FALSE(fake.calls[0].captured);
    EXPECT_THAT(testing::logged_lines(), Contains("[INFO] Initiating reboot"));
    if (c.proc_exists) {
      // On Linux a "b" in this file reboots the machine at once without syncing or unmounting, so
      // it is the last resort after both programs have failed.
      EXPECT_EQ(testing::slurp(live / "proc/sysrq-trigger"), "b");
    }
    EXPECT_EQ(state.page, Page::Finished);
  }
}

TEST_F(WizardFixture, RestartFromACdOpensItsTrayFirstAndGoesOnWhenItWillNot) {
  // The second line decides: /run/live/medium is mounted from /dev/sr0, an optical drive. The root
  // and the squashfs lines are other mounts of the live system that must not be mistaken for the
  // medium.
  const std::string cd_mounts =
      "25 1 0:23 / / rw - overlay overlay rw\n"
      "26 25 11:0 / /run/live/medium ro - iso9660 /dev/sr0 ro\n"
      "27 25 7:0 / /run/live/rootfs/filesystem.squashfs ro - squashfs /dev/loop0 ro\n";
  // The same mount point and the same iso9660 file system, but from a disk partition. The device
  // and not the file system has to tell a CD from a stick, which has no tray to open.
  const std::string usb_mounts = "26 25 8:16 / /run/live/medium ro - iso9660 /dev/sdb1 ro\n";
  struct Case {
    const char* name;
    std::string mountinfo;
    bool eject_fails;
    std::vector<std::vector<std::string>> programs;
  };
  // The lists hold every program in the order it runs. The tray comes before the first reboot, as
  // nothing may run after a reboot that works, and a failed eject leaves the rest of the list the
  // same.
  const Case cases[] = {
      {"CD", cd_mounts, false, {{"eject", "-m", "/dev/sr0"}, {"reboot", "-f"}, {"reboot"}}},
      {"CD whose tray will not open",
       cd_mounts,
       true,
       {{"eject", "-m", "/dev/sr0"}, {"reboot", "-f"}, {"reboot"}}},
      {"USB stick", usb_mounts, false, {{"reboot", "-f"}, {"reboot"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir live;
    // Writing this file also creates the proc directory, so the trigger at the end of the chain
    // can be written in every case.
    live.write("proc/self/mountinfo", c.mountinfo);
    testing::FakeRunner fake;
    fake.always("reboot", CommandOutput{ExitStatus::exited(1), {}, {}});
    if (c.eject_fails) fake.always("eject", CommandOutput{ExitStatus::exited(1), {}, {}});
    services.host = Host{&fake, live.path(), {}};
    state.page = Page::Finished;

    send(msg::Restart{});

    std::vector<std::vector<std::string>> argvs;
    for (const auto& call : fake.calls) argvs.push_back(call.argv);
    EXPECT_EQ(argvs, c.programs);
    EXPECT_EQ(testing::slurp(live / "proc/sysrq-trigger"), "b");
  }
}

}  // namespace
}  // namespace qv
