/*
 * Queues the notification without waiting; a null window would mean the calling thread's own
 * queue.
 */
#include <windows.h>

#include "host_post.h"
#include "mchid.h"

namespace tolvane::vhid {

void postToHost(void* host, std::uint32_t code, std::uint32_t handle) {
    if (host) PostMessageA(static_cast<HWND>(host), MCHID_EVENT_MESSAGE, code, static_cast<LPARAM>(handle));
}

}  // namespace tolvane::vhid
