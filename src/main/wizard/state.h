#pragma once
// The wizard's state machine: one record, the messages the window sends, and what each message
// does. No toolkit code lives here, so every rule of the wizard runs without a display; the view
// reads the state, sends messages to `update`, and carries out the focus task `update` returns.
//
// Everything here runs on the GUI thread. Partitioning (at Install) and the restart chain block it;
// the installation itself runs on the worker of worker.h.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "disk/boot_mode.h"
#include "disk/disk.h"
#include "disk/eligibility.h"
#include "disk/partition.h"
#include "install/install_answers.h"
#include "install/install_config.h"
#include "install/keyboards.h"
#include "install/live_languages.h"
#include "install/progress_record.h"
#include "packages/packages.h"
#include "sys/host.h"

namespace qv {

// The seven pages in order; DiskChoice to Summary are the four numbered steps.
enum class Page { Welcome, DiskChoice, Account, Session, Summary, Installing, Finished };

struct SummaryRow {
  std::string label;
  std::string value;
  bool operator==(const SummaryRow&) const = default;
};

// The modal error message drawn over the page; at most one exists.
struct ErrorDialog {
  std::string message;
  bool operator==(const ErrorDialog&) const = default;
};

// Identifiers of the Account page's five text fields, in the order Enter walks through them.
inline constexpr std::array<std::string_view, 5> kFocusRing = {
    "username", "password", "password_confirm", "hostname", "timezone"};

// The messages, one struct each, in the order of WizardMessage below.
namespace msg {
struct Next {};           // Next/Install button; Enter in the Timezone field
struct Back {};           // Back button
struct RefreshDisks {};   // Refresh button of the disk page
struct SelectDisk {       // a disk row
  std::size_t index = 0;  // position in `disks`
};
struct UsernameChanged {
  std::string text;
};
struct PasswordChanged {
  std::string text;
};
struct PasswordConfirmChanged {
  std::string text;
};
struct HostnameChanged {
  std::string text;
};
struct TimezoneChanged {
  std::string text;
};
struct FocusNext {};  // Enter in Username, Password, Confirm Password or Computer Name
struct SessionSelected {
  SessionKind kind = SessionKind::Graphical;
};
struct Tick {};            // the 100 ms timer, only while installing
struct Restart {};         // "Restart Now"
struct DismissDialog {};   // "OK" of the dialog, or a press on the dimmed overlay
struct CloseRequested {};  // the window manager (or the user) asks the window to close
struct KeyboardSelected {  // the Welcome page's keyboard list
  std::size_t index = 0;   // position in `keyboards`
};
struct LanguageSelected {  // the Welcome page's language list
  std::size_t index = 0;   // position in `locales`
};
}  // namespace msg

using WizardMessage =
    std::variant<msg::Next, msg::Back, msg::RefreshDisks, msg::SelectDisk, msg::UsernameChanged,
                 msg::PasswordChanged, msg::PasswordConfirmChanged, msg::HostnameChanged,
                 msg::TimezoneChanged, msg::FocusNext, msg::SessionSelected, msg::Tick,
                 msg::Restart, msg::DismissDialog, msg::CloseRequested, msg::KeyboardSelected,
                 msg::LanguageSelected>;

// The one task `update` can hand back: move keyboard focus to the text field with this identifier
// (one of kFocusRing).
struct FocusTask {
  std::string field;
  bool operator==(const FocusTask&) const = default;
};

// Starts the installation worker with the config and a second handle on the progress record; an
// error text when no worker could be started.
using WorkerStarter =
    std::function<std::expected<void, std::string>(InstallConfig, std::shared_ptr<ProgressRecord>)>;

// What the wizard needs from the machine. Production wires the real disk lister, partitioner,
// worker and command runner; tests substitute each one.
struct WizardServices {
  // Runner for the restart programs, and the live root: check paths of the default package
  // selection and /proc/sysrq-trigger are found below it.
  Host host;
  // The listed disks, each with why it cannot be chosen when it cannot.
  std::function<std::vector<CandidateDisk>()> list_disks;
  // Takes the disk as it was listed; refuses it when it has changed or become ineligible since.
  std::function<std::expected<PartitionLayout, std::string>(const Disk& disk)> partition_disk;
  WorkerStarter start_worker;
  // For the Welcome page's boot mode line, asked afresh at every draw.
  std::function<bool()> is_uefi;
  // SIGINT, SIGTERM and SIGHUP once the disk is about to change (sys/interrupt.h in production):
  // armed at Install and read at every Tick. Closing the window is no such signal: it is refused
  // while the installation runs.
  std::function<void()> arm_interrupts = [] {};
  // Once the disk is left alone again (partitioning failed, the installation ended).
  std::function<void()> release_interrupts = [] {};
  std::function<int()> interrupted = [] { return 0; };
  // Switches the live X session to a layout at once (setxkbmap in production), so that the
  // password is typed with the layout the installed system will have.
  std::function<std::expected<void, std::string>(const KeyboardLayout&)> set_live_keyboard =
      [](const KeyboardLayout&) { return std::expected<void, std::string>{}; };
};
WizardServices production_wizard_services();

struct WizardState {
  std::optional<std::size_t> selected_disk;  // position in `disks`; only an eligible one
  std::vector<CandidateDisk> disks;          // filled on first entry to the disk page
  // What the pages have chosen so far: the Account page's fields, the Welcome page's keyboard and
  // language, the Session page's kind. The packages are filled at Install from package_selection.
  InstallAnswers answers;
  std::string password_confirm;
  std::vector<PackageGroup> catalogue;
  // Why the catalogue could not be read (the loader's text). Nothing can be installed then: the
  // Welcome page says so and Next stays disabled.
  std::optional<std::string> catalogue_error;
  std::string zoneinfo_dir;  // the live system's zone files, which a time zone must name
  LiveLanguages languages;   // its locales and console keymaps, which the choices must name
  std::vector<std::string> zone_names;  // what the time-zone field completes, read on the
                                        // first entry to the Account page
  // The layouts and UTF-8 locales the live system has.
  std::vector<LiveKeyboard> keyboards;
  std::vector<std::string> locales;
  // Why the live session could not be switched to the chosen layout (the choice stands: it is
  // what the installed system gets, but the wizard's fields still type with the old layout).
  std::optional<std::string> keyboard_error;
  std::string status_text = "Preparing installation...";
  std::string copy_text;            // "412 of 759 MB" while a copy is measured, empty otherwise
  std::vector<SummaryRow> summary;  // a snapshot taken when the Summary page is entered
  std::optional<std::string> install_error;
  std::optional<ErrorDialog> dialog;
  std::set<std::string> package_selection;
  // Exists from start-up; the worker gets a second handle when the installation starts.
  std::shared_ptr<ProgressRecord> progress;
  std::size_t focus_index = 0;  // position in kFocusRing
  float progress_value = 0.0f;  // passed on unclamped; the view clamps to 0..100
  bool installing = false;      // set together with page Installing, cleared with page Finished
  Page page = Page::Welcome;
  // Why the window is closing (an interruption). While the engine cleans up it is the status text;
  // once `installing` is false the view closes the window.
  std::optional<std::string> closing;
};

// `new`: the start values, with the default package selection computed once against the live
// root of `host` and the zone directory below it. No disk discovery happens here.
WizardState new_wizard_state(std::vector<PackageGroup> catalogue, std::string templates_dir,
                             const Host& host);

// The package catalogue as it was read, or why it could not be.
using LoadedCatalogue = std::expected<std::vector<PackageGroup>, std::string>;

// The live session's own X layout (x_keyboard, "de(nodeadkeys)", as the X server tells it) and
// LANG become the Welcome page's choice when the lists hold them.
void adopt_live_choices(WizardState& state, const std::string& x_keyboard);

// The start values for the catalogue as it was read. One that could not be read is logged at
// ERROR ("Failed to load packages: {}") and kept as `catalogue_error`, with an empty catalogue.
WizardState new_wizard_state_for(LoadedCatalogue catalogue, std::string templates_dir,
                                 const Host& host);

// How the wizard's run ends once its window has closed: an error text when nothing was installed
// for want of a catalogue, when the installation failed or when it was interrupted.
std::expected<void, std::string> wizard_outcome(const WizardState& state);

// Applies one message. The only task ever returned is the focus change of FocusNext.
std::optional<FocusTask> update(WizardState& state, const WizardMessage& message,
                                const WizardServices& services);

// `subscription`: while installing, the view runs a timer that sends Tick at this interval.
std::optional<std::chrono::milliseconds> tick_interval(const WizardState& state);

// All of the state a Tick can change. The engine reports a few times a second and the timer
// fires ten times: a tick that leaves this as it was has nothing to show, and the window is left
// alone rather than rebuilt, which on a live system without a GPU costs the copy processor time.
struct TickView {
  Page page = Page::Welcome;
  bool installing = false;
  float progress_value = 0.0f;
  std::string status_text;
  std::string copy_text;
  std::optional<std::string> install_error;
  std::optional<std::string> closing;
  bool operator==(const TickView&) const = default;
};
TickView tick_view(const WizardState& state);

// Whether Next may act on the current page; the view enables the Next button with it.
bool can_proceed(const WizardState& state);

// Why the Account page's fields are refused, for the view to show under each field. A field that
// is acceptable, or still empty (Next is simply disabled then), has none.
struct AccountErrors {
  std::optional<std::string> username;
  std::optional<std::string> password;  // line breaks, NUL, too long; a mismatch is not here
  std::optional<std::string> hostname;
  std::optional<std::string> timezone;
  bool any() const { return username || password || hostname || timezone; }
  bool operator==(const AccountErrors&) const = default;
};
AccountErrors account_errors(const WizardState& state);

// The description of the chosen keyboard layout, as the Welcome page lists it.
std::string keyboard_description(const WizardState& state);

// The hook run after every page change made by Next or Back.
void enter_page(WizardState& state, const WizardServices& services);

// Replaces `summary` with the rows of the Summary page (disk, user name, host name, time zone,
// keyboard, language and session), then, with a disk chosen, what will be made on it (the
// partitions of the boot mode with their sizes) and what will be lost.
void build_summary(WizardState& state, BootMode mode = BootMode::LegacyBios);

// Install: partitions the chosen disk on this thread, then starts the worker. Failures become the
// dialog "No disk selected" or "Partitioning failed: {}" and leave the page on Summary.
void start_installation(WizardState& state, const WizardServices& services);

// Tick: copies the worker's progress under the record's lock; moves to Finished once it is done.
void poll_progress(WizardState& state);

// "412 of 759 MB" (MB of 2^20 bytes, rounded down); empty when size is 0.
std::string copy_progress_text(std::uint64_t copied, std::uint64_t size);

// A signal (or a close request) arrived: during the installation the engine stops and cleans up
// and the page says so; otherwise the window closes at once.
void note_interrupt(WizardState& state, int signal);

// Restart: logs, runs `reboot -f`, then `reboot`, then writes "b" to /proc/sysrq-trigger, each
// outcome ignored. Returns only if none of them restarted the machine.
void restart_machine(const Host& host);

// The CD-ROM drive a file system is mounted from (the live medium started as a CD), if any.
std::optional<std::string> mounted_cd_drive(const Host& host);

// A disk as the wizard names it, in its list and in the summary: "{model} ({:.1f} GB)".
std::string disk_model_and_size(const Disk& disk);

}  // namespace qv
