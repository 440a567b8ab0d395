// CPU cost of the program's work without any waiting: one MainLoop pass (panels, rendering,
// staging, the simulator exchange) on an in-process controller and simulator, and one exchange
// of the simulator link on its own.
#include <benchmark/benchmark.h>

#include "app/settings.h"
#include "bench_support.h"
#include "controller/fake_hid.h"
#include "panels/panels.h"
#include "platform/testing/recording_frontend.h"
#include "sim_double.h"

namespace {

constexpr int Com1FineCounter = 2;

// The controller plugged in, past its settling wait, and the simulator connected and past the
// hold that follows its first values.
struct SteadyCycle {
    platform::ManualClock clock{5000};
    platform::RecordingFrontEnd ui;

    SteadyCycle() {
        benchsupport::resetProgram();
        simdouble::reset();
        fakehid::reset();
        tolvane::DeviceDM.reset();
        tolvane::DeviceDM.bindLibrary(fakehid::library());
        tolvane::BoardDM.reset();
        tolvane::lastSeenReports = 0;
        std::memset(fakehid::state.report + 1, 0xFF, 14);  // every input released
        fakehid::plug(3, tolvane::controllerVendorId, 8);
        for (int i = 0; i < 2000; ++i) benchsupport::pass(clock);
        ui.history.clear();
    }
    ~SteadyCycle() {
        tolvane::resetSimConnectionForTests();
        tolvane::DeviceDM.reset();
    }
};

void mainLoop(benchmark::State& state, bool turnKnob) {
    SteadyCycle cycle;
    if (tolvane::simConnected != 1) state.SkipWithError("the simulator did not connect");
    const std::uint32_t before = simdouble::exchanges();
    std::int64_t passes = 0;
    for (auto _ : state) {
        if (turnKnob) ++fakehid::state.report[1 + 14 + Com1FineCounter];
        benchsupport::pass(cycle.clock);
        ++passes;
        if ((passes & 0xFFF) == 0) {
            state.PauseTiming();
            cycle.ui.history.clear();
            fakehid::state.written.clear();
            state.ResumeTiming();
        }
    }
    // Two passes in three run an exchange: the write phase's block (when anything is staged)
    // and the reads' block.
    state.counters["blocks/pass"] =
        benchmark::Counter(static_cast<double>(simdouble::exchanges() - before) / static_cast<double>(passes));
}

void BM_MainLoopPass(benchmark::State& state) { mainLoop(state, false); }
void BM_MainLoopPassKnobTurning(benchmark::State& state) { mainLoop(state, true); }
BENCHMARK(BM_MainLoopPass);
BENCHMARK(BM_MainLoopPassKnobTurning);

// The controller plugged in, no simulator window: the pass the program makes while it waits
// for the simulator.
void BM_MainLoopPassWithoutSimulator(benchmark::State& state) {
    SteadyCycle cycle;
    simdouble::setWindow(false);
    tolvane::resetSimConnectionForTests();
    tolvane::resetIpcClientForTests();
    for (auto _ : state) benchsupport::pass(cycle.clock);
}
BENCHMARK(BM_MainLoopPassWithoutSimulator);

struct OpenLink {
    platform::ManualClock clock{5000};
    OpenLink(bool serve) {
        benchsupport::resetProgram();
        simdouble::reset();
        int result = 0;
        tolvane::openSimLink(result);
        tolvane::simConnected = tolvane::linkOpen;
        simdouble::setServing(serve);
    }
    ~OpenLink() { tolvane::resetSimConnectionForTests(); }
};

// runExchange: the write phase's records, 41 reads queued, the block handed over and the reads
// delivered. With the module's walk of the block (serve) or with the reply alone.
void BM_RunExchange(benchmark::State& state) {
    OpenLink link(state.range(0) != 0);
    if (!tolvane::linkOpen) state.SkipWithError("no link");
    int result = 0;
    for (auto _ : state) benchmark::DoNotOptimize(tolvane::runExchange(result));
}
BENCHMARK(BM_RunExchange)->ArgName("module_walks_block")->Arg(0)->Arg(1);

// The same with one staged write (a COM 1 standby frequency) in every exchange.
void BM_RunExchangeWithWrite(benchmark::State& state) {
    OpenLink link(false);
    int result = 0;
    double mhz = 118.0;
    for (auto _ : state) {
        mhz = mhz >= 136.9 ? 118.0 : mhz + 0.025;
        tolvane::stageValue(0x311A, mhz);
        benchmark::DoNotOptimize(tolvane::runExchange(result));
    }
}
BENCHMARK(BM_RunExchangeWithWrite);

// exchangeWithSimulator: runExchange and the decoding of every read into its cell.
void BM_ExchangeAndDecode(benchmark::State& state) {
    OpenLink link(true);
    for (auto _ : state) tolvane::exchangeWithSimulator(state.range(0));
    if (!tolvane::simConnected) state.SkipWithError("the link dropped");
}
BENCHMARK(BM_ExchangeAndDecode)->ArgName("reload")->Arg(0)->Arg(1);

// The panel step alone: eight handlers, one page rendered, pending cells staged.
void BM_PanelCycleAndStaging(benchmark::State& state) {
    benchsupport::resetProgram();
    platform::ManualClock clock(5000);
    tolvane::loadChannelLists();
    std::memset(tolvane::InputReport, 0xFF, 14);
    for (auto _ : state) {
        tolvane::runPanelCycle();
        tolvane::stagePendingCells();
        clock.advance(25);
    }
}
BENCHMARK(BM_PanelCycleAndStaging);

}  // namespace

BENCHMARK_MAIN();
