/*
 * Calls the host's own post callback with its context; a null host or callback drops the
 * notification.
 */
#include "host_post.h"

#include "mchid.h"

namespace tolvane::vhid {

void postToHost(void* host, std::uint32_t code, std::uint32_t handle) {
    auto* h = static_cast<McHidHost*>(host);
    if (h && h->post) h->post(h->context, MCHID_EVENT_MESSAGE, code, static_cast<std::intptr_t>(handle));
}

}  // namespace tolvane::vhid
