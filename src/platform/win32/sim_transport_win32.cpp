/*
 * Gives access to a simulator window, a named shared block and the message that links them.
 * Several calls store their Windows error in a per-thread variable, to be read with simLastError
 * on the same thread before a later call replaces it. Except in createSharedBlock, success leaves
 * the old value standing, so the error tells something only right after a failure.
 */
#include <windows.h>

#include <atomic>

#include "platform/sim_transport.h"

namespace platform {

namespace {
thread_local std::uint32_t lastError = 0;
std::atomic<std::uint32_t> timeoutOverride{0};
}  // namespace

SimWindow findSimWindow(const char* className) {
    // The null parent searches the top-level windows, and the null title matches whatever the
    // window is called.
    return reinterpret_cast<SimWindow>(FindWindowExA(nullptr, nullptr, className, nullptr));
}

std::uint32_t registerSimMessage(const char* name) {
    const UINT id = RegisterWindowMessageA(name);
    if (id == 0) lastError = GetLastError();
    return id;
}

std::uint32_t currentProcessId() { return GetCurrentProcessId(); }

std::uint16_t addGlobalAtom(const char* name) {
    const ATOM atom = GlobalAddAtomA(name);
    if (atom == 0) lastError = GetLastError();
    return atom;
}

void deleteGlobalAtom(std::uint16_t atom) { GlobalDeleteAtom(atom); }

SimMapping createSharedBlock(const char* name, std::uint32_t size) {
    HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size, name);
    // Read at once: ERROR_ALREADY_EXISTS comes with a valid handle to the old block.
    lastError = GetLastError();
    return mapping;
}

void* mapSharedBlock(SimMapping mapping) {
    // A length of zero maps the block from its start to its end.
    void* view = MapViewOfFile(static_cast<HANDLE>(mapping), FILE_MAP_WRITE, 0, 0, 0);
    if (!view) lastError = GetLastError();
    return view;
}

void unmapSharedBlock(void* view) { UnmapViewOfFile(view); }

void closeSharedBlock(SimMapping mapping) {
    if (mapping) CloseHandle(static_cast<HANDLE>(mapping));
}

bool sendSimMessage(SimWindow window, std::uint32_t message, std::uintptr_t wParam,
                    std::intptr_t lParam, std::uint32_t timeoutMs, std::uint32_t& reply) {
    // A nonzero override applies to sends from every thread: with 50 set, a 2000 ms request waits
    // 50 ms.
    const std::uint32_t shortened = timeoutOverride.load();
    DWORD_PTR result = 0;
    // Cleared so that a failure which sets no error reads as 0, not as a leftover.
    SetLastError(0);
    const LRESULT ok = SendMessageTimeoutA(reinterpret_cast<HWND>(window), message, wParam, lParam,
                                           SMTO_BLOCK, shortened ? shortened : timeoutMs, &result);
    if (ok == 0) {
        const DWORD error = GetLastError();
        // Newer systems report a time-out as ERROR_TIMEOUT, older ones as 0; callers see 0.
        lastError = error == ERROR_TIMEOUT ? 0 : error;
        return false;
    }
    // reply is written only on success; after a failure the caller's value is unchanged.
    reply = static_cast<std::uint32_t>(result);
    return true;
}

std::uint32_t simLastError() { return lastError; }

void setSimSendTimeoutOverride(std::uint32_t ms) { timeoutOverride = ms; }

std::string simWindowSocketPath(const std::string&) { return ""; }

}  // namespace platform
