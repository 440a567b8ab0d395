#pragma once
// Shared libraries loaded by name at run time (LoadLibraryA / dlopen) and the environment.
#include <string>

namespace platform {

using LibraryHandle = void*;

// nullptr when the library cannot be loaded.
LibraryHandle loadLibrary(const std::string& name);
void* findSymbol(LibraryHandle library, const char* name);

// The value of an environment variable, empty when unset.
std::string environmentValue(const char* name);

// The HID access library to load: TOLVANE_HID_LIBRARY when set, else mcHID.dll / libmcHID.so.
std::string hidLibraryName();

}  // namespace platform
