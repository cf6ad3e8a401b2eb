// The answer file: any text gives answers, merged under an empty command line and checked, or an
// error naming a line, without a crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "main/unattended/answer_checks.h"
#include "main/unattended/answer_file.h"
#include "main/unattended/options.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  auto file = qv::parse_answers(text, "/medium/answers.conf");
  if (!file) return 0;
  const qv::CommandLine merged = qv::with_answers(qv::CommandLine{}, *file);
  if (!qv::check_given_answers(merged, &*file, "/nonexistent/zoneinfo")) return 0;
  (void)qv::read_options(merged, "defaultpw", "/usr/share/brevandor");
  return 0;
}
