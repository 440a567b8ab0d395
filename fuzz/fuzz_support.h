#pragma once
// Shared by the fuzz targets: settings files in a folder of the run's own on a memory file
// system, and every piece of process-wide state back to program start between inputs.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "app/enable_flags.h"
#include "app/settings.h"
#include "controller/reports.h"
#include "panels/cells.h"
#include "panels/panel_reset.h"

namespace fuzzsupport {

// radio.ini and radio.cfg of this run; XDG_CONFIG_HOME points at its parent.
inline std::string settingsFolder;

inline void useOwnSettingsFolder() {
    if (!settingsFolder.empty()) return;
    char base[] = "/dev/shm/tolvane-fuzz.XXXXXX";
    const char* made = mkdtemp(base);
    if (!made) std::abort();
    static std::string root;
    root = made;
    setenv("XDG_CONFIG_HOME", root.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", root.c_str(), 1);
    settingsFolder = root + "/tolvane";
    if (mkdir(settingsFolder.c_str(), 0700) != 0) std::abort();
    // libFuzzer ends a run through exit(); the folder goes with it.
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    });
}

inline std::string iniFile() { return settingsFolder + "/radio.ini"; }
inline std::string cfgFile() { return settingsFolder + "/radio.cfg"; }

inline void writeFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
}

inline void resetPanels() {
    tolvane::resetReports();
    tolvane::resetAllCells();
    tolvane::resetComNavPanels();
    tolvane::resetDmePanel();
    tolvane::resetAdfPanel();
    tolvane::resetPanelCycle();
    tolvane::resetGaugesPanel();
    tolvane::resetTransponderPanel();
    tolvane::resetAudioPanel();
    tolvane::resetAutopilotPanel();
    // Sound cues would start audio; the fuzzer only needs to know that one was asked for.
    tolvane::setAutopilotCueHook([](const std::string&) {});
    const std::int32_t start[6] = {631, 490, 385, 296, 184, 104};
    std::memcpy(tolvane::micCalibration, start, sizeof start);
}

// Takes bytes from the front of the input; zeros once it is used up.
struct Input {
    const std::uint8_t* data;
    std::size_t size;

    std::uint8_t byte() {
        if (!size) return 0;
        --size;
        return *data++;
    }
    void take(void* out, std::size_t n) {
        const std::size_t k = n < size ? n : size;
        std::memcpy(out, data, k);
        std::memset(static_cast<std::uint8_t*>(out) + k, 0, n - k);
        data += k;
        size -= k;
    }
};

}  // namespace fuzzsupport
