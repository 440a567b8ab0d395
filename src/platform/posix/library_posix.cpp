/*
 * Wraps run-time library loading and environment lookup, reporting failure as nullptr or an empty
 * string.
 */
#include <dlfcn.h>

#include <cstdlib>

#include "platform/library.h"

namespace platform {

// RTLD_NOW makes unresolved functions fail here and not at their first call.
LibraryHandle loadLibrary(const std::string& name) { return dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL); }

void* findSymbol(LibraryHandle library, const char* name) { return library ? dlsym(library, name) : nullptr; }

std::string environmentValue(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

std::string hidLibraryName() {
    std::string chosen = environmentValue("TOLVANE_HID_LIBRARY");
    // A variable set to nothing counts as unset.
    return chosen.empty() ? "libmcHID.so" : chosen;
}

}  // namespace platform
