#pragma once
// The wizard mode of the program: data paths, display preparation and the window.
#include <string>
#include <vector>

#include "packages/packages.h"

namespace qv {

// packages.yaml of data_dir when it exists, else the one below the developer root; empty when
// neither exists or the file that exists does not load. Failures are silent.
std::vector<PackageGroup> resolve_catalogue(const std::string& data_dir,
                                            const std::string& dev_root);

// The templates directory of data_dir when it exists, else the developer one, unchecked.
std::string resolve_templates_dir(const std::string& data_dir, const std::string& dev_root);

// Everything after the mode choice: returns 0 once the window has closed, or 1 after writing
// "Error: {}\n" when the toolkit cannot run. Arguments are ignored.
int run_wizard_mode(const std::vector<std::string>& args);

}  // namespace qv
