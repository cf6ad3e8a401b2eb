// The initramfs read back as gzip unpacks it: any bytes, handed over in pieces of any size (the
// first byte chooses it), give the same members or the same error as the bytes held whole.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "install/boot/initramfs_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = std::size_t{data[0]} + 1;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  qv::NewcReader reader;
  for (std::size_t at = 0; at < bytes.size(); at += piece)
    reader.feed(bytes.substr(at, std::min(piece, bytes.size() - at)));
  const auto streamed = reader.finish();
  const auto whole = qv::read_newc_archive(bytes);
  if (streamed.has_value() != whole.has_value()) std::abort();
  if (!whole) {
    if (streamed.error() != whole.error()) std::abort();
    return 0;
  }
  if (streamed->size() != whole->size()) std::abort();
  for (std::size_t i = 0; i < whole->size(); ++i) {
    const qv::CpioMember& a = (*streamed)[i];
    const qv::CpioMember& b = (*whole)[i];
    if (a.name != b.name || a.mode != b.mode || a.link != b.link) std::abort();
  }
  (void)qv::missing_initramfs_members(*whole, {}, {});
  return 0;
}
