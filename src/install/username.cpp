#include <fmt/format.h>

#include "install/username.h"
#include "sys/text.h"

namespace qv {
namespace {

constexpr std::size_t kMaxUsernameLength = 32;

bool is_first_char(char c) { return (c >= 'a' && c <= 'z') || c == '_'; }
bool is_later_char(char c) { return is_first_char(c) || (c >= '0' && c <= '9') || c == '-'; }

// ^[a-z_][-a-z0-9_]*\$?$ : the names useradd accepts by default. Anything else could carry a "/"
// into the home directory path or a ":" or line end into the account files.
bool is_valid_username(const std::string& name) {
  if (name.empty() || name.size() > kMaxUsernameLength || !is_first_char(name[0])) return false;
  std::size_t end = name.size();
  if (name.back() == '$' && end > 1) --end;
  for (std::size_t i = 1; i < end; ++i)
    if (!is_later_char(name[i])) return false;
  return true;
}

}  // namespace

std::expected<void, std::string> validate_username(const std::string& name) {
  if (is_valid_username(name)) return {};
  return std::unexpected(fmt::format("Invalid user name: {}", escape_controls(name)));
}

}  // namespace qv
