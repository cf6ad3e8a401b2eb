#include <fmt/format.h>

#include <cstdlib>

#include "disk/boot_mode.h"
#include "install/checks/live_copy_size.h"
#include "log/log.h"
#include "main/wizard/languages.h"
#include "main/wizard/state.h"
#include "main/wizard/worker.h"
#include "sys/interrupt.h"
#include "sys/text.h"

namespace qv {

WizardServices production_wizard_services() {
  WizardServices services;
  services.host = production_host();
  services.list_disks = [] {
    // The live system does not change while the wizard runs: its size is measured once, when the
    // disk page first lists disks, and a disk too small for it is shown greyed with the reason.
    static const std::uint64_t copied = measure_live_copy(production_host());
    return list_candidate_disks(copied);
  };
  services.partition_disk = [](const Disk& disk) { return partition_disk(disk); };
  services.start_worker = [](InstallConfig config, std::shared_ptr<ProgressRecord> sink) {
    return start_installation_worker(std::move(config), std::move(sink), production_engine_run());
  };
  services.is_uefi = [] { return is_uefi(); };
  services.arm_interrupts = catch_interrupts;
  services.release_interrupts = release_interrupts;
  services.interrupted = interrupt_signal;
  services.set_live_keyboard =
      [](const KeyboardLayout& layout) -> std::expected<void, std::string> {
    // -variant "" too, or the old variant would stay with the new layout.
    auto run =
        production_host().runner().run_output({"setxkbmap", "-layout", std::string(layout.x_layout),
                                               "-variant", std::string(layout.x_variant)});
    if (run && run->status.success()) {
      log_message("INFO", fmt::format("Keyboard layout: {} (console keymap {})",
                                      x_keyboard_name(layout), layout.keymap));
      return {};
    }
    const std::string why = !run ? run.error().message
                            : !trim(run->err).empty()
                                ? std::string(trim(split_lines(run->err).front()))
                                : exit_status_text(run->status);
    return std::unexpected(fmt::format("The keyboard could not be switched to {}: setxkbmap: {}",
                                       x_keyboard_name(layout), escape_controls(why)));
  };
  return services;
}

void adopt_live_choices(WizardState& state, const std::string& x_keyboard) {
  const char* lang = std::getenv("LANG");
  adopt_live_language(state, x_keyboard, lang != nullptr ? lang : "");
}

}  // namespace qv
