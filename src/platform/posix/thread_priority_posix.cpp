#include <pthread.h>
#include <sched.h>

#include "platform/thread_priority.h"

namespace platform {

void raiseCurrentThreadToTimeCritical() {
    // Real-time scheduling needs privileges most users lack; try, and keep the default if refused.
    sched_param p{};
    p.sched_priority = sched_get_priority_min(SCHED_FIFO);
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &p);
}

}  // namespace platform
