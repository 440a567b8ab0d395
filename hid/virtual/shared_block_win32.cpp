#include <windows.h>

#include <cstdio>

#include "shared_block.h"

namespace tolvane::vhid {

namespace {
std::string failure(const char* operation) {
    const DWORD code = GetLastError();
    char text[256] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                   sizeof text, nullptr);
    for (char* p = text; *p; ++p)
        if (*p == '\r' || *p == '\n') *p = ' ';
    char line[400];
    std::snprintf(line, sizeof line, "%s: (0x%08lX) %s", operation, static_cast<unsigned long>(code), text);
    return line;
}

std::string objectName(const std::string& name) {
    // Backslashes would name another kernel namespace.
    std::string n = "Local\\" + name;
    for (std::size_t i = 6; i < n.size(); ++i)
        if (n[i] == '\\') n[i] = '_';
    return n;
}
}  // namespace

bool openSharedBlock(const std::string& name, std::size_t size, SharedBlock& block, std::string& error) {
    const std::string path = objectName(name);
    HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                        static_cast<DWORD>(size), path.c_str());
    if (!mapping) {
        error = failure("CreateFileMappingA");
        return false;
    }
    const bool created = GetLastError() != ERROR_ALREADY_EXISTS;
    void* address = MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, size);
    if (!address) {
        error = failure("MapViewOfFile");
        CloseHandle(mapping);
        return false;
    }
    block.address = address;
    block.size = size;
    block.created = created;
    block.handle = mapping;
    return true;
}

void closeSharedBlock(SharedBlock& block) {
    if (block.address) UnmapViewOfFile(block.address);
    if (block.handle) CloseHandle(static_cast<HANDLE>(block.handle));
    block = SharedBlock{};
}

void removeSharedBlock(const std::string&) {}

}  // namespace tolvane::vhid
