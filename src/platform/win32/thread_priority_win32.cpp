/*
 * Moves the calling thread to its priority class's top level.
 */
#include <windows.h>

#include "platform/thread_priority.h"

namespace platform {

void raiseCurrentThreadToTimeCritical() { SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL); }

}  // namespace platform
