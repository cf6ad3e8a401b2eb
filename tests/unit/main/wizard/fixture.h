#pragma once
// A wizard state wired to the stand-ins of wizard_stand_ins.h; the test plays the engine itself on
// its own thread with the record handle the "worker" received.
#include <gtest/gtest.h>

#include <optional>

#include "main/wizard/state.h"
#include "support/wizard_stand_ins.h"

namespace qv::testing {

class WizardFixture : public ::testing::Test, public WizardStandIns {
 protected:
  WizardFixture() {
    next_disks = {make_disk("/dev/qvtest0", "Test Disk", 500107862016),
                  make_disk("/dev/qvtest1", "USB Stick", 16013942784, true)};
    state = new_wizard_state({}, kShippedTemplates, services.host);
  }

  std::optional<FocusTask> send(const WizardMessage& message) {
    return update(state, message, services);
  }

  // Walks from Welcome to the Summary page with the first disk chosen and a valid account.
  void walk_to_summary() {
    send(msg::Next{});
    send(msg::SelectDisk{0});
    send(msg::Next{});
    send(msg::PasswordChanged{"pw"});
    send(msg::PasswordConfirmChanged{"pw"});
    send(msg::Next{});
    send(msg::Next{});
    ASSERT_EQ(state.page, Page::Summary);
  }

  WizardState state;
};

}  // namespace qv::testing
