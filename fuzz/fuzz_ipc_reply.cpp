// The simulator link against a peer that may leave any bytes in the block, reply anything or
// not at all: the open with its version reads, then exchanges whose reads are decoded into the
// cells and shown on the displays.
#include "fake_sim_transport.h"
#include "fuzz_support.h"
#include "panels/panels.h"
#include "platform/testing/manual_clock.h"
#include "sim/Msflightsim_interface.h"
#include "sim/sim_connection.h"
#include "sim/sim_reads.h"
#include "sim/sim_writes.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::useOwnSettingsFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The open sleeps between its version attempts and the send between its tries.
    platform::ManualClock clock(100000);
    fuzzsupport::Input in{data, size};
    fuzzsupport::resetPanels();
    tolvane::resetSimConnectionForTests();
    tolvane::resetIpcClientForTests();
    tolvane::resetSimWritesForTests();
    tolvane::resetSimReadsForTests();
    fakesim::resetTable();
    fakesim::useInput(&in);
    for (int tag = 0; tag < 8; ++tag) tolvane::setPanelEnabled(tag, true);

    const std::uint8_t mode = in.byte();
    fakesim::setWindows(static_cast<std::uint8_t>((mode & 3) == 0 ? 1 : mode & 3));

    int result = 0;
    if (!tolvane::openSimLink(result)) {
        // A failed open leaves nothing behind: a second one starts from a closed client.
        if (tolvane::ipcClient.ipcView) std::abort();
        return 0;
    }
    tolvane::simConnected = 1;
    // A controller at rest whose knobs the input turns, so the exchanges carry writes as well.
    std::memset(tolvane::InputReport, 0xFF, 14);
    for (int exchange = 0; exchange < 8 && in.size > 0; ++exchange) {
        tolvane::exchangeWithSimulator(exchange == 0 || (mode & 0x80) ? 1 : 0);
        const std::uint8_t knob = in.byte();
        if (knob) tolvane::InputReport[14 + knob % 24] = static_cast<std::uint8_t>(tolvane::InputReport[14 + knob % 24] + (knob >> 5) + 1);
        tolvane::runPanelCycle();
        tolvane::stagePendingCells();
        if (!tolvane::simConnected) {
            if (tolvane::ipcClient.ipcView || tolvane::linkOpen) std::abort();
            break;
        }
    }
    tolvane::resetSimConnectionForTests();
    return 0;
}
