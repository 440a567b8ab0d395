#include "platform/timer_resolution.h"

namespace platform {

// nanosleep is not rounded to a scheduler tick: nothing to ask for.
void beginFineTimerResolution() {}
void endFineTimerResolution() {}

}  // namespace platform
