#pragma once
// Wave files played without waiting. Win32: PlaySoundA (async); Linux: SDL2 audio.
#include <string>

namespace platform {

bool fileExists(const std::string& path);
// Starts playing and returns at once; a file that cannot be played is silently skipped.
void playWave(const std::string& path);
void stopSound();

}  // namespace platform
