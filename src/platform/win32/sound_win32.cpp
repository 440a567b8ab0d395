#include <windows.h>

#include "platform/sound.h"

namespace platform {

bool fileExists(const std::string& path) {
    const DWORD a = GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

void playWave(const std::string&) {}
void stopSound() {}

}  // namespace platform
