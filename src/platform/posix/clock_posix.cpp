/*
 * Builds the millisecond counter and sleep on the monotonic clock, which setting the wall clock
 * does not move.
 */
#include <ctime>

#include "platform/clock.h"

namespace platform {

Tick systemTickCount() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const unsigned long long ms =
        static_cast<unsigned long long>(ts.tv_sec) * 1000ull + static_cast<unsigned long long>(ts.tv_nsec) / 1000000ull;
    // Keeps the low 32 bits, so the count wraps after about 49.7 days.
    return static_cast<Tick>(ms);
}

void systemSleepMs(std::uint32_t ms) {
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    // When a signal interrupts the sleep, nanosleep stores the remaining time in ts, and the next
    // round sleeps just that.
    while (nanosleep(&ts, &ts) != 0) {
    }
}

}  // namespace platform
