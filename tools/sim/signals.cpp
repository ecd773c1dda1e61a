// The handlers only raise flags: whatever a signal asks for is done by the loop or the
// controller, where it is safe.
#include "tools/sim/signals.h"

#include <initializer_list>

namespace sim {

volatile std::sig_atomic_t quitRequested = 0;
volatile std::sig_atomic_t changeRequested = 0;
volatile std::sig_atomic_t corruptRequested = 0;

namespace {

void onQuit(int) { quitRequested = 1; }
void onChange(int) { changeRequested = 1; }
void onCorrupt(int) { corruptRequested = 1; }

}  // namespace

// Installs the handlers and holds the stop signals back except while waiting for the line:
// one that came between the check of its flag and the wait would otherwise wait with it,
// and the simulator would not stop until the line stirs. Returns the mask to wait with.
sigset_t installSignals()
{
    sigset_t stops, waitMask;
    sigemptyset(&stops);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stops, s);
    sigprocmask(SIG_BLOCK, &stops, &waitMask);
    struct sigaction quit {};
    quit.sa_handler = onQuit;
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &quit, nullptr);
    struct sigaction change {};
    change.sa_handler = onChange;
    sigaction(SIGUSR1, &change, nullptr);
    struct sigaction corrupt {};
    corrupt.sa_handler = onCorrupt;
    sigaction(SIGUSR2, &corrupt, nullptr);
    return waitMask;
}

}  // namespace sim
