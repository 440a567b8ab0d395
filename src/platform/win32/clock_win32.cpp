/*
 * Takes time from GetTickCount, which wraps to zero after about 49.7 days.
 */
#include <windows.h>

#include "platform/clock.h"

namespace platform {

Tick systemTickCount() { return GetTickCount(); }
void systemSleepMs(std::uint32_t ms) { Sleep(ms); }

}  // namespace platform
