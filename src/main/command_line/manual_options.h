#pragma once
// The manual page's option list, made from the option table. The page's source marks where an
// entry begins with the line `.\" @option NAME` and where the option's default goes with
// `.\" @default`; the prose of each entry stays in the page, while the heading (the name and its
// value) and the default come from the table.
#include <expected>
#include <string>
#include <string_view>

namespace qv {

// The page with each mark replaced. Errors, naming the line: an @option that is not the next
// option of the table (every option but "--unattended", which the page describes with the modes,
// in the table's order), an @default where the option has no default value or already has its
// line; and an option missing from the page, or one with a default value but no @default.
std::expected<std::string, std::string> fill_manual_options(std::string_view page,
                                                            const std::string& data_dir);

}  // namespace qv
