#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "platform/console_io.h"

namespace platform {

bool standardInputIsTerminal() { return isatty(STDIN_FILENO) == 1; }

void installStopHandler(std::function<void()> onStop) {
    // Blocked here and taken by sigwait, so the handler may lock and post like any thread.
    // Threads created later inherit the mask.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread([set, onStop] {
        int count = 0;
        for (;;) {
            int sig = 0;
            if (sigwait(&set, &sig) != 0) continue;
            if (++count > 1) std::_Exit(0);
            onStop();
        }
    }).detach();
}

}  // namespace platform
