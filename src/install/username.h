#pragma once
// Which login names the installer accepts. The name becomes a home directory, a line of the
// account files and an argument of chown, so anything else is refused before a disk is touched.
#include <expected>
#include <string>

namespace qv {

// Login names the installer accepts: ^[a-z_][-a-z0-9_]*\$?$, at most 32 characters.
// Error: "Invalid user name: {}".
std::expected<void, std::string> validate_username(const std::string& name);

}  // namespace qv
