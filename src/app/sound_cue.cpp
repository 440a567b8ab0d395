/*
 * Checks for the file on the calling thread, then passes on a lambda holding its own copy of the
 * name.
 */
#include "app/sound_cue.h"

#include "platform/application.h"
#include "platform/sound.h"

namespace tolvane {

void playSoundCue(const std::string& name) {
    const std::string file = name + ".wav";
    if (!platform::fileExists(file)) return;
    platform::onWindowThread([file] { platform::playWave(file); });
}

}  // namespace tolvane
