#include "install/steps/etc_copy.h"

#include <fmt/format.h>

#include <algorithm>
#include <string_view>

namespace qv {

std::vector<std::string> etc_copy_excludes() {
  std::vector<std::string> args;
  for (const EtcLeftOut& entry : kEtcLeftOut)
    args.push_back(fmt::format("--exclude={}", entry.pattern));
  return args;
}

std::string etc_left_out_text() {
  std::vector<std::string_view> classes;
  for (const EtcLeftOut& entry : kEtcLeftOut)
    if (std::find(classes.begin(), classes.end(), entry.why) == classes.end())
      classes.push_back(entry.why);
  std::string text;
  for (std::string_view why : classes) {
    std::vector<std::string_view> patterns;
    for (const EtcLeftOut& entry : kEtcLeftOut)
      if (entry.why == why) patterns.push_back(std::string_view(entry.pattern).substr(1));
    text += fmt::format("  {}: {}\n", why, fmt::join(patterns, ", "));
  }
  return text;
}

}  // namespace qv
