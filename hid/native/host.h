#pragma once
// How notifications and texts leave the library on this platform.
#include <string>

#include "device_list.h"

namespace tolvane::hid {

// The post function for the host given to Connect: an HWND on Windows, an McHidHost on Linux.
// A null host gets nothing.
HostPost makeHostPost(void* host);

// One line for the user; the library has no window of its own, so it goes to stderr.
void writeDiagnostic(const std::string& line);

// Ends the watcher and the readers (Disconnect); the POSIX side calls it when the library is
// unloaded, since the program itself never disconnects.
void disconnectAll();

}  // namespace tolvane::hid
