// quenvora-installer: the unattended mode when any argument is exactly "--unattended", the
// graphical wizard otherwise.
#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "main/unattended/options.h"
#include "main/unattended/unattended.h"
#include "sys/file_ops.h"
#ifdef QV_HAVE_WIZARD
#include "main/wizard_mode.h"
#endif

int main(int argc, char** argv) {
  // A closed pipe on standard output or error (a terminal that went away, `| head`) must not kill
  // the installer in the middle of a copy: the write fails with EPIPE and is ignored like any
  // other.
  ::signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> args(argv, argv + argc);
  if (qv::wants_unattended(args)) return qv::run_unattended(args);
#ifdef QV_HAVE_WIZARD
  return qv::run_wizard_mode(args);
#else
  qv::write_all(STDERR_FILENO,
                "Error: this build of the installer has no graphical wizard; use --unattended\n");
  return 1;
#endif
}
