// The package catalogue: any text either loads or gives a "Failed to parse packages YAML" error,
// and the selection derived from what loads is sorted and free of duplicates.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "packages/catalogue_parser.h"
#include "packages/packages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto groups = qv::parse_packages(text);
  if (!groups) {
    if (!groups.error().starts_with("Failed to parse packages YAML: ")) std::abort();
    return 0;
  }
  // Check paths are looked up below a root that does not exist: nothing on this machine is read.
  const auto list = qv::selection_list(qv::default_selection(*groups, "/nonexistent/qv-fuzz"));
  for (std::size_t i = 1; i < list.size(); ++i)
    if (!(list[i - 1] < list[i])) std::abort();
  return 0;
}
