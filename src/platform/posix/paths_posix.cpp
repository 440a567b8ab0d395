/*
 * Derives file locations from the environment, with fixed fallbacks for unset or empty variables;
 * asking for a settings path also creates its folder.
 */
#include <sys/stat.h>

#include "platform/library.h"
#include "platform/paths.h"

namespace platform {

namespace {
std::string configDirectory() {
    std::string base = environmentValue("XDG_CONFIG_HOME");
    if (base.empty()) {
        std::string home = environmentValue("HOME");
        base = (home.empty() ? std::string("/tmp") : home) + "/.config";
    }
    // mkdir makes one level at a time, so the base comes first; an existing folder just makes the
    // call fail, which is ignored.
    mkdir(base.c_str(), 0700);
    std::string dir = base + "/tolvane";
    mkdir(dir.c_str(), 0700);
    return dir;
}
}  // namespace

std::string settingsPath(SettingsFile file) {
    return configDirectory() + (file == SettingsFile::RadioIni ? "/radio.ini" : "/radio.cfg");
}

std::string runtimeDirectory() {
    std::string dir = environmentValue("XDG_RUNTIME_DIR");
    return dir.empty() ? "/tmp" : dir;
}

}  // namespace platform
