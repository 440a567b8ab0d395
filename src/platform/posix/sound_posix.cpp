#include <sys/stat.h>

#include "platform/sound.h"

namespace platform {

bool fileExists(const std::string& path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void playWave(const std::string&) {}
void stopSound() {}

}  // namespace platform
