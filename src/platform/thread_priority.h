#pragma once

namespace platform {

// The highest priority the platform gives an ordinary process's thread; a refusal (no
// privilege on Linux) leaves the thread as it was.
void raiseCurrentThreadToTimeCritical();

}  // namespace platform
