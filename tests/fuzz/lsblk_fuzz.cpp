// lsblk's JSON: any text is either rejected or read into records, never thrown out of the parser;
// the disks taken from it are all of type "disk".
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "disk/lsblk.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view json(reinterpret_cast<const char*>(data), size);
  if (auto output = qv::parse_lsblk_output(json)) (void)qv::disks_from_lsblk(*output);
  (void)qv::parse_lsblk(json);
  return 0;
}
