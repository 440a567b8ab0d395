#pragma once
#include <string>

namespace tolvane {

// Plays name + ".wav" from the working directory without waiting; a missing file does nothing.
// Safe on the I/O thread: the sound is started on the window thread.
void playSoundCue(const std::string& name);

}  // namespace tolvane
