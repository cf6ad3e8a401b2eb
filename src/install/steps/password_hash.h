#pragma once
// The user's password as a SHA-512 crypt hash made by openssl, with a fresh random salt.
#include <string>
#include <string_view>

#include "sys/command_runner.h"

namespace qv {

// The hash that locks an account: nobody can log in with a password until one is set.
inline constexpr const char* kLockedHash = "!";

// 16 characters of a-z, A-Z, 0-9, each from its own random_u128 of the random device (which
// falls back to the clock when the device cannot be read).
std::string make_salt(const std::string& random_device = "/dev/urandom");

// True when text is exactly "$6$" + salt + "$" + 86 characters of [./0-9A-Za-z].
bool is_sha512_crypt(std::string_view text, std::string_view salt);

// Runs `openssl passwd -6 -salt <salt> -stdin` with the password and one line feed on its
// standard input, so the password never shows in the process list. Any other outcome than a
// well-formed hash (openssl missing, failing, or answering "<NULL>" for an empty line) logs the
// WARN line "openssl passwd failed, using placeholder hash" and gives kLockedHash.
std::string hash_password(CommandRunner& runner, const std::string& password,
                          const std::string& random_device = "/dev/urandom");

}  // namespace qv
