#include "disk/boot_mode.h"
#include "install/live_copy_size.h"
#include "main/wizard/state.h"
#include "main/wizard/worker.h"
#include "sys/interrupt.h"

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
  return services;
}

}  // namespace qv
