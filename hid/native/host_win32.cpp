/*
 * Queues notifications to the host window with PostMessageA, which returns without waiting for the
 * window's thread, and writes diagnostic lines to both stderr and the debugger output.
 */
#include <windows.h>

#include <cstdio>

#include "host.h"

namespace tolvane::hid {

HostPost makeHostPost(void* host) {
    HWND window = static_cast<HWND>(host);
    if (!window) return [](std::uint32_t, McHidHandle) {};
    return [window](std::uint32_t code, McHidHandle handle) {
        PostMessageA(window, MCHID_EVENT_MESSAGE, static_cast<WPARAM>(code), static_cast<LPARAM>(handle));
    };
}

void writeDiagnostic(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    OutputDebugStringA((line + "\n").c_str());
}

}  // namespace tolvane::hid
