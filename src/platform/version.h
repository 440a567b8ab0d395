#pragma once
// The program's product name and version: on Windows from the program file's version
// resource, elsewhere the values the build was configured with.
#include <string>

namespace platform {

// False when the program carries no version information; product and version are then empty.
bool readVersionStrings(std::string& product, std::string& version);

}  // namespace platform
