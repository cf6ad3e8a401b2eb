#pragma once
// The wizard mode of the program: data paths, display preparation and the window.
#include <string>
#include <vector>

#include "main/wizard/state.h"

namespace qv {

// packages.yaml of data_dir when it exists, else the one below the developer root; the loader's
// error when the file that exists does not load, or when neither exists (naming data_dir's).
LoadedCatalogue resolve_catalogue(const std::string& data_dir, const std::string& dev_root);

// The templates directory of data_dir when it exists, else the developer one, unchecked.
std::string resolve_templates_dir(const std::string& data_dir, const std::string& dev_root);

// Everything after the mode choice: returns 0 once the window has closed after an installation, or
// 1 after writing "Error: {}\n" when the toolkit cannot run, the catalogue could not be read, or
// the installation failed or was interrupted. Arguments are ignored.
int run_wizard_mode(const std::vector<std::string>& args);

}  // namespace qv
