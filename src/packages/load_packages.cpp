#include <fmt/format.h>

#include "packages/catalogue_parser.h"
#include "packages/packages.h"
#include "sys/file_ops.h"
#include "sys/text.h"

namespace qv {

std::expected<std::vector<PackageGroup>, std::string> load_packages(const std::string& path) {
  auto text = read_file(path);
  if (!text)
    return std::unexpected(fmt::format("Failed to read packages file {}: {}", path, text.error()));
  // There is no error number for bad encoding; say what is wrong in the same place.
  if (!is_valid_utf8(*text)) {
    return std::unexpected(
        fmt::format("Failed to read packages file {}: stream did not contain valid UTF-8", path));
  }
  return parse_packages(*text);
}

}  // namespace qv
