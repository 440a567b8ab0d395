// The simulator transport's round trip as a plain program, for the Windows build under wine
// (Google Benchmark is not built for it): one small read, and one whole exchange of the
// program, each timed COUNT times against a running tolvane-sim serve.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/testing/manual_clock.h"
#include "sim/Msflightsim_interface.h"
#include "sim/sim_connection.h"
#include "sim/sim_reads.h"
#include "sim/sim_writes.h"

namespace {

template <typename Step>
bool timeIt(const char* what, int count, Step step) {
    std::vector<double> us;
    us.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        if (!step()) {
            std::printf("%s: failed after %d round trips\n", what, i);
            return false;
        }
        us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(us.begin(), us.end());
    double sum = 0;
    for (double v : us) sum += v;
    auto at = [&](double q) { return us[static_cast<std::size_t>(q * (us.size() - 1))]; };
    std::printf("%s: %d round trips, median %.1f us, mean %.1f us, p90 %.1f us, p99 %.1f us, max %.1f us\n", what,
                count, at(0.5), sum / us.size(), at(0.9), at(0.99), us.back());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 2000;
    // The open sleeps 100 ms after its version read; a manual clock skips that wait.
    platform::ManualClock clock(5000);
    int result = 0;
    if (!tolvane::openSimLink(result)) {
        std::printf("no stand-in to talk to (result %d): start tolvane-sim serve first\n", result);
        return 1;
    }
    std::uint32_t version = 0;
    const bool ok1 = timeIt("one 4-byte read", count, [&] {
        return tolvane::ipcRead(0x3304, 4, &version, result) && tolvane::ipcProcess(result);
    });
    const bool ok2 = timeIt("runExchange (41 reads)", count, [&] { return tolvane::runExchange(result); });
    tolvane::closeSimLink();
    return ok1 && ok2 ? 0 : 1;
}
