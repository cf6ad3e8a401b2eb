#pragma once
// SIGINT, SIGTERM and SIGHUP while the installer changes a disk. Once the handlers are installed a
// signal no longer ends the process: it is recorded, the program the runner waits for is stopped,
// no further program starts unless it is shielded (the clean-up), and the caller ends its run the
// orderly way. Before `catch_interrupts` the signals keep their default action.
#include <sys/types.h>

#include <string>

namespace qv {

// Installs the handlers; calling it again changes nothing.
void catch_interrupts();

// Gives the three signals their default action again, once nothing is left to clean up.
void release_interrupts();

// The first signal caught (or requested), 0 when none.
int interrupt_signal();

// Records an interruption as if `signal` had arrived, e.g. when the wizard's window is closed.
void request_interrupt(int signal);

// "Installation interrupted (SIGTERM)".
std::string interrupted_text(int signal);

// Whether a program may start now: always before an interruption, afterwards only while shielded.
bool may_start_program();

// The child the runner is waiting for (0: none). A child registered after an interruption, outside
// a shield, is stopped at once.
void set_running_child(pid_t pid);

// While shielded, an interruption is recorded but the running and later children are left alone:
// swapoff and the unmounts of the clean-up must finish.
class InterruptShield {
 public:
  InterruptShield();
  ~InterruptShield();
  InterruptShield(const InterruptShield&) = delete;
  InterruptShield& operator=(const InterruptShield&) = delete;
};

// Forgets a recorded interruption (tests run several installations in one process).
void reset_interrupt_for_tests();

}  // namespace qv
