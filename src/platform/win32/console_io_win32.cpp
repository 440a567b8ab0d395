/*
 * Passes the first console control event to the stored handler and ends the process at once on a
 * second, even if the first is still being handled.
 */
#include <windows.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>

#include "platform/console_io.h"

namespace platform {

namespace {
std::function<void()> stopHandler;
LONG stops = 0;

BOOL WINAPI consoleControl(DWORD) {
    if (InterlockedIncrement(&stops) > 1) std::_Exit(0);
    if (stopHandler) stopHandler();
    return TRUE;
}
}  // namespace

bool standardInputIsTerminal() { return _isatty(_fileno(stdin)) != 0; }

void installStopHandler(std::function<void()> onStop) {
    // Stored before registration, because Windows calls consoleControl on a separate thread.
    stopHandler = std::move(onStop);
    SetConsoleCtrlHandler(consoleControl, TRUE);
}

}  // namespace platform
