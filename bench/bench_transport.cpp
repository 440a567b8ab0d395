// The simulator transport's round trip with a real stand-in (tolvane-sim serve, started by
// bench/run in the same XDG_RUNTIME_DIR): one small read, and one whole exchange of the program.
#include <benchmark/benchmark.h>

#include "platform/testing/manual_clock.h"
#include "sim/Msflightsim_interface.h"
#include "sim/sim_connection.h"
#include "sim/sim_reads.h"
#include "sim/sim_writes.h"

namespace {

bool open() {
    tolvane::resetSimConnectionForTests();
    tolvane::resetIpcClientForTests();
    tolvane::resetSimWritesForTests();
    int result = 0;
    return tolvane::openSimLink(result);
}

void BM_RoundTripOneRead(benchmark::State& state) {
    if (!open()) {
        state.SkipWithError("no stand-in (run tolvane-sim serve in this XDG_RUNTIME_DIR)");
        return;
    }
    std::uint32_t version = 0;
    int result = 0;
    for (auto _ : state) {
        tolvane::ipcRead(0x3304, 4, &version, result);
        if (!tolvane::ipcProcess(result)) {
            state.SkipWithError("the exchange failed");
            break;
        }
    }
    tolvane::closeSimLink();
}
BENCHMARK(BM_RoundTripOneRead)->UseRealTime();

void BM_RoundTripRunExchange(benchmark::State& state) {
    if (!open()) {
        state.SkipWithError("no stand-in (run tolvane-sim serve in this XDG_RUNTIME_DIR)");
        return;
    }
    int result = 0;
    for (auto _ : state)
        if (!tolvane::runExchange(result)) {
            state.SkipWithError("the exchange failed");
            break;
        }
    tolvane::closeSimLink();
}
BENCHMARK(BM_RoundTripRunExchange)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // The open sleeps 100 ms after its version read; a manual clock skips that wait.
    platform::ManualClock clock(5000);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
