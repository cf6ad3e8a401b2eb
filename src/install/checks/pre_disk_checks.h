#pragma once
// The checks both faces make before any disk is touched, in one list: the unattended mode before
// it reads the catalogue or lists a disk, the wizard when Install is pressed. A refusal here writes
// nothing; the partitioner's own last check (disk/partition.h) follows.
#include <expected>
#include <string>

#include "disk/eligibility.h"
#include "install/install_config.h"
#include "sys/host.h"

namespace qv {

// What an installation with these answers needs before a disk is chosen, in this order: every
// value that ends up in a file of the new system (value_checks.h, with the live system's zone
// data, locales and console keymaps), the keyboard (keymap, x_layout and x_variant one row of
// keyboards.h's table: "Unknown keyboard layout: {} (...)"), then every template the run will
// render for its session on this live system (template_list.h). The first error.
std::expected<void, std::string> check_answers(const InstallConfig& config, const Host& live);

// The chosen disk as it was listed: eligible, which covers being in use, RAM-backed and too small
// for the live copy. Error: "Disk not eligible: {refusal sentence}".
std::expected<void, std::string> check_disk_choice(const CandidateDisk& disk);

// Both, answers first: everything the wizard checks on Install before it partitions.
std::expected<void, std::string> check_before_disk(const InstallConfig& config,
                                                   const CandidateDisk& disk, const Host& live);

}  // namespace qv
