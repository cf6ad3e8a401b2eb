#pragma once
// What the engine receives: the disk, its new partitions and the answers to install on it.
#include <string>

#include "disk/partition.h"
#include "install/install_answers.h"

namespace qv {

// Everything one installation needs; built by the unattended mode or the wizard and moved into
// the engine.
struct InstallConfig {
  std::string disk;
  PartitionLayout partitions;
  InstallAnswers answers;
};

}  // namespace qv
