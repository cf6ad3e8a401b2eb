#include "disk/boot_mode.h"
#include "main/wizard/state.h"
#include "main/wizard/worker.h"
#include "sys/interrupt.h"

namespace qv {

WizardServices production_wizard_services() {
  WizardServices services;
  services.host = production_host();
  services.list_disks = [] { return list_candidate_disks(); };
  services.partition_disk = [](const Disk& disk) { return partition_disk(disk); };
  services.start_worker = [](InstallConfig config, std::shared_ptr<ProgressSink> sink) {
    return start_installation_worker(std::move(config), std::move(sink), production_engine_run());
  };
  services.is_uefi = [] { return is_uefi(); };
  services.arm_interrupts = catch_interrupts;
  services.release_interrupts = release_interrupts;
  services.interrupted = interrupt_signal;
  services.request_interrupt = request_interrupt;
  return services;
}

}  // namespace qv
