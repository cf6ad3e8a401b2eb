// The user's home and Openbox desktop (rest of step 11).
#include "install/steps.h"

namespace qv {

void configure_user_desktop(StepContext&) {}

}  // namespace qv
