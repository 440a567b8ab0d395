// Sound cues through SDL2 audio: the wave is loaded and queued on one device and played by
// SDL's own audio thread, so starting a cue never waits for the sound. Like the one media
// player of the window, a new cue replaces the one still playing.
#include <SDL.h>
#include <sys/stat.h>

#include <cstring>
#include <mutex>

#include "platform/sound.h"

namespace platform {

namespace {

class WavePlayer {
public:
    ~WavePlayer() {
        std::lock_guard<std::mutex> hold(lock);
        closeDevice();
        if (initialised) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    void play(const std::string& path) {
        std::lock_guard<std::mutex> hold(lock);
        if (!initialise()) return;
        SDL_AudioSpec spec{};
        Uint8* samples = nullptr;
        Uint32 length = 0;
        if (!SDL_LoadWAV(path.c_str(), &spec, &samples, &length)) return;
        // The device takes the file's own format; SDL converts for the hardware if needed.
        if (device == 0 || !sameFormat(spec, deviceSpec)) {
            closeDevice();
            device = SDL_OpenAudioDevice(nullptr, 0, &spec, nullptr, 0);
            if (device != 0) deviceSpec = spec;
        }
        if (device != 0) {
            SDL_ClearQueuedAudio(device);
            if (SDL_QueueAudio(device, samples, length) == 0) SDL_PauseAudioDevice(device, 0);
        }
        SDL_FreeWAV(samples);
    }

    void stop() {
        std::lock_guard<std::mutex> hold(lock);
        if (device == 0) return;
        SDL_ClearQueuedAudio(device);
        SDL_PauseAudioDevice(device, 1);
    }

private:
    bool initialise() {
        if (!initialised && !failed) {
            // No audio device (a server, a test machine) means silent cues, not an error.
            initialised = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
            failed = !initialised;
        }
        return initialised;
    }

    void closeDevice() {
        if (device != 0) SDL_CloseAudioDevice(device);
        device = 0;
    }

    static bool sameFormat(const SDL_AudioSpec& a, const SDL_AudioSpec& b) {
        return a.freq == b.freq && a.format == b.format && a.channels == b.channels;
    }

    std::mutex lock;
    bool initialised = false;
    bool failed = false;
    SDL_AudioDeviceID device = 0;
    SDL_AudioSpec deviceSpec{};
};

WavePlayer& player() {
    static WavePlayer instance;
    return instance;
}

}  // namespace

bool fileExists(const std::string& path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void playWave(const std::string& path) { player().play(path); }

void stopSound() { player().stop(); }

}  // namespace platform
