#pragma once
// The values of an installation that end up in files of the new system (host name, time zone,
// locale, keyboard map, password, user name), checked before any disk is touched: by the
// unattended mode right after its options, by the wizard under each field, and by the engine
// again before it mounts anything. Each check names the value it refuses with its control
// characters escaped, so an error line can never be split into two.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "install/install_config.h"
#include "install/live_languages.h"

namespace qv {

// The longest password openssl hashes in full; any byte past it would be silently ignored.
inline constexpr std::size_t kMaxPasswordBytes = 256;

// Labels of 1 to 63 letters, digits and hyphens, separated by dots, no label starting or ending
// with a hyphen, at most 64 characters in all (the kernel keeps no longer name). Error: "Invalid
// host name: {}".
std::expected<void, std::string> validate_hostname(std::string_view name);

// A relative name of plain components ([A-Za-z0-9._+-], never "." or "..") naming a zone: a
// regular file below zoneinfo_dir that starts with the "TZif" magic, reached through links that
// stay inside the directory. That refuses "localtime" (a link to /etc/localtime, which would link
// back to itself on the installed system), "zone.tab" and links that loop. A live system without a
// zoneinfo directory has nothing to compare with: there any well-formed name is taken. "UTC" and
// "Etc/UTC" are always taken, with or without their zone files (the C library's default).
// Errors: "Invalid time zone: {}", "Unknown time zone: {}".
std::expected<void, std::string> validate_timezone(std::string_view zone,
                                                   const std::string& zoneinfo_dir);

// Plain names of 1 to 64 characters of [A-Za-z0-9._@-], not beginning with "-" (the keymap
// becomes an argument of loadkeys at every boot): no spaces, line breaks or shell characters.
// Errors: "Invalid locale: {}", "Invalid keyboard layout: {}".
std::expected<void, std::string> validate_locale(std::string_view locale);
std::expected<void, std::string> validate_keymap(std::string_view keymap);

// The same, and the name must be one of the live system's (`available`, from LiveLanguages): the
// installed system has only what the live one has. A locale matches whatever way its codeset is
// written ("en_US.UTF-8" is "en_US.utf8"). The refusal lists what there is:
// "Unknown locale: {} (the live system has: C, POSIX, en_US.utf8)",
// "Unknown keyboard layout: {} (the live system's console knows: de, fr, us)".
std::expected<void, std::string> validate_locale(std::string_view locale,
                                                 const std::vector<std::string>& available);
std::expected<void, std::string> validate_keymap(std::string_view keymap,
                                                 const std::vector<std::string>& available);

// No line feed, carriage return or NUL (openssl reads one line, so the hash would be of a cut
// password or none at all), at most kMaxPasswordBytes bytes. Blanks are kept as they are.
std::expected<void, std::string> validate_password(std::string_view password);

// A SHA-512 crypt hash as `openssl passwd -6` or mkpasswd make it: "$6$", an optional
// "rounds=N$", a salt of 1 to 16 and a digest of 86 characters of [./0-9A-Za-z]. It is written
// into etc/shadow as it is, so nothing else may pass: a colon or a line feed would add fields or
// lines. The error never quotes the text, a secret's equal: "Invalid password hash: not a
// SHA-512 crypt hash ($6$salt$...)".
std::expected<void, std::string> validate_password_hash(std::string_view hash);

// One line of authorized_keys: optionally sshd's options, then a key type (ssh-..., ecdsa-sha2-...,
// sk-...) and its base64 text, then an optional comment; no line break. Error: "Invalid SSH public
// key: {}".
std::expected<void, std::string> validate_authorized_key(std::string_view line);
// Every line of an authorized_keys text but blank lines and "#" comments.
std::expected<void, std::string> validate_authorized_keys(std::string_view text);

// Whether text is a UUID as blkid prints it: 8-4-4-4-12 hexadecimal digits. Nothing else may be
// written where a UUID goes into a shell script or a kernel command line.
bool is_uuid(std::string_view text);

// Login names the installer accepts: ^[a-z_][-a-z0-9_]*\$?$, at most 32 characters. The name
// becomes a home directory, a line of the account files and an argument of chown. Error: "Invalid
// user name: {}".
std::expected<void, std::string> validate_username(const std::string& name);

// validate_username, and the name must not be an account or group the installed system already
// has: root, daemon, nobody and every name the passwd and group templates in templates_dir list.
// Error: "User name {} is already an account of the installed system".
std::expected<void, std::string> validate_new_username(const std::string& name,
                                                       const std::string& templates_dir);

// Every check above for one installation, in the order of the fields; the first error.
// zoneinfo_dir is the live system's zone directory (/usr/share/zoneinfo below its root), languages
// its locales and keymaps (read_live_languages of the same root).
std::expected<void, std::string> validate_install_values(const InstallConfig& config,
                                                         const std::string& zoneinfo_dir,
                                                         const LiveLanguages& languages);

}  // namespace qv
