// Whole input reports, one per pass, through complete panel cycles: every handler, the chosen
// page's renderer and the staging of what the handlers changed.
#include "fuzz_support.h"
#include "panels/panels.h"
#include "platform/testing/manual_clock.h"
#include "sim/sim_writes.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::useOwnSettingsFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::ManualClock clock(100000);
    fuzzsupport::Input in{data, size};
    fuzzsupport::resetPanels();
    tolvane::resetSimWritesForTests();
    // The presets and start values as at the first pass (no radio.ini: the defaults).
    std::remove(fuzzsupport::iniFile().c_str());
    tolvane::loadChannelLists();

    const std::uint8_t enabled = in.byte();
    for (int tag = 0; tag < 8; ++tag) tolvane::setPanelEnabled(tag, (enabled >> tag) & 1);
    // Power as the simulator reports it, one bit per panel.
    const std::uint8_t power = in.byte();
    tolvane::SimValue* powerCells[] = {&tolvane::Com1PowerOff, &tolvane::Com2PowerOff, &tolvane::DmePowerOff,
                                       &tolvane::AdfPowerOff, &tolvane::AutopilotPowerOff,
                                       &tolvane::TransponderPowerOff, &tolvane::AudioPowerOff};
    for (int i = 0; i < 7; ++i) powerCells[i]->value = (power >> i) & 1;

    // Each pass: the time since the previous one, then a whole input report.
    while (in.size > 0) {
        const std::uint8_t gap = in.byte();
        // The top values stand for long pauses, so the handlers' timers run out as well.
        clock.advance(gap < 250 ? gap : 2000u * (gap - 249));
        in.take(tolvane::InputReport, tolvane::InputReportSize);
        tolvane::runPanelCycle();
        tolvane::stagePendingCells();
    }
    return 0;
}
