// Sound cues: a missing file changes nothing; an existing one is handed to the window thread
// and played (on Linux SDL's disk driver writes the samples to a file we can read back).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "app/sound_cue.h"
#include "platform/sound.h"
#include "platform/testing/recording_frontend.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;

// A mono 16-bit wave whose every sample is 0x1234, easy to find among silence.
std::string waveFile(int samples) {
    auto u32 = [](std::uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto u16 = [](std::uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    const std::uint32_t data = static_cast<std::uint32_t>(samples) * 2;
    std::string w = "RIFF" + u32(36 + data) + "WAVE";
    w += "fmt " + u32(16) + u16(1) + u16(1) + u32(8000) + u32(16000) + u16(2) + u16(16);
    w += "data" + u32(data);
    for (int i = 0; i < samples; ++i) w += u16(0x1234);
    return w;
}

// Runs the cue from its own folder, as the program runs in its working directory.
class SoundCue : public testing::Test {
protected:
    void SetUp() override {
        previous = fs::current_path();
        fs::current_path(folder.path());
    }
    void TearDown() override {
        platform::stopSound();
        fs::current_path(previous);
    }
    testfiles::TempFolder folder;
    fs::path previous;
};

TEST_F(SoundCue, MissingFileChangesNothing) {
    platform::RecordingFrontEnd window;
    std::thread io([] { tolvane::playSoundCue("nothing-here"); });
    io.join();
    // Nothing was handed to the window thread.
    bool ran = false;
    window.post([&ran] { ran = true; });
    window.processMessages();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(window.history.empty());
    EXPECT_FALSE(fs::exists(folder.path() / "nothing-here.wav"));
}

[[maybe_unused]] bool fileHoldsSamples(const fs::path& path) {
    const std::string text = testfiles::readFile(path);
    const char pattern[] = {0x34, 0x12, 0x34, 0x12, 0x34, 0x12, 0x34, 0x12};
    return text.find(std::string(pattern, sizeof pattern)) != std::string::npos;
}

TEST_F(SoundCue, ExistingFilePlaysThroughTheWindowThread) {
    [[maybe_unused]] const fs::path out = folder.path() / "audio.raw";
#ifndef _WIN32
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "1", 1);
#endif
    testfiles::writeFile(folder.path() / "Altitude.wav", waveFile(800));

    platform::RecordingFrontEnd window;
    // From the I/O thread the cue is only handed over; the sound starts on the window thread.
    std::thread io([] { tolvane::playSoundCue("Altitude"); });
    io.join();
    EXPECT_FALSE(fs::exists(out));
    window.processMessages();
#ifdef _WIN32
    // PlaySoundA gives no trace to check; starting and stopping must simply not hang or fail.
    platform::stopSound();
#else
    bool played = false;
    for (int i = 0; i < 200 && !played; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        played = fs::exists(out) && fileHoldsSamples(out);
    }
    EXPECT_TRUE(played);
#endif
}

}  // namespace
