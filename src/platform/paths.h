#pragma once
// Where the program keeps its files. Linux: settings in $XDG_CONFIG_HOME/tolvane (default
// ~/.config/tolvane), lock file and sockets in $XDG_RUNTIME_DIR (default /tmp).
#include <string>

namespace platform {

enum class SettingsFile { RadioIni, RadioCfg };

// Win32: "radio.ini" (bare name: the Windows directory) and "C:\radio.cfg".
std::string settingsPath(SettingsFile file);

// The folder for lock files and transport sockets; empty on Win32 (not used there).
std::string runtimeDirectory();

}  // namespace platform
