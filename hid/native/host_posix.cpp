#include <cstdio>

#include "host.h"

namespace tolvane::hid {

HostPost makeHostPost(void* host) {
    auto* target = static_cast<McHidHost*>(host);
    if (!target || !target->post) return [](std::uint32_t, McHidHandle) {};
    const McHidHost copy = *target;
    return [copy](std::uint32_t code, McHidHandle handle) {
        copy.post(copy.context, MCHID_EVENT_MESSAGE, code, static_cast<std::intptr_t>(handle));
    };
}

void writeDiagnostic(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

namespace {
// Threads still posting while the process tears the host down would crash it at exit; stop
// them when the library goes (exit or dlclose), before the host's own objects are destroyed.
// Windows has ended every other thread before a DLL is told to detach, so it needs no such step.
struct StopAtUnload {
    ~StopAtUnload() { disconnectAll(); }
} stopAtUnload;
}  // namespace

}  // namespace tolvane::hid
