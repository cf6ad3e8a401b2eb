// Privileges (end of step 7) and the account databases (start of step 11).
#include "install/steps.h"

namespace qv {

void set_privileges(StepContext&) {}
void create_user_account(StepContext&) {}

}  // namespace qv
