#include "main/wizard/state.h"

#include <signal.h>

#include <fmt/format.h>

#include <type_traits>
#include <utility>

#include "disk/disk_contents.h"
#include "install/checks/value_checks.h"
#include "log/log.h"
#include "main/wizard/languages.h"
#include "main/wizard/zone_completion.h"
#include "sys/text.h"

namespace qv {

namespace {

template <class... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

bool account_complete(const WizardState& state) {
  // Compared byte for byte: a trailing blank in the confirmation is a different password.
  return !state.answers.username.empty() && !state.answers.password.empty() &&
         state.answers.password == state.password_confirm;
}

void go_next(WizardState& state, const WizardServices& services) {
  if (!can_proceed(state)) return;
  switch (state.page) {
    case Page::Welcome:
    case Page::DiskChoice:
    case Page::Account:
    case Page::Session:
      state.page = static_cast<Page>(static_cast<int>(state.page) + 1);
      enter_page(state, services);
      return;
    case Page::Summary:
      start_installation(state, services);
      return;
    case Page::Installing:
    case Page::Finished:
      return;
  }
}

void go_back(WizardState& state, const WizardServices& services) {
  switch (state.page) {
    case Page::DiskChoice:
    case Page::Account:
    case Page::Session:
    case Page::Summary:
      state.page = static_cast<Page>(static_cast<int>(state.page) - 1);
      enter_page(state, services);
      return;
    case Page::Welcome:
    case Page::Installing:
    case Page::Finished:
      return;
  }
}

std::string disk_summary(const WizardState& state) {
  if (!state.selected_disk || *state.selected_disk >= state.disks.size()) return "None selected";
  const Disk& disk = state.disks[*state.selected_disk].disk;
  return fmt::format("{} ({})", disk.path, disk_model_and_size(disk));
}

}  // namespace

std::string disk_model_and_size(const Disk& disk) {
  return fmt::format("{} ({:.1f} GB)", disk.model, size_in_gib(disk.size));
}

WizardState new_wizard_state(std::vector<PackageGroup> catalogue, std::string templates_dir,
                             const Host& host) {
  WizardState state;
  state.package_selection = default_selection(catalogue, host.root);
  state.catalogue = std::move(catalogue);
  state.answers.templates_dir = std::move(templates_dir);
  state.zoneinfo_dir = host.path("/usr/share/zoneinfo");
  state.languages = read_live_languages(host.root);
  fill_language_lists(state, host.root);
  state.progress = std::make_shared<ProgressRecord>();
  return state;
}

WizardState new_wizard_state_for(LoadedCatalogue catalogue, std::string templates_dir,
                                 const Host& host) {
  if (catalogue) return new_wizard_state(std::move(*catalogue), std::move(templates_dir), host);
  // An empty list would install a system without its mandatory packages: nothing is installed.
  log_message("ERROR",
              escape_controls(fmt::format("Failed to load packages: {}", catalogue.error())));
  WizardState state = new_wizard_state({}, std::move(templates_dir), host);
  state.catalogue_error = std::move(catalogue.error());
  return state;
}

std::expected<void, std::string> wizard_outcome(const WizardState& state) {
  if (state.catalogue_error) return std::unexpected(*state.catalogue_error);
  if (state.install_error) return std::unexpected(*state.install_error);
  if (state.closing) return std::unexpected(*state.closing);
  return {};
}

std::optional<std::chrono::milliseconds> tick_interval(const WizardState& state) {
  if (!state.installing) return std::nullopt;
  return std::chrono::milliseconds(100);
}

TickView tick_view(const WizardState& state) {
  return {state.page,      state.installing,    state.progress_value, state.status_text,
          state.copy_text, state.install_error, state.closing};
}

bool can_proceed(const WizardState& state) {
  switch (state.page) {
    case Page::Welcome:
      return !state.catalogue_error;
    case Page::Session:
    case Page::Summary:
      return true;
    case Page::DiskChoice:
      return state.selected_disk.has_value();
    case Page::Account:
      // Every value ends up in a file of the new system: one it would refuse must not get as far
      // as wiping the disk. Empty fields are refused too (a host name and a zone are needed).
      return account_complete(state) && !account_errors(state).any() &&
             !state.answers.hostname.empty() && !state.answers.timezone.empty();
    case Page::Installing:
    case Page::Finished:
      return false;
  }
  return false;
}

AccountErrors account_errors(const WizardState& state) {
  auto reason = [](const std::string& value, const std::expected<void, std::string>& check) {
    return value.empty() || check ? std::nullopt : std::optional<std::string>(check.error());
  };
  AccountErrors errors;
  errors.username =
      reason(state.answers.username,
             validate_new_username(state.answers.username, state.answers.templates_dir));
  errors.password = reason(state.answers.password, validate_password(state.answers.password));
  errors.hostname = reason(state.answers.hostname, validate_hostname(state.answers.hostname));
  errors.timezone =
      reason(state.answers.timezone, validate_timezone(state.answers.timezone, state.zoneinfo_dir));
  return errors;
}

void enter_page(WizardState& state, const WizardServices& services) {
  switch (state.page) {
    case Page::DiskChoice:
      // Coming back to the page keeps the list and the choice; only an empty list is rescanned.
      if (state.disks.empty()) state.disks = services.list_disks();
      return;
    case Page::Account:
      // Read where they are first offered: the tree holds about 1,200 files, and the window does
      // not wait for them at start.
      if (state.zone_names.empty()) state.zone_names = list_zone_names(state.zoneinfo_dir);
      return;
    case Page::Summary:
      build_summary(state,
                    services.is_uefi && services.is_uefi() ? BootMode::Uefi : BootMode::LegacyBios);
      return;
    default:
      return;
  }
}

std::string keyboard_description(const WizardState& state) {
  for (const LiveKeyboard& k : state.keyboards)
    if (k.layout == state.answers.keyboard()) return k.description;
  return x_keyboard_name(state.answers.keyboard());
}

void build_summary(WizardState& state, BootMode mode) {
  state.summary = {
      {"Disk", disk_summary(state)},
      {"Username", state.answers.username},
      {"Hostname", state.answers.hostname},
      {"Timezone", state.answers.timezone},
      {"Keyboard", keyboard_description(state)},
      {"Language", state.answers.locale},
      {"Session",
       state.answers.session == SessionKind::Graphical ? "Graphical (X11)" : "Text console"},
  };
  if (!state.selected_disk || *state.selected_disk >= state.disks.size()) return;
  const Disk& disk = state.disks[*state.selected_disk].disk;
  state.summary.push_back({"New partitions", planned_layout_text(mode, disk.size)});
  state.summary.push_back({"Will be lost", disk.partitions.empty()
                                               ? "nothing: the disk has no partitions"
                                               : disk_contents_text(disk)});
}

std::optional<FocusTask> update(WizardState& state, const WizardMessage& message,
                                const WizardServices& services) {
  std::optional<FocusTask> task;
  std::visit(Overloaded{
                 [&](const msg::Next&) { go_next(state, services); },
                 [&](const msg::Back&) { go_back(state, services); },
                 [&](const msg::RefreshDisks&) {
                   state.disks = services.list_disks();
                   state.selected_disk.reset();
                 },
                 [&](const msg::SelectDisk& m) {
                   // A disk the system uses, or one that cannot hold a system, is never chosen.
                   if (m.index < state.disks.size() && state.disks[m.index].eligible())
                     state.selected_disk = m.index;
                 },
                 [&](const msg::UsernameChanged& m) { state.answers.username = m.text; },
                 [&](const msg::PasswordChanged& m) { state.answers.password = m.text; },
                 [&](const msg::PasswordConfirmChanged& m) { state.password_confirm = m.text; },
                 [&](const msg::HostnameChanged& m) { state.answers.hostname = m.text; },
                 [&](const msg::TimezoneChanged& m) { state.answers.timezone = m.text; },
                 [&](const msg::FocusNext&) {
                   // The ring position, not the field the Enter came from, decides where focus
                   // goes.
                   state.focus_index = (state.focus_index + 1) % kFocusRing.size();
                   task = FocusTask{std::string(kFocusRing[state.focus_index])};
                 },
                 [&](const msg::SessionSelected& m) { state.answers.session = m.kind; },
                 [&](const msg::Tick&) {
                   if (const int signal = services.interrupted(); signal != 0)
                     note_interrupt(state, signal);
                   poll_progress(state);
                   // The engine has unmounted everything: a signal may end the program again.
                   if (!state.installing) services.release_interrupts();
                 },
                 [&](const msg::Restart&) { restart_machine(services.host); },
                 [&](const msg::DismissDialog&) { state.dialog.reset(); },
                 [&](const msg::KeyboardSelected& m) {
                   // Only from the Welcome page, where the list is: later pages have fields
                   // already typed with the layout in use.
                   if (state.page != Page::Welcome || m.index >= state.keyboards.size()) return;
                   state.answers.set_keyboard(state.keyboards[m.index].layout);
                   auto switched = services.set_live_keyboard(state.answers.keyboard());
                   state.keyboard_error =
                       switched ? std::nullopt : std::optional<std::string>(switched.error());
                 },
                 [&](const msg::LanguageSelected& m) {
                   if (state.page != Page::Welcome || m.index >= state.locales.size()) return;
                   state.answers.locale = state.locales[m.index];
                 },
                 [&](const msg::CloseRequested&) {
                   // Refused while the engine works (the view keeps the window): Alt+F4 or the
                   // window manager must not leave a half-written disk behind. Only a signal
                   // stops a running installation, and then after its clean-up.
                 },
             },
             message);
  return task;
}

}  // namespace qv
