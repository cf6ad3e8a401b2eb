#pragma once
// The installation the engine tests and benchmarks run: alice on /dev/sda with a UEFI layout.
#include <string>

#include "install/install_config.h"
#include "support/layouts.h"

namespace qv::testing {

inline InstallConfig sample_config(std::string templates_dir) {
  InstallConfig c;
  c.disk = "/dev/sda";
  c.partitions = uefi_layout("/dev/sda");
  c.answers.username = "alice";
  c.answers.password = "secret";
  c.answers.hostname = "quenvora-pc";
  c.answers.timezone = "Europe/Berlin";
  c.answers.locale = "en_US.UTF-8";
  c.answers.keymap = "us";
  c.answers.session = SessionKind::Graphical;
  c.answers.templates_dir = std::move(templates_dir);
  return c;
}

}  // namespace qv::testing
