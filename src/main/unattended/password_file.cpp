/*
 * Leaves opening, refusals and the size limit to read_small_file, then keeps the first line and
 * the mode.
 */
#include "main/unattended/password_file.h"

#include "main/unattended/small_file.h"

namespace qv {

std::expected<PasswordFile, std::string> read_password_file(const std::string& path) {
  auto file = read_small_file(path, kMaxPasswordFileBytes, "password file");
  if (!file) return std::unexpected(file.error());
  PasswordFile password;
  // Without a line feed, find gives npos and the whole text is kept.
  password.password = file->text.substr(0, file->text.find('\n'));
  password.mode = file->mode;
  return password;
}

}  // namespace qv
