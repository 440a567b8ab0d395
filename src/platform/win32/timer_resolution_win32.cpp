#include <windows.h>
#include <mmsystem.h>

#include "platform/timer_resolution.h"

namespace platform {

namespace {
constexpr UINT FineResolutionMs = 1;
// timeEndPeriod must be given exactly what timeBeginPeriod accepted, and only if it did.
bool granted = false;
}  // namespace

void beginFineTimerResolution() {
    if (!granted) granted = timeBeginPeriod(FineResolutionMs) == TIMERR_NOERROR;
}

void endFineTimerResolution() {
    if (granted) timeEndPeriod(FineResolutionMs);
    granted = false;
}

}  // namespace platform
