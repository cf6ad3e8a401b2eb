// Kernel link, initramfs and grub (step 13).
#include "install/steps.h"

namespace qv {

void install_bootloader(StepContext&) {}

}  // namespace qv
