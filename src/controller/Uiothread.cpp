/*
 * Paces the controller cycle on its own thread. Execute repeats BoardDM.MainLoop and sleeps out
 * the rest of the period until keepRunning goes false, then asks the window to close. keepRunning
 * must therefore be set before start().
 */
#include "controller/Uiothread.h"

#include "controller/Uboard.h"
#include "platform/application.h"
#include "platform/clock.h"
#include "platform/thread_priority.h"
#include "platform/timer_resolution.h"

namespace tolvane {

TIOThread IOThread;

std::int32_t TIOThread::sleepAfterPass(std::int32_t period, std::int32_t elapsed) {
    // With a period of 25, a 10 ms pass leaves 14 ms of sleep; a 30 ms pass gives -6, which
    // becomes 0.
    std::int32_t s = period - 1 - elapsed;
    if (s < 0) s = 0;
    if (s > period) s = period;
    return s;
}

void TIOThread::start() {
    platform::beginFineTimerResolution();
    thread = std::thread([this] {
        platform::raiseCurrentThreadToTimeCritical();
        Execute();
        platform::endFineTimerResolution();
    });
}

void TIOThread::Execute() {
    periodMs = 25;
    running = true;
    while (keepRunning) {
        const platform::Tick t0 = platform::tickCount();
        BoardDM.MainLoop();
        const std::int32_t elapsed = platform::tickDiff(platform::tickCount(), t0);
        const std::int32_t s = sleepAfterPass(periodMs.load(), elapsed);
        platform::sleepMs(static_cast<std::uint32_t>(s));
    }
    running = false;
    if (platform::hasFrontEnd()) platform::frontEnd().postCloseRequest();
}

void TIOThread::join() {
    if (thread.joinable()) thread.join();
}

}  // namespace tolvane
