#include <fmt/format.h>

#include "packages/catalogue_parser.h"
#include "packages/packages.h"
#include "sys/file_ops.h"
#include "sys/text.h"

namespace qv {
namespace {

// The shipped catalogue is a few kilobytes; a bound on size (with the parser's bound on nesting)
// keeps a broken or hostile file from stalling the start for seconds.
constexpr std::size_t kMaxCatalogueBytes = 1024 * 1024;

}  // namespace

std::expected<std::vector<PackageGroup>, std::string> load_packages(const std::string& path) {
  auto text = read_file(path, kMaxCatalogueBytes);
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
