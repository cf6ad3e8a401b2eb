/*
 * Decides whether the answers of an installation may go into the new system, giving an empty
 * result for a good value and an error text for a refused one. Form is tested first, by length and
 * permitted characters. Only a well-formed value is then compared with the live zone files,
 * locales and keymaps, or with the account names in the templates. validate_install_values runs
 * the checks over a whole configuration and returns the first error in field order.
 */
#include "install/checks/value_checks.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <set>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "install/checks/template_list.h"
#include "sys/file_ops.h"
#include "sys/paths.h"
#include "sys/text.h"

namespace qv {
namespace {

constexpr std::size_t kMaxLabel = 63;
constexpr std::size_t kMaxHostname = 64;
// Limits a locale or keymap name as a whole, but a time zone only per component between slashes.
constexpr std::size_t kMaxPlainName = 64;
constexpr std::size_t kMaxUsernameLength = 32;

bool is_crypt_char(char c) {
  return c == '.' || c == '/' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
         (c >= 'a' && c <= 'z');
}

// Spelled out as ASCII ranges, so the answer does not change with the process's locale and bytes
// of a UTF-8 sequence are refused.
bool is_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool valid_label(std::string_view label) {
  if (label.empty() || label.size() > kMaxLabel) return false;
  if (label.front() == '-' || label.back() == '-') return false;
  for (char c : label)
    if (!is_alnum(c) && c != '-') return false;
  return true;
}

// extra lists the characters permitted besides letters and digits. Position is not looked at, so a
// caller that minds a leading hyphen or a "." component has to test for it itself.
bool plain_name(std::string_view name, std::string_view extra) {
  if (name.empty() || name.size() > kMaxPlainName) return false;
  for (char c : name)
    if (!is_alnum(c) && extra.find(c) == std::string_view::npos) return false;
  return true;
}

// Digits and hyphens may follow but not lead: a name that began with a hyphen would read as an
// option where it is passed to a command.
bool is_username_first_char(char c) { return (c >= 'a' && c <= 'z') || c == '_'; }
bool is_username_later_char(char c) {
  return is_username_first_char(c) || (c >= '0' && c <= '9') || c == '-';
}

// ^[a-z_][-a-z0-9_]*\$?$ : the names useradd accepts by default. Anything else could carry a "/"
// into the home directory path or a ":" or line end into the account files.
bool is_valid_username(const std::string& name) {
  if (name.empty() || name.size() > kMaxUsernameLength || !is_username_first_char(name[0]))
    return false;
  std::size_t end = name.size();
  // One closing "$" is kept out of the loop. For "pc$" end drops from 3 to 2 and only "c" is
  // tested, while the "$" in "a$b" stays in range and is refused.
  if (name.back() == '$' && end > 1) --end;
  for (std::size_t i = 1; i < end; ++i)
    if (!is_username_later_char(name[i])) return false;
  return true;
}

// A value that failed its check may hold anything, so it is escaped before it enters the message.
std::unexpected<std::string> refused(std::string_view what, std::string_view value) {
  return std::unexpected(fmt::format("{}: {}", what, escape_controls(value)));
}

// Names the passwd and group templates give accounts, from the first field of each line; the
// line of the new user ("{{USERNAME}}:...") names no fixed account.
void add_template_accounts(const std::string& templates_dir, const char* name,
                           std::set<std::string>& out) {
  // A template that cannot be read adds no names, and the caller still has its fixed ones.
  auto text = read_file(join_path(templates_dir, name));
  if (!text) return;
  for (std::string_view line : split_lines(*text)) {
    // Without a colon, find gives npos and the whole line is taken as the name.
    std::string_view account = line.substr(0, line.find(':'));
    if (!account.empty() && !account.starts_with("{{")) out.emplace(trim(account));
  }
}

// The zone file opened below dir, every link on the way resolved inside dir (zone files are often
// links to others: UTC -> Etc/UTC); -1 when that cannot be done. Opened without blocking, so a
// FIFO in the zone directory cannot hang the check.
int open_beneath(const std::string& dir, std::string_view rel) {
  const int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) return -1;
  // Zeroed first, because openat2 rejects a request whose mode is set when no file is being
  // created.
  struct open_how how {};
  how.flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  // With RESOLVE_BENEATH the kernel fails the open on an absolute link or on one that climbs out
  // through "..", instead of following it.
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  const std::string path(rel);
  int fd = static_cast<int>(::syscall(SYS_openat2, dir_fd, path.c_str(), &how, sizeof how));
  if (fd < 0 && errno == ENOSYS) {
    // A kernel older than 5.6: the name must at least end on a file inside the directory.
    auto base = canonical_path(dir);
    auto file = canonical_path(join_path(dir, rel));
    if (base && file && file->starts_with(*base + "/"))
      fd = ::open(file->c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  }
  ::close(dir_fd);
  return fd;
}

// A regular file that starts with the magic of compiled zone data.
bool is_zone_file(const std::string& zoneinfo_dir, std::string_view zone) {
  const int fd = open_beneath(zoneinfo_dir, zone);
  if (fd < 0) return false;
  struct stat st;
  char magic[4] = {};
  // The order matters: the type is tested before the read, so a directory or FIFO is never read
  // from. A file shorter than four bytes fails on the count, before the magic is compared.
  const bool zone_file = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                         ::read(fd, magic, sizeof magic) == static_cast<ssize_t>(sizeof magic) &&
                         std::string_view(magic, sizeof magic) == "TZif";
  ::close(fd);
  return zone_file;
}

}  // namespace

std::expected<void, std::string> validate_hostname(std::string_view name) {
  bool valid = !name.empty() && name.size() <= kMaxHostname;
  for (std::size_t start = 0; valid;) {
    std::size_t dot = name.find('.', start);
    // At the last label dot is npos, and substr cuts the oversized count down to what is left. In
    // "host." the second label starts at 5, the end of the name, and comes out empty, so a
    // trailing dot is refused, as are two dots in a row.
    valid = valid_label(name.substr(start, dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (valid) return {};
  return refused("Invalid host name", name);
}

std::expected<void, std::string> validate_timezone(std::string_view zone,
                                                   const std::string& zoneinfo_dir) {
  bool valid = !zone.empty() && zone.size() <= 255;
  for (std::size_t start = 0; valid;) {
    std::size_t slash = zone.find('/', start);
    std::string_view part = zone.substr(start, slash - start);
    // plain_name would accept "." and "..", as the dot is among its extra characters, so both are
    // ruled out first. An empty part fails in plain_name, which refuses "/UTC" and "Etc//UTC".
    valid = part != "." && part != ".." && plain_name(part, "._+-");
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  if (!valid) return refused("Invalid time zone", zone);
  if (!is_directory(zoneinfo_dir)) return {};
  // The C library's own default: without the zone file it reads UTC, so the installer's default
  // zone stays valid on a live system whose zone data is missing or pruned.
  if (zone == "UTC" || zone == "Etc/UTC") return {};
  if (!is_zone_file(zoneinfo_dir, zone)) return refused("Unknown time zone", zone);
  return {};
}

bool is_uuid(std::string_view text) {
  // Hyphens must stand at positions 8, 13, 18 and 23 of the 36. Every x takes a hexadecimal digit
  // of either case.
  constexpr std::string_view kShape = "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx";
  if (text.size() != kShape.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (kShape[i] == '-' ? c != '-' : !hex) return false;
  }
  return true;
}

std::expected<void, std::string> validate_locale(std::string_view locale) {
  // plain_name goes first because it refuses an empty name, on which front() would be undefined.
  if (plain_name(locale, "._@-") && locale.front() != '-') return {};
  return refused("Invalid locale", locale);
}

std::expected<void, std::string> validate_keymap(std::string_view keymap) {
  if (plain_name(keymap, "._@-") && keymap.front() != '-') return {};
  return refused("Invalid keyboard layout", keymap);
}

std::expected<void, std::string> validate_locale(std::string_view locale,
                                                 const std::vector<std::string>& available) {
  if (auto valid = validate_locale(locale); !valid) return valid;
  // Both sides are normalised, so neither the answer's spelling nor the live system's has to be
  // the canonical one. The message below prints the locale unescaped, which the form check above
  // permits.
  const std::string wanted = normalise_locale_name(locale);
  for (const std::string& name : available)
    if (normalise_locale_name(name) == wanted) return {};
  return std::unexpected(fmt::format("Unknown locale: {} (the live system has: {})", locale,
                                     fmt::join(available, ", ")));
}

std::expected<void, std::string> validate_keymap(std::string_view keymap,
                                                 const std::vector<std::string>& available) {
  if (auto valid = validate_keymap(keymap); !valid) return valid;
  // Unlike locales, keymaps are compared exactly, with no normalising.
  if (std::find(available.begin(), available.end(), keymap) != available.end()) return {};
  return std::unexpected(
      fmt::format("Unknown keyboard layout: {} (the live system's console knows: {})", keymap,
                  fmt::join(available, ", ")));
}

std::expected<void, std::string> validate_password(std::string_view password) {
  if (password.empty()) return std::unexpected("Password must not be empty");
  // The length of 3 is given explicitly; without it the view would end at the NUL and that
  // character would not be searched for.
  if (password.find_first_of(std::string_view("\n\r\0", 3)) != std::string_view::npos)
    return std::unexpected("Password must not contain a line break or a NUL character");
  if (password.size() > kMaxPasswordBytes)
    return std::unexpected(fmt::format(
        "Password is longer than {} bytes; only that many would count", kMaxPasswordBytes));
  return {};
}

std::expected<void, std::string> validate_username(const std::string& name) {
  if (is_valid_username(name)) return {};
  return refused("Invalid user name", name);
}

std::expected<void, std::string> validate_new_username(const std::string& name,
                                                       const std::string& templates_dir) {
  if (auto valid = validate_username(name); !valid) return valid;
  // These three are refused even when neither template can be read. Group names go into the same
  // set, so a user cannot take the name of a group that the template lists.
  std::set<std::string> taken = {"root", "daemon", "nobody"};
  add_template_accounts(templates_dir, template_name(TemplateId::EtcPasswd), taken);
  add_template_accounts(templates_dir, template_name(TemplateId::EtcGroup), taken);
  if (taken.contains(name))
    return std::unexpected(
        fmt::format("User name {} is already an account of the installed system", name));
  return {};
}

std::expected<void, std::string> validate_password_hash(std::string_view hash) {
  // Takes no value and hides the helper of the same name, so that no branch here can put the hash
  // into a message.
  auto refused = [] {
    return std::unexpected(
        std::string("Invalid password hash: not a SHA-512 crypt hash ($6$salt$...)"));
  };
  if (!hash.starts_with("$6$")) return refused();
  std::string_view rest = hash.substr(3);
  // "rounds=N$" before the salt, as `openssl passwd -6` never writes it but mkpasswd may.
  if (rest.starts_with("rounds=")) {
    const std::size_t end = rest.find('$');
    // "rounds=" is 7 characters long. In "rounds=5000$salt$..." the "$" is at 11, so the digits
    // are the 4 characters from 7, and the salt starts at 12. At most 9 digits are taken.
    const std::string_view digits = rest.substr(7, end == rest.npos ? rest.npos : end - 7);
    if (end == rest.npos || digits.empty() || digits.size() > 9 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return refused();
    rest = rest.substr(end + 1);
  }
  const std::size_t dollar = rest.find('$');
  if (dollar == rest.npos || dollar == 0 || dollar > 16) return refused();
  const std::string_view salt = rest.substr(0, dollar);
  const std::string_view digest = rest.substr(dollar + 1);
  // A SHA-512 digest has 512 bits and each character carries 6, which makes 85.3, rounded up to
  // 86. A further "$" in the digest fails the character test below.
  if (digest.size() != 86) return refused();
  if (!std::all_of(salt.begin(), salt.end(), is_crypt_char) ||
      !std::all_of(digest.begin(), digest.end(), is_crypt_char))
    return refused();
  return {};
}

std::expected<void, std::string> validate_authorized_key(std::string_view line) {
  auto refused = [&] {
    return std::unexpected(fmt::format("Invalid SSH public key: {}", escape_controls(line)));
  };
  if (line.find_first_of(std::string_view("\n\r\0", 3)) != line.npos) return refused();
  const std::vector<std::string_view> words = split_words(line);
  // sshd's own options may stand before the key ("from=..."): the key is the first word that
  // names a key type, and its base64 text follows.
  for (std::size_t i = 0; i + 1 < words.size(); ++i) {
    const std::string_view type = words[i];
    if (!type.starts_with("ssh-") && !type.starts_with("ecdsa-sha2-") && !type.starts_with("sk-"))
      continue;
    const std::string_view data = words[i + 1];
    const bool base64 =
        data.size() >= 16 && std::all_of(data.begin(), data.end(), [](char c) {
          return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/' || c == '=';
        });
    // If the text does not fit, the search goes on, since a word inside the options may merely
    // begin like a key type.
    if (base64) return {};
  }
  return refused();
}

std::expected<void, std::string> validate_authorized_keys(std::string_view text) {
  for (std::string_view line : split_lines(text)) {
    const std::string_view content = trim(line);
    // A text with no keys at all passes, so the keys may be left empty.
    if (content.empty() || content.starts_with('#')) continue;
    if (auto valid = validate_authorized_key(content); !valid) return valid;
  }
  return {};
}

std::expected<void, std::string> validate_install_values(const InstallConfig& config,
                                                         const std::string& zoneinfo_dir,
                                                         const LiveLanguages& languages) {
  // All seven run before the loop looks at any result, so the zone file may be opened even when
  // the user name is already refused. The order of the rows alone decides which error is reported.
  const std::array<std::expected<void, std::string>, 7> checks = {
      validate_new_username(config.answers.username, config.answers.templates_dir),
      // A hash stands in for the password, which is then never known.
      config.answers.password_source == PasswordSource::Hash
          ? validate_password_hash(config.answers.password_hash)
          : validate_password(config.answers.password),
      validate_authorized_keys(config.answers.authorized_keys),
      validate_hostname(config.answers.hostname),
      validate_timezone(config.answers.timezone, zoneinfo_dir),
      validate_locale(config.answers.locale, languages.locales),
      validate_keymap(config.answers.keymap, languages.keymaps),
  };
  for (const auto& check : checks)
    if (!check) return check;
  return {};
}

}  // namespace qv
