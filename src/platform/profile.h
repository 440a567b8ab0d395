#pragma once
// INI files with the semantics of the Windows profile functions: section and key names match
// without regard to case, a missing file, section or key gives the default, a value is cut to
// bufferSize - 1 characters, and a write creates file, section and key as needed and leaves
// every other line untouched.
#include <cstddef>
#include <string>

namespace platform {

std::string getProfileString(const std::string& path, const char* section, const char* key,
                             const char* defaultValue, std::size_t bufferSize);

// Returns false when the file could not be written; the old file is then left as it was.
bool writeProfileString(const std::string& path, const char* section, const char* key,
                        const char* value);

// True when path names an existing file that can be opened for reading (CreateFileA with
// OPEN_EXISTING and shared read and write).
bool canOpenForReading(const std::string& path);

}  // namespace platform
