/*
 * Runs one exchange with the simulator and turns the raw fields into the values the panels show.
 * runExchange sends what is staged, queues the rows of a fixed read table and processes the block,
 * which fills simReadBuffers and simStaging directly. decodeToCell then converts one field per key
 * into a cell. Writes have to go out before the reads, because many reads land in the same staging
 * fields the writes are taken from. A failed exchange ends the connection and leaves the cells as
 * they were.
 */
#include "sim/sim_reads.h"

#include <cstdio>
#include <cstring>

#include "panels/cells.h"
#include "sim/Msflightsim_interface.h"
#include "sim/sim_connection.h"
#include "sim/sim_writes.h"

namespace tolvane {

SimReadBuffers simReadBuffers;
std::uint16_t headingIndicatorRead = 0;
std::uint16_t headingIndicatorLastRead = 0;

namespace {

constexpr double MillibarsPerInch = 33.8638815789;
constexpr double FeetPerMetre = 3.28084;

// Raw bytes are copied, so size has to equal the width of the destination. The pointer is used
// when the block is processed, so it must refer to an object that stays in place.
struct ReadRow {
    std::uint32_t offset;
    std::uint32_t size;
    void* destination;
};

SimReadBuffers& rb = simReadBuffers;
SimStaging& st = simStaging;

// In this order the reads go into the block.
const ReadRow readRows[] = {
    {0x02C8, 4, &rb.verticalSpeed},
    {0x0330, 2, &st.altimeter},
    {0x034C, 2, &st.adfMain},
    {0x034E, 2, &st.com1Active},
    {0x0350, 2, &st.nav1Active},
    {0x0352, 2, &st.nav2Active},
    {0x0354, 2, &st.transponder},
    {0x0356, 2, &st.adfExtension},
    {0x07D4, 4, &st.apAltitude},
    {0x07F2, 2, &st.apVerticalSpeed},
    {0x0BAC, 2, &rb.outerMarker},
    {0x0BAE, 2, &rb.middleMarker},
    {0x0BB0, 2, &rb.innerMarker},
    {0x0C29, 4, rb.dme1Distance},
    {0x0C2E, 4, rb.dme1Speed},
    {0x0C33, 4, rb.dme2Distance},
    {0x0C38, 4, rb.dme2Speed},
    {0x0C3E, 2, &headingIndicatorRead},
    {0x0C48, 1, &rb.nav1Needle},
    {0x0C4B, 1, &rb.nav1ToFrom},
    {0x0C4E, 2, &st.nav1Obs},
    {0x0C59, 1, &rb.nav2Needle},
    {0x0C5B, 1, &rb.nav2ToFrom},
    {0x0C5E, 2, &st.nav2Obs},
    {0x0C6A, 2, &rb.adfBearing},
    {0x3102, 1, &rb.switchByteA},
    {0x3103, 1, &rb.switchByteB},
    {0x3118, 2, &st.com2Active},
    {0x311A, 2, &st.com1Standby},
    {0x311C, 2, &st.com2Standby},
    {0x311E, 2, &st.nav1Standby},
    {0x3120, 2, &st.nav2Standby},
    {0x3122, 1, &st.audioSelector},
    {0x3324, 4, &rb.altitude},
    {0x3F02, 2, &rb.changeWatch},
    {0x07BC, 4, &st.apMaster},
    {0x07C8, 4, &st.apHeadingHold},
    {0x07C4, 4, &st.apNavHold},
    {0x0800, 4, &st.apApproachHold},
    {0x0804, 4, &st.apBackCourseHold},
    {0x07D0, 4, &st.apAltitudeHold},
};
// 0x0378, 0x07CC and 0x0C6C have no row: the DME source, autopilot heading and ADF card are staged
// but not read back, so their fields keep the value last staged.
static_assert(sizeof readRows / sizeof readRows[0] == 41);

// A full block is sent first and the read queued again in the emptied one.
bool queueRead(const ReadRow& row, int& result) {
    // A failure other than a full block is passed up at once. After the flush the read is tried
    // just once more, and result holds the code of the step that failed.
    if (ipcRead(row.offset, row.size, row.destination, result)) return true;
    if (result != IpcBlockFull) return false;
    return ipcProcess(result) && ipcRead(row.offset, row.size, row.destination, result);
}

// Four packed BCD digits, units in bits 0-3.
double fromBcd(std::uint16_t field) {
    return (field & 0xF) + 10 * ((field >> 4) & 0xF) + 100 * ((field >> 8) & 0xF) + 1000 * ((field >> 12) & 0xF);
}

// The grid restores the last digit that four BCD digits cannot show.
double decodeCom(std::uint16_t field) {
    // Field 0x1802 gives 18.02; times 40 plus 0.5 is 721.3, cut to step 721, and 721 * 0.025 + 100
    // is 118.025. The leading 1 of the frequency is not in the field, hence the 100.
    return static_cast<double>(truncToInt(fromBcd(field) * 0.01 * 40 + 0.5)) * 0.025 + 100;
}

double decodeNav(std::uint16_t field) {
    // Same method on 0.05 steps: 0x1030 gives 10.30, step 206, and 110.3.
    return static_cast<double>(truncToInt(fromBcd(field) * 0.01 * 20 + 0.5)) * 0.05 + 100;
}

// A full circle is 65536 steps, so 16384 gives 90 degrees and the highest raw value, 65535, stays
// just under 360.
double decodeHeading(std::uint16_t raw) { return raw * 360.0 * (1.0 / 65536); }

double modeValue(std::uint32_t row, int armed) {
    // row is the hold field as read from the simulator, armed the request waiting for the master
    // to come on. The master consulted is the one read in the same exchange.
    return st.apMaster != 0 ? static_cast<double>(row) : static_cast<double>(armed);
}

double approachValue() {
    // Approach hold is on during back course as well, so this value is 1 only without back course.
    // Together with backCourseValue, at most one of the two cells is 1.
    if (st.apMaster != 0) return st.apApproachHold != 0 && st.apBackCourseHold == 0 ? 1 : 0;
    return armedApproachHold != 0 && armedBackCourseHold == 0 ? 1 : 0;
}

double backCourseValue() {
    if (st.apMaster != 0) return st.apApproachHold != 0 && st.apBackCourseHold != 0 ? 1 : 0;
    return armedApproachHold != 0 && armedBackCourseHold != 0 ? 1 : 0;
}

// The 4-byte field as a terminated text, ending at its first zero byte.
void textOf(const char (&field)[4], char (&text)[5]) {
    std::memcpy(text, field, 4);
    text[4] = '\0';
}

// The staged DME source picks the text; any other source leaves the cell alone.
const char (*dmeText(bool speed))[4] {
    switch (st.dmeSource) {
        case 1: return speed ? &rb.dme1Speed : &rb.dme1Distance;
        case 2: return speed ? &rb.dme2Speed : &rb.dme2Distance;
        default: return nullptr;
    }
}

bool decodeDmeSpeed(SimValue& cell) {
    const char(*field)[4] = dmeText(true);
    if (!field) return false;
    char text[5];
    textOf(*field, text);
    double v = 0;
    // At most three characters are read, so a fourth is ignored; text that is no number leaves the
    // last speed in the cell.
    if (std::sscanf(text, "%3lf", &v) != 1) return false;
    cell.value = v;
    return true;
}

bool decodeDmeDistance(SimValue& cell) {
    const char(*field)[4] = dmeText(false);
    if (!field) return false;
    // Unlike the speed, the distance is zeroed before parsing, so a text without a number shows 0
    // although the function returns false.
    cell.value = 0;
    char text[5];
    textOf(*field, text);
    double v = 0;
    if (std::sscanf(text, "%lf", &v) != 1) return false;
    cell.value = v;
    return true;
}

bool store(SimValue& cell, double v) {
    cell.value = v;
    return true;
}

}  // namespace

bool decodeToCell(std::uint32_t key, SimValue& cell) {
    // Audio keys carry a bit mask above the 16-bit offset. The cell gets the masked bit itself, so
    // mask 0x10 yields 16 or 0, not 1. A key without a mask goes on to the switch.
    if ((key & 0xFFFF) == AudioSelectorOffset && (key >> 16) != 0 && (key >> 16) <= 0xFF)
        return store(cell, st.audioSelector & (key >> 16));
    switch (key) {
        // whole numbers, in the width and signedness of their read
        case 0x3F02: return store(cell, rb.changeWatch);
        case 0x07F2: return store(cell, st.apVerticalSpeed);
        case 0x0C48: return store(cell, rb.nav1Needle);
        case 0x0C4B: return store(cell, rb.nav1ToFrom);
        case 0x0C59: return store(cell, rb.nav2Needle);
        case 0x0C5B: return store(cell, rb.nav2ToFrom);
        case 0x0C4E: return store(cell, st.nav1Obs);
        case 0x0C5E: return store(cell, st.nav2Obs);
        case 0x0C6C: return store(cell, st.adfCard);
        case 0x07BC: return store(cell, st.apMaster);
        case 0x3324: return store(cell, rb.altitude);
        case SwitchByteAKey: return store(cell, rb.switchByteA);
        case SwitchByteBKey: return store(cell, rb.switchByteB);
        case 0x0BAC: return store(cell, rb.outerMarker);
        case 0x0BAE: return store(cell, rb.middleMarker);
        case 0x0BB0: return store(cell, rb.innerMarker);
        // headings on the 65536-step circle
        case 0x0C6A: return store(cell, decodeHeading(rb.adfBearing));
        // Taken from the staged field, which runExchange updates through its filter, and not from
        // the raw read.
        case 0x0C3E: return store(cell, decodeHeading(st.headingIndicator));
        case 0x07CC: return store(cell, decodeHeading(st.apHeading));
        // frequencies
        case 0x034E: return store(cell, decodeCom(st.com1Active));
        case 0x311A: return store(cell, decodeCom(st.com1Standby));
        case 0x3118: return store(cell, decodeCom(st.com2Active));
        case 0x311C: return store(cell, decodeCom(st.com2Standby));
        case 0x0350: return store(cell, decodeNav(st.nav1Active));
        case 0x0352: return store(cell, decodeNav(st.nav2Active));
        case 0x311E: return store(cell, decodeNav(st.nav1Standby));
        case 0x3120: return store(cell, decodeNav(st.nav2Standby));
        case 0x034C:
            // The main field holds hundreds to units; the low nibble of the extension adds tenths
            // and its high byte thousands. Main 0x0234 with extension 0x0105 gives 234 + 0.5 +
            // 1000 = 1234.5.
            return store(cell, fromBcd(st.adfMain) + (st.adfExtension & 0x0F) * 0.1 + (st.adfExtension >> 8) * 1000.0);
        case 0x0354: return store(cell, fromBcd(st.transponder));
        // scaled values
        case 0x07D4: return store(cell, st.apAltitude * (1.0 / (0.3048 * 65536)));
        case 0x0330: return store(cell, st.altimeter * (1.0 / (16 * MillibarsPerInch)));
        // Raw units are 1/256 metre per second; 60 and the feet factor make feet per minute, so
        // 256 gives about 196.85.
        case 0x02C8: return store(cell, rb.verticalSpeed * 60.0 * FeetPerMetre * (1.0 / 256));
        // autopilot modes: while the master is off the panel shows what is armed
        case 0x07C8: return store(cell, modeValue(st.apHeadingHold, armedHeadingHold));
        case 0x07C4: return store(cell, modeValue(st.apNavHold, armedNavHold));
        case AltitudeHoldKey: return store(cell, modeValue(st.apAltitudeHold, armedAltitudeHold));
        case 0x0800: return store(cell, approachValue());
        case 0x0804: return store(cell, backCourseValue());
        // DME texts
        case 0x0C2E:
        case 0x0C38: return decodeDmeSpeed(cell);
        case 0x0C29:
        case 0x0C33: return decodeDmeDistance(cell);
        default: return false;
    }
}

bool runExchange(int& result) {
    if (linkOpen == 0) {
        result = IpcNotOpen;
        return false;
    }
    if (!runWritePhase(result)) return false;
    for (const ReadRow& row : readRows)
        if (!queueRead(row, result)) return false;
    if (!ipcProcess(result)) return false;

    // Our own write comes back first and only becomes the reference; later changes that the
    // simulator makes on its own replace the staged value.
    if (headingIndicatorWritten == 1) {
        // With 100 staged and sent, a read of 99 makes 99 the reference and keeps 100 staged.
        // Another 99 then changes nothing, while 120 replaces the staged value.
        headingIndicatorLastRead = headingIndicatorRead;
        headingIndicatorWritten = 0;
    } else if (headingIndicatorRead != headingIndicatorLastRead) {
        st.headingIndicator = headingIndicatorRead;
        headingIndicatorLastRead = headingIndicatorRead;
    }
    result = IpcOk;
    return true;
}

void exchangeWithSimulator(std::int32_t reloadMark) {
    if (simConnected == 0) return;
    int result = IpcOk;
    if (!runExchange(result)) {
        // Buffers may be partly filled after a failure, so nothing is decoded. With simConnected
        // at 0, the next ensureSimConnection call starts counting towards a new attempt.
        closeSimLink();
        simConnected = 0;
        return;
    }

    decodeToCell(0x0C6A, AdfBearing);
    decodeToCell(0x3F02, SimChangeWatch);
    decodeToCell(DmeSpeedKey, DmeSpeed);
    decodeToCell(DmeDistanceKey, DmeDistance);
    if (reloadMark != 0) {
        // These cells also carry the settings made on the panels, so without the mark they keep
        // the panel's value. 0x0352 fills both the DME and the NAV 2 frequency.
        decodeToCell(0x0352, DmeFrequency);
        decodeToCell(0x034E, Com1Active);
        decodeToCell(0x311A, Com1Standby);
        decodeToCell(0x0350, Nav1Active);
        decodeToCell(0x311E, Nav1Standby);
        decodeToCell(0x3118, Com2Active);
        decodeToCell(0x311C, Com2Standby);
        decodeToCell(0x0352, Nav2Active);
        decodeToCell(0x3120, Nav2Standby);
        decodeToCell(0x034C, AdfActive);
        decodeToCell(0x07F2, ApVerticalSpeed);
        decodeToCell(0x07D4, ApAltitude);
    }
    decodeToCell(0x0C48, Nav1Cdi);
    decodeToCell(0x0C4B, Nav1ToFrom);
    decodeToCell(0x0C4E, Nav1Obs);
    decodeToCell(0x0C59, Nav2Cdi);
    decodeToCell(0x0C5B, Nav2ToFrom);
    decodeToCell(0x0C5E, Nav2Obs);

    decodeToCell(0x07BC, ApMaster);
    decodeToCell(0x07C8, ApHeadingHold);
    decodeToCell(0x07C4, ApNavHold);
    decodeToCell(0x0800, ApApproachHold);
    decodeToCell(0x0804, ApBackCourseHold);
    decodeToCell(AltitudeHoldKey, ApAltitudeHold);

    decodeToCell(0x0354, TransponderCode);
    decodeToCell(0x3324, Altitude);

    decodeToCell(audioBitKey(0x10), AudioNav1);
    decodeToCell(audioBitKey(0x08), AudioNav2);
    decodeToCell(audioBitKey(0x04), AudioMarker);
    decodeToCell(audioBitKey(0x02), AudioDme);
    decodeToCell(audioBitKey(0x01), AudioAdf);

    decodeToCell(0x0C4E, GaugeObs1);
    decodeToCell(0x0C5E, GaugeObs2);
    decodeToCell(0x0C6C, GaugeAdfCard);
    decodeToCell(0x0C3E, GaugeHeadingIndicator);
    decodeToCell(0x07CC, GaugeApHeading);
    decodeToCell(0x0330, GaugeAltimeter);

    SimValue switchByteB, switchByteA;
    decodeToCell(SwitchByteBKey, switchByteB);
    decodeToCell(SwitchByteAKey, switchByteA);

    decodeToCell(0x0BAC, MarkerOuter);
    decodeToCell(0x0BAE, MarkerMiddle);
    decodeToCell(0x0BB0, MarkerInner);
    decodeToCell(0x02C8, VerticalSpeed);

    // Either switch off powers all seven panels down.
    const double powerOff = switchByteB.value == 0 || switchByteA.value == 0 ? 1.0 : 0.0;
    for (SimValue* cell : {&DmePowerOff, &Com1PowerOff, &Com2PowerOff, &AdfPowerOff, &AutopilotPowerOff,
                           &TransponderPowerOff, &AudioPowerOff})
        cell->value = powerOff;
}

void resetSimReadsForTests() {
    // Assigned in place, so the addresses kept in readRows stay valid.
    simReadBuffers = SimReadBuffers{};
    headingIndicatorRead = 0;
    headingIndicatorLastRead = 0;
}

}  // namespace tolvane
