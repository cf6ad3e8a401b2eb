// The command line: any argument list (NUL-separated in the input) gives options and a package
// list, or an error, without a crash.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "main/command_line/command_line.h"
#include "main/command_line/run_mode.h"
#include "main/unattended/options.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args{"quenvora-installer"};
  std::string current;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.push_back(std::move(current));
      current.clear();
    } else {
      current.push_back(static_cast<char>(data[i]));
    }
  }
  args.push_back(std::move(current));
  (void)qv::wants_unattended(args);
  auto line = qv::parse_command_line(args);
  if (!line) return 0;
  auto opts = qv::read_options(*line, "defaultpw", "/usr/share/brevandor");
  if (opts && opts->packages) (void)qv::split_package_list(*opts->packages);
  return 0;
}
