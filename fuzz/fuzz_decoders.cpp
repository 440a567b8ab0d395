// Every decoder of the reads on any bytes the simulator may send, the DME texts included, and
// the decoded values on every display page and under every knob.
#include <cmath>
#include <cstdio>

#include "fuzz_support.h"
#include "panels/panels.h"
#include "platform/testing/manual_clock.h"
#include "sim/sim_reads.h"
#include "sim/sim_writes.h"

namespace {

// Every key the exchange decodes, and the audio selector bits.
const std::uint32_t decodeKeys[] = {
    0x3F02, 0x07F2, 0x0C48, 0x0C4B, 0x0C59, 0x0C5B, 0x0C4E, 0x0C5E, 0x0C6C, 0x07BC, 0x3324,
    0x3102, 0x3103, 0x0BAC, 0x0BAE, 0x0BB0, 0x0C6A, 0x0C3E, 0x07CC, 0x034E, 0x311A, 0x3118,
    0x311C, 0x0350, 0x0352, 0x311E, 0x3120, 0x034C, 0x0354, 0x07D4, 0x0330, 0x02C8, 0x07C8,
    0x07C4, tolvane::AltitudeHoldKey, 0x0800, 0x0804, 0x0C2E, 0x0C38, 0x0C29, 0x0C33,
    tolvane::audioBitKey(0x10), tolvane::audioBitKey(0x08), tolvane::audioBitKey(0x04),
    tolvane::audioBitKey(0x02), tolvane::audioBitKey(0x01),
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::useOwnSettingsFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::ManualClock clock(100000);
    fuzzsupport::Input in{data, size};
    fuzzsupport::resetPanels();
    tolvane::resetSimWritesForTests();
    tolvane::resetSimReadsForTests();
    for (int tag = 0; tag < 8; ++tag) tolvane::setPanelEnabled(tag, true);

    // The receive buffers hold whatever the last exchange brought; the DME source and the armed
    // modes are the program's own, but any value of them must decode too.
    in.take(&tolvane::simReadBuffers, sizeof tolvane::simReadBuffers);
    in.take(&tolvane::simStaging, sizeof tolvane::simStaging);
    std::uint8_t armed = in.byte();
    tolvane::armedHeadingHold = armed & 1;
    tolvane::armedNavHold = (armed >> 1) & 1;
    tolvane::armedApproachHold = (armed >> 2) & 1;
    tolvane::armedBackCourseHold = (armed >> 3) & 1;
    tolvane::armedAltitudeHold = (armed >> 4) & 1;
    std::uint32_t extraKey = 0;
    in.take(&extraKey, sizeof extraKey);

    tolvane::SimValue cell;
    for (std::uint32_t key : decodeKeys) {
        cell = tolvane::SimValue{};
        tolvane::decodeToCell(key, cell);
        if (cell.pending) std::abort();  // a read never marks a cell for writing
    }
    cell = tolvane::SimValue{};
    tolvane::decodeToCell(extraKey, cell);

    // What the exchange stores, then every page shown once, so each renderer meets the values.
    for (std::uint32_t key : decodeKeys) {
        tolvane::SimValue* target = nullptr;
        switch (key) {
            case 0x0C29: target = &tolvane::DmeDistance; break;
            case 0x0C2E: target = &tolvane::DmeSpeed; break;
            case 0x034E: target = &tolvane::Com1Active; break;
            case 0x311A: target = &tolvane::Com1Standby; break;
            case 0x0350: target = &tolvane::Nav1Active; break;
            case 0x0352: target = &tolvane::DmeFrequency; break;
            case 0x034C: target = &tolvane::AdfActive; break;
            case 0x0C6A: target = &tolvane::AdfBearing; break;
            case 0x07D4: target = &tolvane::ApAltitude; break;
            case 0x07F2: target = &tolvane::ApVerticalSpeed; break;
            case 0x3324: target = &tolvane::Altitude; break;
            case 0x02C8: target = &tolvane::VerticalSpeed; break;
            case 0x0354: target = &tolvane::TransponderCode; break;
            case 0x0C48: target = &tolvane::Nav1Cdi; break;
            case 0x0C4E: target = &tolvane::Nav1Obs; break;
            case 0x0330: target = &tolvane::GaugeAltimeter; break;
            case 0x07CC: target = &tolvane::GaugeApHeading; break;
            default: break;
        }
        if (target) tolvane::decodeToCell(key, *target);
    }
    // A controller at rest whose knobs the rest of the input turns, so each knob starts from
    // the decoded values.
    std::memset(tolvane::InputReport, 0xFF, 14);
    for (int pass = 0; pass < 12; ++pass) {
        const std::uint8_t knob = in.byte();
        if (knob) tolvane::InputReport[14 + knob % 24] = static_cast<std::uint8_t>(tolvane::InputReport[14 + knob % 24] + (knob >> 5) + 1);
        tolvane::runPanelCycle();
        tolvane::stagePendingCells();
        clock.advance(25);
    }
    return 0;
}
