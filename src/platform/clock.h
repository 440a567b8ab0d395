#pragma once
// The millisecond clock of the I/O thread. Logic reads time only through here, so tests can
// install a manual clock whose sleep advances time instead of waiting.
#include <cstdint>

namespace platform {

using Tick = std::uint32_t;

// The system's millisecond counter; wraps at 2^32 like GetTickCount.
Tick tickCount();
void sleepMs(std::uint32_t ms);

// a - b taken modulo 2^32 and read as a signed number, so comparisons survive the wrap.
inline std::int32_t tickDiff(Tick a, Tick b) { return static_cast<std::int32_t>(a - b); }

class ClockSource {
public:
    virtual ~ClockSource() = default;
    virtual Tick now() = 0;
    virtual void sleep(std::uint32_t ms) = 0;
};

// Replaces the system clock while installed; nullptr brings the system clock back.
void installClock(ClockSource* source);

// The system clock itself, whatever is installed.
Tick systemTickCount();
void systemSleepMs(std::uint32_t ms);

}  // namespace platform
