/*
 * Maps the parsed command line onto the answers of a run, storing file paths for the caller to
 * read. Options with a default go through one lambda, while those whose absence matters stay
 * optional, so the caller can tell them apart from given ones. Splitting the package list is a
 * separate step that the caller takes later, when it fills in the packages.
 */
#include "main/unattended/options.h"

#include "install/keyboards.h"
#include "main/command_line/option_table.h"
#include "sys/text.h"

namespace qv {

std::expected<UnattendedOptions, std::string> read_options(const CommandLine& line,
                                                           const std::string& default_password,
                                                           const std::string& data_dir) {
  // The value given or the option table's default; every option read this way has one.
  auto value = [&](std::string_view name) {
    return option_or_default(line, name, data_dir).value_or("");
  };
  UnattendedOptions o;
  InstallAnswers& a = o.answers;
  // spec.answer is a pointer to a member of InstallAnswers, so a table row with one needs no code
  // here; the fields set further down overwrite whatever this loop put in them.
  for (const OptionSpec& spec : option_table())
    if (spec.answer != nullptr) a.*spec.answer = value(spec.name);
  o.packages_file = value("--packages-file");
  o.disk = option_value(line, "--disk");
  o.packages = option_value(line, "--packages");
  const std::optional<std::string> password = option_value(line, "--password");
  const std::optional<std::string> password_file = option_value(line, "--password-file");
  const std::optional<std::string> password_hash = option_value(line, "--password-hash");
  // Each bool counts as 0 or 1: --password with --password-hash gives 2 and is refused. So at most
  // one branch below can match, and their order gives no source precedence.
  if (int(password.has_value()) + int(password_file.has_value()) + int(password_hash.has_value()) >
      1)
    return std::unexpected("Give only one of --password, --password-file and --password-hash");
  if (password_hash) {
    a.password_source = PasswordSource::Hash;
    a.password_hash = *password_hash;
  } else if (password_file) {
    a.password_source = PasswordSource::File;
    o.password_file = *password_file;
  } else if (password) {
    a.password_source = PasswordSource::Option;
    a.password = *password;
  } else {
    a.password_source = PasswordSource::BuiltIn;
    a.password = default_password;
  }
  // --keyboard names either side of one row of the keyboard table and sets both; a name in
  // neither is refused by check_answers.
  const std::string keyboard = value("--keyboard");
  if (auto row = find_keyboard(keyboard))
    a.set_keyboard(*row);
  else
    a.keymap = keyboard;
  // Any word but "text" means Graphical here, and an unknown --after word means None, so this
  // relies on the values having been checked before.
  a.session = value("--session") == "text" ? SessionKind::Text : SessionKind::Graphical;
  const std::string after = value("--after");
  a.after = after == "poweroff" ? AfterAction::PowerOff
            : after == "reboot" ? AfterAction::Reboot
                                : AfterAction::None;
  a.run_after = option_value(line, "--run-after");
  o.authorized_key = option_value(line, "--ssh-authorized-key");
  o.authorized_keys_file = option_value(line, "--ssh-authorized-keys-file");
  o.at_boot = line.at_boot;
  o.dry_run = line.dry_run;
  return o;
}

// Empty text gives one empty name, not an empty list.
std::vector<std::string> split_package_list(const std::string& text) {
  std::vector<std::string> names;
  size_t start = 0;
  for (;;) {
    size_t comma = text.find(',', start);
    // At the last piece comma is npos, and substr cuts the huge count to the end of the text. For
    // "a," the second round starts at 2, the text's length, which is still valid and gives an
    // empty piece.
    std::string_view piece = std::string_view(text).substr(start, comma - start);
    names.emplace_back(trim(piece));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return names;
}

}  // namespace qv
