#pragma once
// The simulator transport: the few system calls the IPC client needs to reach the module inside
// the simulator. Win32: the real window, atom and file-mapping calls. POSIX: a Unix stream socket
// per window class in the runtime directory stands for the window, a message carries the names
// behind its message id and atom, the block is a POSIX shared-memory object created exclusively,
// and the reply is one 32-bit value.
//
// POSIX message frame (client to window socket, all integers little-endian u32):
//   message-name length, message-name bytes, atom-name length, atom-name bytes, lParam
// answered by one u32 reply value. A connection that sends nothing is a presence probe.
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// A simulator window; 0 means none.
using SimWindow = std::uintptr_t;
// A named shared block; nullptr means none.
using SimMapping = void*;

// What simLastError() reports for a block that already existed (ERROR_ALREADY_EXISTS).
constexpr std::uint32_t SimErrorAlreadyExists = 183;

// FindWindowExA(nullptr, nullptr, className, nullptr).
SimWindow findSimWindow(const char* className);
// RegisterWindowMessageA; 0 on failure.
std::uint32_t registerSimMessage(const char* name);
std::uint32_t currentProcessId();
// GlobalAddAtomA / GlobalDeleteAtom; 0 on failure.
std::uint16_t addGlobalAtom(const char* name);
void deleteGlobalAtom(std::uint16_t atom);
// A read-write block of size bytes named name, on the paging file. Returns nullptr on failure.
// When a block of that name existed already, simLastError() is SimErrorAlreadyExists afterwards
// (Win32 then returns a handle to the old block, POSIX none).
SimMapping createSharedBlock(const char* name, std::uint32_t size);
void* mapSharedBlock(SimMapping mapping);
void unmapSharedBlock(void* view);
void closeSharedBlock(SimMapping mapping);
// SendMessageTimeoutA with SMTO_BLOCK. False on failure; simLastError() is then 0 for a
// time-out and the system's error otherwise.
bool sendSimMessage(SimWindow window, std::uint32_t message, std::uintptr_t wParam,
                    std::intptr_t lParam, std::uint32_t timeoutMs, std::uint32_t& reply);
// The error of the latest failed call above on this thread (GetLastError).
std::uint32_t simLastError();

// Tests only: every send waits at most ms instead of what the caller asked (0 restores that).
void setSimSendTimeoutOverride(std::uint32_t ms);

// POSIX: the socket that stands for a window of this class; empty on Win32.
std::string simWindowSocketPath(const std::string& className);

}  // namespace platform
