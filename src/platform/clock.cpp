/*
 * Sends time reads and sleeps to the installed source, or to the system clock when there is none;
 * the source is not owned and must outlive its use.
 */
#include "platform/clock.h"

#include <atomic>

namespace platform {

namespace {
std::atomic<ClockSource*> installed{nullptr};
}

void installClock(ClockSource* source) { installed.store(source); }

Tick tickCount() {
    ClockSource* c = installed.load();
    return c ? c->now() : systemTickCount();
}

void sleepMs(std::uint32_t ms) {
    ClockSource* c = installed.load();
    if (c)
        c->sleep(ms);
    else
        systemSleepMs(ms);
}

}  // namespace platform
