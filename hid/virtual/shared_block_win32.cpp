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

std::string safeName(const std::string& name) {
    std::string n = name;
    for (char& c : n)
        if (std::string("\\/:*?\"<>|").find(c) != std::string::npos) c = '_';
    return n;
}

// The block is backed by a file in the temporary folder rather than the paging file, so that
// it outlives the tool's process as a POSIX shared-memory object does: "tolvane-panel detach"
// before the program starts must still hold when it starts.
std::string backingPath(const std::string& name) {
    char folder[MAX_PATH + 1] = "";
    const DWORD length = GetTempPathA(sizeof folder, folder);
    std::string path = (length > 0 && length < sizeof folder) ? folder : ".\\";
    return path + "tolvane-vc-" + safeName(name) + ".block";
}
}  // namespace

bool openSharedBlock(const std::string& name, std::size_t size, SharedBlock& block, std::string& error,
                     bool existingOnly) {
    const std::string path = backingPath(name);
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              existingOnly ? OPEN_EXISTING : OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE && existingOnly && GetLastError() == ERROR_FILE_NOT_FOUND) {
        error.clear();
        return false;
    }
    if (file == INVALID_HANDLE_VALUE) {
        error = failure(("CreateFileA " + path).c_str());
        return false;
    }
    // Exactly one opener sees the file made by its own call.
    const bool created = !existingOnly && GetLastError() != ERROR_ALREADY_EXISTS;
    LARGE_INTEGER existing{};
    if (!created && GetFileSizeEx(file, &existing) && existing.QuadPart != 0 &&
        static_cast<ULONGLONG>(existing.QuadPart) != size) {
        error = "shared block " + path + ": size " + std::to_string(existing.QuadPart) + ", want " +
                std::to_string(size) + " (left by another version? remove the file)";
        CloseHandle(file);
        return false;
    }
    // Sizing the mapping grows a new file to the block's size, zero-filled.
    const std::string mappingName = "Local\\tolvane-vc-" + safeName(name);
    HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READWRITE, 0, static_cast<DWORD>(size),
                                        mappingName.c_str());
    if (!mapping) {
        error = failure("CreateFileMappingA");
        CloseHandle(file);
        return false;
    }
    CloseHandle(file);  // the mapping keeps the file open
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

void removeSharedBlock(const std::string& name) { DeleteFileA(backingPath(name).c_str()); }

}  // namespace tolvane::vhid
