// quenvora-installer: the help or the version when asked for (nothing else runs then), the
// unattended mode when any argument is exactly "--unattended", the graphical wizard otherwise. The
// wizard leaves every other argument alone: they are the toolkit's.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "main/command_line/command_line.h"
#include "main/command_line/help.h"
#include "main/command_line/run_mode.h"
#include "main/data_dir.h"
#include "main/unattended/unattended.h"
#include "sys/file_ops.h"
#ifdef QV_HAVE_WIZARD
#include "main/wizard_mode.h"
#endif

int main(int argc, char** argv) {
  // Every file and directory the installer creates gets its mode from here on: a caller's umask
  // of 000 must not leave the installed system's passwd, grub.cfg or /home writable by all.
  ::umask(022);
  // A closed pipe on standard output or error (a terminal that went away, `| head`) must not kill
  // the installer in the middle of a copy: the write fails with EPIPE and is ignored like any
  // other.
  ::signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> args(argv, argv + argc);
  // Before anything else: no root, no display, no log line, no file touched.
  switch (qv::choose_mode(args)) {
    case qv::RunMode::Help:
      return qv::write_all(STDOUT_FILENO, qv::help_text(qv::kDataDir)) ? 0 : 1;
    case qv::RunMode::Version:
      return qv::write_all(STDOUT_FILENO, qv::version_text()) ? 0 : 1;
    case qv::RunMode::Unattended:
      return qv::run_unattended(qv::parse_command_line(args));
    case qv::RunMode::Wizard:
      break;
  }
#ifdef QV_HAVE_WIZARD
  return qv::run_wizard_mode(args);
#else
  qv::write_all(STDERR_FILENO,
                "Error: this build of the installer has no graphical wizard; use --unattended\n");
  return 1;
#endif
}
