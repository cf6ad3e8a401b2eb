#pragma once
// The installation the engine tests and benchmarks run: alice on /dev/sda with a UEFI layout.
#include <string>

#include "install/install_config.h"

namespace qv::testing {

inline InstallConfig sample_config(std::string templates_dir) {
  InstallConfig c;
  c.disk = "/dev/sda";
  c.partitions = {"/dev/sda3", "/dev/sda1", "/dev/sda2"};
  c.username = "alice";
  c.password = "secret";
  c.hostname = "quenvora-pc";
  c.timezone = "Europe/Berlin";
  c.locale = "en_US.UTF-8";
  c.keymap = "us";
  c.session = SessionKind::Graphical;
  c.templates_dir = std::move(templates_dir);
  return c;
}

}  // namespace qv::testing
