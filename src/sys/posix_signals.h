// What the two halves of the POSIX system unit share: the set of signals
// that interrupt a run.
#ifndef FXBANK_SYS_POSIX_SIGNALS_H_
#define FXBANK_SYS_POSIX_SIGNALS_H_

#include <signal.h>

namespace sys {

// Sets set to the interrupts: Ctrl-C, a closing terminal, a polite kill
// and a quit (SIGINT, SIGHUP, SIGTERM, SIGQUIT). InterruptHold holds them
// during a write; fxbank-studio waits for them.
void interrupt_signals(sigset_t& set);

}  // namespace sys

#endif  // FXBANK_SYS_POSIX_SIGNALS_H_
