#include "platform/paths.h"

namespace platform {

std::string settingsPath(SettingsFile file) {
    // The bare name makes the profile functions use the Windows directory.
    return file == SettingsFile::RadioIni ? "radio.ini" : "C:\\radio.cfg";
}

std::string runtimeDirectory() { return ""; }

}  // namespace platform
