/*
 * Draws a salt, lets openssl compute the hash, and accepts the answer only if it carries that same
 * salt and has the expected shape. Every other outcome ends in the locked hash, so the caller has
 * no error to handle.
 */
#include "install/steps/password_hash.h"

#include "log/log.h"
#include "sys/random.h"
#include "sys/text.h"

namespace qv {
namespace {

constexpr std::string_view kSaltAlphabet =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr size_t kSaltLength = 16;
// A SHA-512 digest has 512 bits and each character carries 6: 85 characters hold 510, so the last
// 2 bits need an 86th.
constexpr size_t kDigestLength = 86;

bool is_crypt_char(char c) {
  return c == '.' || c == '/' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
         (c >= 'a' && c <= 'z');
}

}  // namespace

std::string make_salt(const std::string& random_device) {
  std::string salt;
  salt.reserve(kSaltLength);
  for (size_t i = 0; i < kSaltLength; ++i)
    salt += kSaltAlphabet[static_cast<size_t>(random_u128(random_device) % kSaltAlphabet.size())];
  return salt;
}

bool is_sha512_crypt(std::string_view text, std::string_view salt) {
  // The closing dollar sign belongs to the prefix, so a longer salt that merely begins with this
  // one is refused.
  const std::string prefix = "$6$" + std::string(salt) + "$";
  if (!text.starts_with(prefix)) return false;
  std::string_view digest = text.substr(prefix.size());
  if (digest.size() != kDigestLength) return false;
  for (char c : digest)
    if (!is_crypt_char(c)) return false;
  return true;
}

std::string hash_password(CommandRunner& runner, const std::string& password,
                          const std::string& random_device) {
  const std::string salt = make_salt(random_device);
  auto result =
      runner.run_output({"openssl", "passwd", "-6", "-salt", salt, "-stdin"}, password + "\n");
  if (succeeded(result)) {
    // openssl 3 answers an empty line with "<NULL>" and status 0; only a real hash may reach
    // etc/shadow.
    std::string hash(trim(utf8_lossy(result->out)));
    // The check needs the trimmed text: a line feed left at the end would make the digest 87
    // characters long.
    if (is_sha512_crypt(hash, salt)) return hash;
  }
  log_message("WARN", "openssl passwd failed, using placeholder hash");
  return kLockedHash;
}

}  // namespace qv
