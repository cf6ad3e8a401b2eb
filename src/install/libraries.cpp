// Shared libraries of the key programs and the busybox applet links (first half of step 7).
#include "install/steps.h"

namespace qv {

void copy_shared_libraries(StepContext&) {}

}  // namespace qv
