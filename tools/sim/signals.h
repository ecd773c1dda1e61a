// The signals the simulator answers, as flags that the loop and the controller read.
#pragma once

#include <csignal>

namespace sim {

extern volatile std::sig_atomic_t quitRequested;     // SIGINT, SIGTERM, SIGHUP: stop
extern volatile std::sig_atomic_t changeRequested;   // SIGUSR1: change a stored byte
extern volatile std::sig_atomic_t corruptRequested;  // SIGUSR2: spoil the next configuration's CRC

// Installs the handlers and holds the stop signals back. Returns the mask to wait with, the
// only time a stop may come in.
sigset_t installSignals();

}  // namespace sim
