/*
 * Goes through the Windows profile functions for settings entries, and probes a file by opening it
 * for reading and closing it again.
 */
#include <windows.h>

#include <vector>

#include "platform/profile.h"

namespace platform {

std::string getProfileString(const std::string& path, const char* section, const char* key,
                             const char* defaultValue, std::size_t bufferSize) {
    if (bufferSize == 0) return "";
    std::vector<char> buffer(bufferSize, '\0');
    const DWORD n = GetPrivateProfileStringA(section, key, defaultValue ? defaultValue : "", buffer.data(),
                                             static_cast<DWORD>(bufferSize), path.c_str());
    // n leaves out the terminating zero, so a bufferSize of 8 returns at most 7 characters of a
    // longer value.
    return std::string(buffer.data(), n < bufferSize ? n : bufferSize - 1);
}

bool writeProfileString(const std::string& path, const char* section, const char* key, const char* value) {
    // A null value deletes the key, and a null key deletes the whole section.
    return WritePrivateProfileStringA(section, key, value, path.c_str()) != FALSE;
}

bool canOpenForReading(const std::string& path) {
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
}

}  // namespace platform
