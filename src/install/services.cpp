// runit stages, getty services and the display manager (step 12).
#include "install/steps.h"

namespace qv {

void setup_services(StepContext&) {}

}  // namespace qv
