#pragma once
// Shared by the benchmarks: the program's state as at start, settings in a folder of the run's
// own, and the controller cycle brought to its steady state on a manual clock.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "app/enable_flags.h"
#include "controller/Uboard.h"
#include "controller/Udevice.h"
#include "controller/Uiothread.h"
#include "controller/reports.h"
#include "controller/simulator_steps.h"
#include "panels/cells.h"
#include "panels/panel_reset.h"
#include "platform/testing/manual_clock.h"
#include "sim/Msflightsim_interface.h"
#include "sim/sim_connection.h"
#include "sim/sim_reads.h"
#include "sim/sim_writes.h"

namespace benchsupport {

inline void useOwnSettingsFolder() {
    static std::string root;
    if (!root.empty()) return;
    char base[] = "/tmp/tolvane-bench.XXXXXX";
    if (!mkdtemp(base)) std::abort();
    root = base;
    setenv("XDG_CONFIG_HOME", base, 1);
    setenv("XDG_RUNTIME_DIR", base, 1);
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    });
}

inline void resetProgram() {
    using namespace tolvane;
    useOwnSettingsFolder();
    resetReports();
    resetAllCells();
    resetComNavPanels();
    resetDmePanel();
    resetAdfPanel();
    resetPanelCycle();
    resetGaugesPanel();
    resetTransponderPanel();
    resetAudioPanel();
    resetAutopilotPanel();
    setAutopilotCueHook([](const std::string&) {});
    resetSimulatorStepsForTests();
    resetSimConnectionForTests();
    resetIpcClientForTests();
    resetSimWritesForTests();
    resetSimReadsForTests();
    for (int tag = 0; tag < 8; ++tag) setPanelEnabled(tag, true);
}

// One pass of the I/O thread's loop: MainLoop, then the rest of the period asleep.
inline void pass(platform::ManualClock& clock, std::int32_t periodMs = 25) {
    const platform::Tick t0 = clock.now();
    tolvane::BoardDM.MainLoop();
    clock.sleep(static_cast<std::uint32_t>(
        tolvane::TIOThread::sleepAfterPass(periodMs, platform::tickDiff(clock.now(), t0))));
}

}  // namespace benchsupport
