#pragma once
// What the simulator-link tests share: a clean slate of every global of the link, a manual
// clock for the client's sleeps, a runtime folder of their own for the transport's sockets, and
// the real module stand-in serving on a thread of the test process.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "controller/simulator_steps.h"
#include "module_host.h"
#include "panels/cells.h"
#include "platform/sim_transport.h"
#include "platform/testing/manual_clock.h"
#include "sim/Msflightsim_interface.h"
#include "sim/sim_connection.h"
#include "sim/sim_reads.h"
#include "sim/sim_writes.h"
#include "sim_module.h"

namespace simtest {

namespace fs = std::filesystem;
using tolvane::simmodule::ModuleHost;
using tolvane::simmodule::ModuleOptions;
using tolvane::simmodule::SimModule;

inline void setEnvironment(const char* name, const std::string& value) {
#ifdef _WIN32
    _putenv_s(name, value.c_str());
#else
    setenv(name, value.c_str(), 1);
#endif
}

// The module stand-in, serving while this object lives.
class InProcessModule {
public:
    explicit InProcessModule(ModuleOptions options = {}) : module(std::move(options)), host(module) {
        std::string error;
        started = host.start(error);
        EXPECT_TRUE(started) << error;
    }
    ~InProcessModule() { stop(); }
    void stop() {
        if (!started) return;
        host.stop();
        host.join();
        started = false;
    }
    SimModule module;
    ModuleHost host;
    bool started = false;
};

// One request record as found in a block.
struct Record {
    std::uint32_t id, offset, size, tag;
};

inline std::uint32_t u32At(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The records of a well-formed block up to its terminator.
inline std::vector<Record> recordsOf(const std::uint8_t* block, std::size_t size) {
    std::vector<Record> out;
    std::size_t at = 0;
    while (at + 4 <= size) {
        const std::uint32_t id = u32At(block + at);
        if (id != 1 && id != 2) break;
        const std::uint32_t header = id == 1 ? 16 : 12;
        const std::uint32_t n = u32At(block + at + 8);
        out.push_back({id, u32At(block + at + 4), n, id == 1 ? u32At(block + at + 12) : 0});
        at += header + n;
    }
    return out;
}

// Every block the module handles, as its records (the module's tamper hook, used as a spy).
class BlockSpy {
public:
    explicit BlockSpy(SimModule& m) {
        m.tamper = [this](std::uint8_t* block, std::size_t size) { blocks.push_back(recordsOf(block, size)); };
    }
    std::vector<std::vector<Record>> blocks;

    // Offsets of one kind of record over all blocks seen since the last clear.
    std::vector<std::uint32_t> offsets(std::uint32_t id) const {
        std::vector<std::uint32_t> out;
        for (const auto& b : blocks)
            for (const Record& r : b)
                if (r.id == id) out.push_back(r.offset);
        return out;
    }
};

// Resets every global of the link and gives the transport a runtime folder of its own.
class SimLinkTest : public ::testing::Test {
protected:
    SimLinkTest() {
        static std::atomic<int> counter{0};
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count() % 1000000;
        runtime = fs::temp_directory_path() / ("tsim-" + std::to_string(stamp) + "-" + std::to_string(counter++));
        fs::create_directories(runtime);
        setEnvironment("XDG_RUNTIME_DIR", runtime.string());
        resetAll();
    }
    ~SimLinkTest() override {
        resetAll();
        std::error_code ignored;
        fs::remove_all(runtime, ignored);
    }
    static void resetAll() {
        tolvane::resetIpcClientForTests();
        tolvane::resetSimConnectionForTests();
        tolvane::resetSimWritesForTests();
        tolvane::resetSimReadsForTests();
        tolvane::resetSimulatorStepsForTests();
        tolvane::resetAllCells();
        platform::setSimSendTimeoutOverride(0);
    }

    // Opens the client link against the running module; fails the test otherwise.
    static void openClient() {
        int result = -1;
        ASSERT_TRUE(tolvane::ipcOpen(0, result)) << "result " << result;
    }
    // The connection as the program makes it: 41 calls of ensureSimConnection.
    static void connect() {
        for (int i = 0; i < 41; ++i) tolvane::ensureSimConnection();
        ASSERT_EQ(tolvane::simConnected, 1);
    }

    platform::ManualClock clock;
    fs::path runtime;
};

}  // namespace simtest
