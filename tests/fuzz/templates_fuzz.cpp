// Template filling: any template text with any keys and values, without a crash; a text without
// "{{" comes back unchanged.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "install/templates.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  qv::TemplateValues values;
  const int pairs = in.ConsumeIntegralInRange(0, 4);
  for (int i = 0; i < pairs; ++i) {
    std::string key = in.ConsumeRandomLengthString(16);
    std::string value = in.ConsumeRandomLengthString(64);
    values.emplace_back(std::move(key), std::move(value));
  }
  const std::string text = in.ConsumeRemainingBytesAsString();
  const std::string out = qv::fill_placeholders(text, values);
  if (text.find("{{") == std::string::npos && out != text) std::abort();
  return 0;
}
