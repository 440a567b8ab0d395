#include <windows.h>
#include <mmsystem.h>

#include "platform/sound.h"

namespace platform {

bool fileExists(const std::string& path) {
    const DWORD a = GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// Asynchronous, and without the system's default sound when the file cannot be played.
void playWave(const std::string& path) { PlaySoundA(path.c_str(), nullptr, SND_FILENAME | SND_ASYNC | SND_NODEFAULT); }

void stopSound() { PlaySoundA(nullptr, nullptr, 0); }

}  // namespace platform
