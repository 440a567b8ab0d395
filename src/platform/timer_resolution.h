#pragma once
// The resolution of the system timer behind sleepMs. Windows rounds every Sleep up to its timer
// tick (often 15.6 ms), which turns a 25 ms pass into about 31 ms; the I/O thread asks for 1 ms
// while it runs. Where sleeps are already fine-grained (POSIX) both calls do nothing.

namespace platform {

// Asks for a 1 ms timer for the life of the caller; every call must be paired with
// endFineTimerResolution. A refusal leaves the system's resolution as it was.
void beginFineTimerResolution();
void endFineTimerResolution();

}  // namespace platform
