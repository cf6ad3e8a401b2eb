// The wizard's pages, the Next gate, disk discovery, the summary snapshot and the focus ring.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/log_capture.h"
#include "unit/main/wizard/fixture.h"

namespace qv {
namespace {

using testing::clear_log;
using ::testing::ElementsAre;
using testing::logged_lines;
using testing::WizardFixture;

using WizardStateTest = WizardFixture;

// Checks the wizard as a state machine: messages go in through `send`, and the fields of `state`
// are read back afterwards. A disk scan hands over what `next_disks` holds at that moment and
// raises `scans`, so a kept list can be told from a fresh one. Disks are read and summary rows
// built when Next enters the page concerned; tests that assign `state.page` directly skip both
// steps and exercise only the gate, the Back order or the focus ring. GoogleTest builds a new
// fixture for each test, so no test depends on another having run.
TEST_F(WizardStateTest, StartsOnWelcomeWithTheStartValuesAndWithoutScanningDisks) {
  EXPECT_EQ(state.page, Page::Welcome);
  EXPECT_FALSE(state.selected_disk);
  EXPECT_TRUE(state.disks.empty());
  EXPECT_EQ(scans, 0);
  EXPECT_EQ(state.answers.username, kInstallDefaults.username);
  EXPECT_EQ(state.answers.password, "");
  EXPECT_EQ(state.password_confirm, "");
  EXPECT_EQ(state.answers.hostname, kInstallDefaults.hostname);
  EXPECT_EQ(state.answers.timezone, kInstallDefaults.timezone);
  EXPECT_EQ(state.answers.templates_dir, testing::kShippedTemplates);
  EXPECT_EQ(state.status_text, "Preparing installation...");
  EXPECT_TRUE(state.summary.empty());
  EXPECT_FALSE(state.install_error);
  EXPECT_FALSE(state.catalogue_error);
  EXPECT_FALSE(state.dialog);
  EXPECT_EQ(state.focus_index, 0u);
  EXPECT_EQ(state.answers.session, SessionKind::Graphical);
  EXPECT_EQ(state.progress_value, 0.0f);
  EXPECT_FALSE(state.installing);
  EXPECT_FALSE(tick_interval(state));

  // Fatal on failure, because the next line dereferences the pointer. The shared record has its
  // own opening text, "Preparing...", apart from the longer `status_text` the state starts with.
  ASSERT_TRUE(state.progress);
  const ProgressSnapshot record = state.progress->snapshot();
  EXPECT_EQ(record.status, "Preparing...");
  EXPECT_EQ(record.percent, 0u);
  EXPECT_FALSE(record.error);
  EXPECT_FALSE(record.finished);
}

TEST_F(WizardStateTest, PackageSelectionIsTheDefaultSelectionAgainstTheLiveRoot) {
  // The catalogue names absolute check paths, but this file lies below the temporary root, so
  // "tool" is found only if the lookup is made relative to the host's root.
  root.write("usr/bin/present", "");
  // One package for each way the default can go: "zsh" is optional and its check path is missing,
  // so it stays out; "core" is mandatory and needs no check path; "tool" is optional but its
  // program is present.
  std::vector<PackageGroup> catalogue = {
      {"base", {{"zsh", "shell", false, {}, "/usr/bin/absent"}, {"core", "core", true, {}, {}}}},
      {"apps", {{"tool", "tool", false, {}, "/usr/bin/present"}}},
  };
  WizardState fresh = new_wizard_state(catalogue, "/t", services.host);
  EXPECT_THAT(fresh.package_selection, ElementsAre("core", "tool"));
  // Counts groups, not packages. The catalogue keeps "zsh" even though it was not selected.
  EXPECT_EQ(fresh.catalogue.size(), 2u);
}

// A catalogue that cannot be read leaves the wizard on Welcome, with the reason, and nothing to
// install; the run ends as a failure.
TEST_F(WizardStateTest, AnUnreadableCatalogueStopsTheWizardOnWelcome) {
  // The log is matched as a whole below, so lines left from earlier work would break the
  // comparison.
  clear_log();
  const std::string why = "Failed to read packages file /usr/share/brevandor/packages.yaml: gone";
  WizardState fresh = new_wizard_state_for(std::unexpected(why), "/t", services.host);
  EXPECT_EQ(fresh.catalogue_error, why);
  EXPECT_TRUE(fresh.catalogue.empty());
  EXPECT_TRUE(fresh.package_selection.empty());
  EXPECT_THAT(logged_lines(), ElementsAre("[ERROR] Failed to load packages: " + why));

  EXPECT_FALSE(can_proceed(fresh));
  // Calls `update` directly because `send` works on the fixture's own state, not on `fresh`. The
  // scan count staying at 0 shows that a refused Next stops before any disk is read.
  update(fresh, msg::Next{}, services);
  EXPECT_EQ(fresh.page, Page::Welcome);
  EXPECT_EQ(scans, 0);
  EXPECT_EQ(wizard_outcome(fresh), std::unexpected(why));
}

TEST_F(WizardStateTest, TheRunEndsWellOnlyWithoutAnyFailureOrInterruption) {
  struct Case {
    const char* name;
    std::optional<std::string> catalogue_error, install_error, closing;
    std::optional<std::string> expected_error;
  };
  // The last row sets two reasons at once and fixes their rank: with both `closing` and
  // `install_error` present, the engine's message is reported, since it says more about the state
  // of the disk than "Interrupted" does.
  const Case cases[] = {
      {"nothing went wrong (installed, or closed before Install)", {}, {}, {}, {}},
      {"catalogue unreadable", "bad yaml", {}, {}, "bad yaml"},
      {"installation failed", {}, "Installation incomplete: x", {}, "Installation incomplete: x"},
      {"interrupted", {}, {}, "Interrupted", "Interrupted"},
      {"interrupted, then the engine failed",
       {},
       "Installation incomplete: y",
       "Interrupted",
       "Installation incomplete: y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A copy for each row, so a reason set by one row cannot leak into the next.
    WizardState ended = state;
    ended.catalogue_error = c.catalogue_error;
    ended.install_error = c.install_error;
    ended.closing = c.closing;
    const auto outcome = wizard_outcome(ended);
    EXPECT_EQ(outcome.has_value(), !c.expected_error);
    // Reading `error()` from a result that holds a value is undefined behaviour, so a mismatch is
    // left to the check above to report.
    if (!outcome && c.expected_error) {
      EXPECT_EQ(outcome.error(), *c.expected_error);
    }
  }
}

// ---- can_proceed -------------------------------------------------------------------------------

struct GateCase {
  const char* name;
  Page page;
  // Only the DiskChoice rows turn on this. No scan has run in this test, so the list is empty and
  // index 1 still passes: the gate asks whether a choice is set, while eligibility is settled
  // earlier, when SelectDisk is handled.
  std::optional<std::size_t> selected_disk;
  std::string username;
  std::string password;
  std::string confirm;
  std::string hostname;
  std::string timezone;
  bool expected;
};

TEST_F(WizardStateTest, CanProceedByPageAndAccountInput) {
  // Every character is a permitted one, so the length alone gets this name refused.
  const std::string long_name(33, 'a');
  // Each refused account row departs from the accepted "a", "p", "p", "h", "UTC" in one answer, so
  // that answer must be the cause. The password rows with a line feed or no text repeat the same
  // value as confirmation, which rules out a mismatch as the reason.
  const GateCase cases[] = {
      {"welcome", Page::Welcome, {}, "", "", "", "", "", true},
      {"session", Page::Session, {}, "", "", "", "", "", true},
      {"summary without disk", Page::Summary, {}, "", "", "", "", "", true},
      {"installing", Page::Installing, 0, "u", "p", "p", "h", "UTC", false},
      {"finished", Page::Finished, 0, "u", "p", "p", "h", "UTC", false},
      {"disk page, nothing chosen", Page::DiskChoice, {}, "user", "", "", "", "", false},
      {"disk page, disk chosen", Page::DiskChoice, 1, "user", "", "", "", "", true},
      {"one letter each", Page::Account, {}, "a", "p", "p", "h", "UTC", true},
      {"empty host name", Page::Account, {}, "a", "p", "p", "", "UTC", false},
      {"empty time zone", Page::Account, {}, "a", "p", "p", "h", "", false},
      {"line feed in the host name", Page::Account, {}, "a", "p", "p", "h\nx", "UTC", false},
      {"zone outside the zone files",
       Page::Account,
       {},
       "a",
       "p",
       "p",
       "h",
       "../../etc/shadow",
       false},
      {"unknown zone", Page::Account, {}, "a", "p", "p", "h", "Mars/Base", false},
      {"pasted line feed in the password",
       Page::Account,
       {},
       "a",
       "p\nq",
       "p\nq",
       "h",
       "UTC",
       false},
      {"an account the system has", Page::Account, {}, "root", "p", "p", "h", "UTC", false},
      {"confirmation with a trailing blank", Page::Account, {}, "a", "p", "p ", "h", "UTC", false},
      {"empty confirmation", Page::Account, {}, "a", "p", "", "h", "UTC", false},
      {"empty password", Page::Account, {}, "a", "", "", "h", "UTC", false},
      {"empty user name", Page::Account, {}, "", "p", "p", "h", "UTC", false},
      {"capital letter", Page::Account, {}, "Root", "p", "p", "h", "UTC", false},
      {"path in the name", Page::Account, {}, "../etc", "p", "p", "h", "UTC", false},
      {"colon in the name", Page::Account, {}, "a:0:0", "p", "p", "h", "UTC", false},
      {"blank in the name", Page::Account, {}, "a b", "p", "p", "h", "UTC", false},
      {"line end in the name", Page::Account, {}, "a\nroot", "p", "p", "h", "UTC", false},
      {"leading dash", Page::Account, {}, "-x", "p", "p", "h", "UTC", false},
      {"33 characters", Page::Account, {}, long_name, "p", "p", "h", "UTC", false},
      {"digits, dash, underscore", Page::Account, {}, "_dev-01", "pw", "pw", "h", "UTC", true},
  };
  for (const GateCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Every input the gate reads is assigned again for each row, so the order of the rows does not
    // matter.
    state.page = c.page;
    state.selected_disk = c.selected_disk;
    state.answers.username = c.username;
    state.answers.password = c.password;
    state.password_confirm = c.confirm;
    state.answers.hostname = c.hostname;
    state.answers.timezone = c.timezone;
    EXPECT_EQ(can_proceed(state), c.expected);
  }
}

TEST_F(WizardStateTest, AccountErrorsNameEachRefusedFieldButNotAnEmptyOne) {
  state.answers.username = "../etc";
  state.answers.password = "one\ntwo";
  state.answers.hostname = "my pc";
  state.answers.timezone = "Europe/Nowhere";
  // The user name, host name and time zone are quoted back in their messages; the password's
  // message gives the rule without repeating what was typed.
  EXPECT_EQ(account_errors(state),
            (AccountErrors{"Invalid user name: ../etc",
                           "Password must not contain a line break or a NUL character",
                           "Invalid host name: my pc", "Unknown time zone: Europe/Nowhere"}));
  // Empty fields get no message, yet the gate still refuses them, as the table above shows. An
  // untouched form therefore blocks Next without showing complaints.
  state.answers.username = state.answers.password = state.answers.hostname =
      state.answers.timezone = "";
  EXPECT_EQ(account_errors(state), AccountErrors{});
  state.answers.username = "anna";
  state.answers.password = "x";  // a password mismatch is shown by the page itself, not here
  state.answers.hostname = "pc";
  state.answers.timezone = "Europe/Berlin";
  EXPECT_EQ(account_errors(state), AccountErrors{});
}

TEST_F(WizardStateTest, AnIneligibleDiskCanNeverBeChosen) {
  // The fixture already offers two disks, so this one lands at index 2. The `false` marks it as
  // ineligible, and the text after it is the reason.
  next_disks.push_back(
      testing::make_disk("/dev/zram0", "Unknown", 4294967296, false, "is a RAM-backed device"));
  send(msg::Next{});
  send(msg::SelectDisk{2});
  EXPECT_FALSE(state.selected_disk);
  EXPECT_FALSE(can_proceed(state));
  // With a valid choice in place, the refused one must leave it alone: the selection stays 0
  // instead of being cleared.
  send(msg::SelectDisk{0});
  send(msg::SelectDisk{2});
  EXPECT_EQ(state.selected_disk, 0u);
}

TEST_F(WizardStateTest, NextRefusedOnTheAccountPageLeavesEverythingAsItWas) {
  // Enter in the Timezone field sends Next, so this is also what that Enter does.
  state.page = Page::Account;
  // The two differ by one trailing blank, which shows that the comparison is exact and nothing is
  // trimmed. The other account fields keep their start values, which pass the gate.
  state.answers.password = "secret";
  state.password_confirm = "secret ";
  send(msg::Next{});
  EXPECT_EQ(state.page, Page::Account);
  EXPECT_TRUE(state.summary.empty());
  state.password_confirm = "secret";
  send(msg::Next{});
  EXPECT_EQ(state.page, Page::Session);
}

// ---- moving between pages ----------------------------------------------------------------------

TEST_F(WizardStateTest, BackMovesOnePageOnlyFromTheFourSteps) {
  // Each pair is the page Back is sent from and the page expected after it. Welcome has nothing
  // before it, and Installing and Finished ignore Back, so a started installation cannot be walked
  // away from into the earlier steps.
  const std::pair<Page, Page> cases[] = {
      {Page::Welcome, Page::Welcome},    {Page::DiskChoice, Page::Welcome},
      {Page::Account, Page::DiskChoice}, {Page::Session, Page::Account},
      {Page::Summary, Page::Session},    {Page::Installing, Page::Installing},
      {Page::Finished, Page::Finished},
  };
  for (const auto& [from, to] : cases) {
    SCOPED_TRACE(static_cast<int>(from));
    state.page = from;
    send(msg::Back{});
    EXPECT_EQ(state.page, to);
  }
}

TEST_F(WizardStateTest, WalkForwardAndBackThroughTheSteps) {
  send(msg::Next{});
  ASSERT_EQ(state.page, Page::DiskChoice);
  EXPECT_EQ(scans, 1);
  EXPECT_EQ(state.disks, next_disks);

  send(msg::Next{});  // no disk chosen yet
  EXPECT_EQ(state.page, Page::DiskChoice);

  send(msg::SelectDisk{1});
  send(msg::Next{});
  ASSERT_EQ(state.page, Page::Account);

  // Going back keeps the list and the choice: no rescan.
  next_disks.clear();
  // The source is empty by now, so an unwanted rescan would show twice: in the count, and as a
  // list of 0 disks instead of 2.
  send(msg::Back{});
  EXPECT_EQ(state.page, Page::DiskChoice);
  EXPECT_EQ(scans, 1);
  EXPECT_EQ(state.disks.size(), 2u);
  EXPECT_EQ(state.selected_disk, 1u);

  send(msg::Next{});
  // Only the password pair has to be filled in; the user name, host name and time zone pass with
  // their start values.
  send(msg::PasswordChanged{"pw"});
  send(msg::PasswordConfirmChanged{"pw"});
  send(msg::Next{});
  ASSERT_EQ(state.page, Page::Session);
  send(msg::SessionSelected{SessionKind::Text});
  send(msg::Next{});
  ASSERT_EQ(state.page, Page::Summary);
  // The order of the rows matters too, since later checks pick them by index: 2 is the host name,
  // 3 the time zone, 6 the session. The sizes add up in units of 1024: 1 MiB and 1527 MiB make
  // about 1.5 GB, which leaves 13.4 of the 14.9 GB for root.
  EXPECT_EQ(state.summary, (std::vector<SummaryRow>{
                               {"Disk", "/dev/qvtest1 (USB Stick (14.9 GB))"},
                               {"Username", "user"},
                               {"Hostname", "quenvora"},
                               {"Timezone", "UTC"},
                               {"Keyboard", "English (US)"},
                               {"Language", "en_US.UTF-8"},
                               {"Session", "Text console"},
                               // What the disk gets, Legacy BIOS here, and what it loses.
                               {"New partitions", "bios_boot 1 MiB, swap 1527 MiB, root 13.4 GB"},
                               {"Will be lost", "nothing: the disk has no partitions"},
                           }));

  // Back to the account page, a new computer name, forward again: the rows are rebuilt.
  send(msg::Back{});
  send(msg::Back{});
  ASSERT_EQ(state.page, Page::Account);
  send(msg::HostnameChanged{"office-pc"});
  send(msg::TimezoneChanged{"Europe/Berlin"});
  // Two steps forward are enough because the password and its confirmation survived going back.
  send(msg::Next{});
  send(msg::Next{});
  ASSERT_EQ(state.page, Page::Summary);
  EXPECT_EQ(state.summary[2], (SummaryRow{"Hostname", "office-pc"}));
  EXPECT_EQ(state.summary[3], (SummaryRow{"Timezone", "Europe/Berlin"}));
  EXPECT_EQ(scans, 1);
}

TEST_F(WizardStateTest, SummaryIsASnapshotTakenOnEntry) {
  walk_to_summary();
  EXPECT_EQ(state.summary[0], (SummaryRow{"Disk", "/dev/qvtest0 (Test Disk (465.8 GB))"}));
  EXPECT_EQ(state.summary[6], (SummaryRow{"Session", "Graphical (X11)"}));
  // Sent while Summary is open. The row keeps the name it had on entry, and a new name appears
  // only after leaving the page and entering it again.
  send(msg::HostnameChanged{"later"});
  EXPECT_EQ(state.summary[2], (SummaryRow{"Hostname", "quenvora"}));
}

TEST_F(WizardStateTest, SummaryShowsNoneSelectedForAChoiceOutsideTheList) {
  // Two disks, so index 2 below is the first one past the end. It must be handled like no choice
  // at all, not used to read the list.
  state.disks = next_disks;
  for (std::optional<std::size_t> choice :
       {std::optional<std::size_t>{}, std::optional<std::size_t>{2}}) {
    state.selected_disk = choice;
    build_summary(state);
    EXPECT_EQ(state.summary[0], (SummaryRow{"Disk", "None selected"}));
  }
}

TEST_F(WizardStateTest, RefreshRescansAndClearsTheChoice) {
  send(msg::Next{});
  send(msg::SelectDisk{0});
  // The new list still has an entry at index 0, but it is a different disk. Keeping the old choice
  // would silently move it to /dev/qvtest9, which is why a refresh has to clear it.
  next_disks = {testing::make_disk("/dev/qvtest9", "Other", 1073741824)};
  send(msg::RefreshDisks{});
  EXPECT_EQ(scans, 2);
  EXPECT_EQ(state.disks, next_disks);
  EXPECT_FALSE(state.selected_disk);
  EXPECT_FALSE(can_proceed(state));
  send(msg::Next{});
  EXPECT_EQ(state.page, Page::DiskChoice);
}

TEST_F(WizardStateTest, AnEmptyListIsRescannedOnEveryEntry) {
  next_disks.clear();
  send(msg::Next{});
  EXPECT_EQ(scans, 1);
  // Entering the page scans only when the list is empty. The first scan found nothing, so coming
  // back tries again, and a disk plugged in late is picked up without a refresh.
  send(msg::Back{});
  send(msg::Next{});
  EXPECT_EQ(scans, 2);
  EXPECT_TRUE(state.disks.empty());

  next_disks = {testing::make_disk("/dev/qvtest0", "Late Disk", 8589934592)};
  send(msg::Back{});
  send(msg::Next{});
  EXPECT_EQ(scans, 3);
  EXPECT_EQ(state.disks, next_disks);

  // The list now holds a disk, so this entry reuses it and the count stays at 3.
  send(msg::Back{});
  send(msg::Next{});
  EXPECT_EQ(scans, 3);
}

// ---- focus ring --------------------------------------------------------------------------------

TEST_F(WizardStateTest, EveryEnterAdvancesTheRingWhateverFieldItCameFrom) {
  // All of these come from the Computer Name field; the ring position alone decides.
  const char* expected[] = {"password", "password_confirm", "hostname",
                            "timezone", "username",         "password"};
  state.page = Page::Account;
  // The index starts at 0, the user name, and moves before the field is returned: the first
  // message gives 1, "password". At i = 4 it becomes 5 % 5 = 0 and wraps to "username", and the
  // sixth message gives "password" again.
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(send(msg::FocusNext{}), FocusTask{expected[i]});
    EXPECT_EQ(state.focus_index, (i + 1) % 5);
  }
  EXPECT_EQ(state.page, Page::Account);
}

TEST_F(WizardStateTest, OnlyFocusNextReturnsATask) {
  // The list runs in order on one state: Next enters DiskChoice and Back returns to Welcome, so
  // the edits after them arrive away from the Account page.
  const WizardMessage messages[] = {msg::Next{},
                                    msg::Back{},
                                    msg::RefreshDisks{},
                                    msg::SelectDisk{0},
                                    msg::UsernameChanged{"a"},
                                    msg::PasswordChanged{"b"},
                                    msg::PasswordConfirmChanged{"b"},
                                    msg::HostnameChanged{"c"},
                                    msg::TimezoneChanged{"d"},
                                    msg::SessionSelected{SessionKind::Text},
                                    msg::Tick{},
                                    msg::DismissDialog{}};
  for (const WizardMessage& m : messages) {
    SCOPED_TRACE(m.index());
    EXPECT_FALSE(send(m));
  }
  // Returning no task must not mean the message was dropped: each edit has reached its field, even
  // though the Account page was not open.
  EXPECT_EQ(state.answers.username, "a");
  EXPECT_EQ(state.answers.password, "b");
  EXPECT_EQ(state.password_confirm, "b");
  EXPECT_EQ(state.answers.hostname, "c");
  EXPECT_EQ(state.answers.timezone, "d");
  EXPECT_EQ(state.answers.session, SessionKind::Text);
}

}  // namespace
}  // namespace qv
