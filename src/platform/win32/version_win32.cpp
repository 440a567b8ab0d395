/*
 * Reads the product name and version from the running program's own version resource, using the
 * string table that the resource's translation entry names.
 */
#include <windows.h>

#include <cstdio>
#include <vector>

#include "platform/version.h"

namespace platform {

namespace {
std::string queryString(std::vector<char>& block, const std::string& name) {
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(block.data(), name.c_str(), &value, &length) || !value || length == 0) return "";
    // The length counts the terminating zero; do not trust the resource to carry one.
    const char* text = static_cast<const char*>(value);
    std::size_t n = 0;
    while (n < length && text[n] != '\0') ++n;
    return std::string(text, n);
}
}  // namespace

bool readVersionStrings(std::string& product, std::string& version) {
    product.clear();
    version.clear();
    char file[MAX_PATH + 1] = {};
    const DWORD n = GetModuleFileNameA(nullptr, file, MAX_PATH);
    // A result of MAX_PATH means that the path was cut and would not name this program's file.
    if (n == 0 || n >= MAX_PATH) return false;

    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(file, &handle);
    if (size == 0) return false;
    std::vector<char> block(size);
    if (!GetFileVersionInfoA(file, 0, size, block.data())) return false;

    // The first (language, code page) pair names the string table.
    void* translation = nullptr;
    UINT length = 0;
    // One pair is two WORDs, so fewer than 4 bytes cannot be read as one.
    if (!VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &translation, &length) || !translation ||
        length < 2 * sizeof(WORD))
        return false;
    const WORD* pair = static_cast<const WORD*>(translation);
    char prefix[64];
    // Language 0x0409 with code page 0x04B0 gives the prefix \StringFileInfo\040904b0\.
    std::snprintf(prefix, sizeof prefix, "\\StringFileInfo\\%04x%04x\\", pair[0], pair[1]);

    product = queryString(block, std::string(prefix) + "ProductName");
    version = queryString(block, std::string(prefix) + "ProductVersion");
    // A missing string does not fail the call; it just comes back empty.
    return true;
}

}  // namespace platform
