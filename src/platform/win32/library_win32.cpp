/*
 * Wraps library loading and environment lookup, where an unset variable and an empty one both read
 * as an empty string.
 */
#include <windows.h>

#include <vector>

#include "platform/library.h"

namespace platform {

LibraryHandle loadLibrary(const std::string& name) { return reinterpret_cast<LibraryHandle>(LoadLibraryA(name.c_str())); }

void* findSymbol(LibraryHandle library, const char* name) {
    if (!library) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

std::string environmentValue(const char* name) {
    const DWORD n = GetEnvironmentVariableA(name, nullptr, 0);
    if (n == 0) return "";
    // The sizing call counts the terminating zero, the second does not, so a value that grew
    // between the two calls fails got < n.
    std::vector<char> buffer(n);
    const DWORD got = GetEnvironmentVariableA(name, buffer.data(), n);
    return got > 0 && got < n ? std::string(buffer.data(), got) : std::string();
}

std::string hidLibraryName() {
    std::string chosen = environmentValue("TOLVANE_HID_LIBRARY");
    return chosen.empty() ? "mcHID.dll" : chosen;
}

}  // namespace platform
