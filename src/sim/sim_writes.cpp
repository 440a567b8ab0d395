/*
 * Collects changes from the panel cells, encodes them into the simulator's field formats and sends
 * the changed ones. stagePendingCells takes pending cells and passes them by key to stageValue,
 * which fills a field of simStaging and raises its dirty flag. runWritePhase later walks a fixed
 * table, queues the fields that are due and drops their flags. Autopilot modes set while the
 * master is off wait in the armed variables until the master is staged on. The reads of an
 * exchange refill many of the same fields, so staging has to come before the exchange that sends
 * it.
 */
#include "sim/sim_writes.h"

#include <bit>
#include <cmath>
#include <limits>

#include "panels/cells.h"
#include "sim/Msflightsim_interface.h"

namespace tolvane {

// Fields are handed to the simulator as the bytes they hold in memory.
static_assert(std::endian::native == std::endian::little, "the simulator's offsets are little-endian");

SimStaging simStaging;
// Passes of runWritePhase that still have to send the back-course field; it stands in for a dirty
// flag.
std::int32_t backCourseRepeats = 0;
int armedHeadingHold = 0, armedNavHold = 0, armedApproachHold = 0, armedBackCourseHold = 0,
    armedAltitudeHold = 0;
int headingIndicatorWritten = 0;

std::int64_t truncToInt(double v) {
    if (std::isnan(v)) return 0;
    // Casting a double outside the integer's range is undefined, so such values are pinned to the
    // limit first. NaN needs its own test because it would fail both comparisons.
    constexpr double limit = 9.2e18;  // inside the range of a 64-bit integer
    if (v >= limit) return static_cast<std::int64_t>(limit);
    if (v <= -limit) return static_cast<std::int64_t>(-limit);
    return static_cast<std::int64_t>(v);
}

namespace {

constexpr int BackCourseSends = 5;
constexpr double AdfSwitchedOffFrequency = 1799.0;
// Must stay equal to the factor in sim_reads.cpp, or an altimeter setting would change on its way
// through the simulator and back.
constexpr double MillibarsPerInch = 33.8638815789;

// Four decimal digits as packed BCD, thousands in bits 12-15.
std::uint16_t toBcd(std::int64_t n) {
    // The sign is dropped and digits above the fourth are lost: 1802 becomes 0x1802 and 12345
    // becomes 0x2345. The negation cannot overflow, because truncToInt stays within 9.2e18 of
    // zero.
    n = n < 0 ? -n : n;
    std::uint16_t bcd = 0;
    for (int shift = 0; shift < 16; shift += 4, n /= 10)
        bcd = static_cast<std::uint16_t>(bcd | (n % 10) << shift);
    return bcd;
}

// COM on the 25 kHz grid, 118.0 up to but excluding 136.0 MHz.
bool encodeCom(double v, std::uint16_t& field) {
    // 118.03 * 40 + 0.5 is 4721.7, so step 4721 and 118.025. The limits are tested after this
    // rounding: 135.99 becomes 136.0 and is refused, 117.99 becomes 118.0 and passes.
    const double f = static_cast<double>(truncToInt(v * 40 + 0.5)) * 0.025;
    if (f < 118.0 || f >= 136.0) return false;
    // 118.025 leaves 1802.5 after the 100 is removed and goes out as 0x1802 without its last
    // digit; decodeCom restores it. The 0.05 keeps a product such as 1829.9999 from being cut to
    // 1829.
    field = toBcd(truncToInt((f - 100) * 100 + 0.05));
    return true;
}

// NAV on the 50 kHz grid, 108.0 up to but excluding 118.0 MHz.
bool encodeNav(double v, std::uint16_t& field) {
    const double f = static_cast<double>(truncToInt(v * 20 + 0.5)) * 0.05;
    if (f < 108.0 || f >= 118.0) return false;
    field = toBcd(truncToInt((f - 100) * 100 + 0.05));
    return true;
}

// Main field: hundreds, tens and units in three BCD digits; extension: tenths in the low byte,
// thousands in the high byte.
void encodeAdf(double v, std::uint16_t& main, std::uint16_t& extension) {
    // 1234.5 gives main 0x0234, tenths 5 and thousands 1, so the extension is 0x0105.
    main = static_cast<std::uint16_t>(toBcd(truncToInt(v) % 1000) & 0x0FFF);
    // The thousands are taken modulo 256 first: the same 16 bits, and no overflow on the way.
    const std::int64_t thousands = truncToInt((v + 0.05) * 0.001) % 256;
    extension = static_cast<std::uint16_t>(truncToInt(v * 10) % 10 + 256 * thousands);
}

std::uint16_t encodeHeading(double v) {
    // 90 gives 16384. 360 gives 65536, which the 16-bit cast wraps to 0, the same direction.
    return static_cast<std::uint16_t>(truncToInt(v * 65536 * (1.0 / 360) + 0.5));
}

std::uint16_t encodeNearestWhole(double v) { return static_cast<std::uint16_t>(truncToInt(v + 0.5)); }

std::uint32_t flag(double v) { return v != 0 ? 1 : 0; }

template <typename Field>
bool stage(Field& field, int& dirty, std::int64_t value) {
    // The cast keeps only the low bits that fit the field. The flag is raised even for an
    // unchanged value.
    field = static_cast<Field>(value);
    dirty = 1;
    return true;
}

template <bool (*encode)(double, std::uint16_t&)>
bool stageFrequency(std::uint16_t& field, int& dirty, double v) {
    std::uint16_t encoded = 0;
    // A refused frequency leaves both field and flag alone. stageIfPending has already taken the
    // cell and ignores the false return, so the request is dropped, not retried.
    if (!encode(v, encoded)) return false;
    field = encoded;
    dirty = 1;
    return true;
}

void stageAutopilotMaster(double v) {
    SimStaging& s = simStaging;
    s.apMaster = flag(v);
    // Turning the master on makes armed modes real: with heading armed earlier, staging 1 sets
    // apHeadingHold, raises its flag and clears the armed value. Turning it off stages the master
    // alone and changes no mode field.
    if (s.apMaster == 1) {
        if (armedHeadingHold) {
            s.apHeadingHold = 1;
            s.apHeadingHoldDirty = 1;
            armedHeadingHold = 0;
        }
        if (armedNavHold) {
            s.apNavHold = 1;
            s.apNavHoldDirty = 1;
            armedNavHold = 0;
        }
        if (armedApproachHold) {
            s.apApproachHold = 1;
            s.apApproachHoldDirty = 1;
            armedApproachHold = 0;
        }
        if (armedBackCourseHold) {
            s.apBackCourseHold = 1;
            backCourseRepeats = BackCourseSends;
            armedBackCourseHold = 0;
        }
        if (armedAltitudeHold) {
            s.apAltitudeHold = 1;
            s.apAltitudeHoldDirty = 1;
            armedAltitudeHold = 0;
        }
    }
    s.apMasterDirty = 1;
}

// Heading, NAV and altitude hold: sent while the master is on, armed while it is off.
void stageAutopilotMode(std::uint32_t& field, int& dirty, int& armed, double v) {
    if (simStaging.apMaster != 0) {
        field = flag(v);
        dirty = 1;
    } else {
        armed = static_cast<int>(flag(v));
    }
}

// Touching approach while it or the new value is on clears back course.
void stageApproach(double v) {
    SimStaging& s = simStaging;
    if (s.apMaster != 0) {
        // Staging 0 while approach is already off leaves back course as it is; otherwise back
        // course is cleared and sent along with the approach field.
        if (s.apApproachHold != 0 || v != 0) {
            s.apBackCourseHold = 0;
            backCourseRepeats = BackCourseSends;
        }
        s.apApproachHold = flag(v);
        s.apApproachHoldDirty = 1;
    } else {
        if (armedApproachHold != 0 || v != 0) armedBackCourseHold = 0;
        armedApproachHold = static_cast<int>(flag(v));
    }
}

// Back course on implies approach on; back course off from on turns approach off.
void stageBackCourse(double v) {
    SimStaging& s = simStaging;
    if (s.apMaster != 0) {
        // With both on, staging 0 turns both off. With approach on alone, back course is already
        // 0, so approach keeps running.
        if (v != 0) {
            s.apApproachHold = 1;
            s.apApproachHoldDirty = 1;
        } else if (s.apBackCourseHold != 0) {
            s.apApproachHold = 0;
            s.apApproachHoldDirty = 1;
        }
        s.apBackCourseHold = flag(v);
        backCourseRepeats = BackCourseSends;
    } else {
        if (v != 0)
            armedApproachHold = 1;
        else if (armedBackCourseHold != 0)
            armedApproachHold = 0;
        armedBackCourseHold = static_cast<int>(flag(v));
    }
}

void stageIfPending(SimValue& cell, std::uint32_t key) {
    if (cell.pending) stageValue(key, cell.take());
}

}  // namespace

bool stageValue(std::uint32_t key, double v) {
    SimStaging& s = simStaging;
    if ((key & 0xFFFF) == AudioSelectorOffset && (key >> 16) != 0 && (key >> 16) <= 0xFF) {
        const auto mask = static_cast<std::uint8_t>(key >> 16);
        // One byte holds all the audio bits, so only the masked one may change: 0x90 with mask
        // 0x10 and value 0 becomes 0x80. The other bits are those last read or staged.
        s.audioSelector = static_cast<std::uint8_t>(v != 0 ? s.audioSelector | mask : s.audioSelector & ~mask);
        s.audioSelectorDirty = 1;
        return true;
    }
    switch (key) {
        case 0x034E: return stageFrequency<encodeCom>(s.com1Active, s.com1ActiveDirty, v);
        case 0x3118: return stageFrequency<encodeCom>(s.com2Active, s.com2ActiveDirty, v);
        case 0x311A: return stageFrequency<encodeCom>(s.com1Standby, s.com1StandbyDirty, v);
        case 0x311C: return stageFrequency<encodeCom>(s.com2Standby, s.com2StandbyDirty, v);
        case 0x0350: return stageFrequency<encodeNav>(s.nav1Active, s.nav1ActiveDirty, v);
        case 0x0352: return stageFrequency<encodeNav>(s.nav2Active, s.nav2ActiveDirty, v);
        case 0x311E: return stageFrequency<encodeNav>(s.nav1Standby, s.nav1StandbyDirty, v);
        case 0x3120: return stageFrequency<encodeNav>(s.nav2Standby, s.nav2StandbyDirty, v);
        case 0x034C:
            encodeAdf(v, s.adfMain, s.adfExtension);
            s.adfDirty = 1;
            return true;
        case 0x0354: return stage(s.transponder, s.transponderDirty, toBcd(truncToInt(v) % 10000));
        case 0x0378: return stage(s.dmeSource, s.dmeSourceDirty, truncToInt(v));
        case 0x07F2: return stage(s.apVerticalSpeed, s.apVerticalSpeedDirty, truncToInt(v));
        // Feet to 1/65536 metre, truncated: 1000 gives 304.8 * 65536 = 19975372.8, stored as
        // 19975372.
        case 0x07D4: return stage(s.apAltitude, s.apAltitudeDirty, truncToInt(v * 0.3048 * 65536));
        case 0x07CC: return stage(s.apHeading, s.apHeadingDirty, encodeHeading(v));
        case 0x0C3E: return stage(s.headingIndicator, s.headingIndicatorDirty, encodeHeading(v));
        case 0x0C4E: return stage(s.nav1Obs, s.nav1ObsDirty, encodeNearestWhole(v));
        case 0x0C5E: return stage(s.nav2Obs, s.nav2ObsDirty, encodeNearestWhole(v));
        case 0x0C6C: return stage(s.adfCard, s.adfCardDirty, encodeNearestWhole(v));
        case 0x0330:
            // 29.92 inches give about 16211.3 sixteenths of a millibar; the added 0.5 makes the
            // cut round to the nearest, 16211.
            return stage(s.altimeter, s.altimeterDirty, truncToInt(v * 16 * MillibarsPerInch + 0.5));
        case 0x07BC: stageAutopilotMaster(v); return true;
        case 0x07C8: stageAutopilotMode(s.apHeadingHold, s.apHeadingHoldDirty, armedHeadingHold, v); return true;
        case 0x07C4: stageAutopilotMode(s.apNavHold, s.apNavHoldDirty, armedNavHold, v); return true;
        case AltitudeHoldKey:
            stageAutopilotMode(s.apAltitudeHold, s.apAltitudeHoldDirty, armedAltitudeHold, v);
            return true;
        case 0x0800: stageApproach(v); return true;
        case 0x0804: stageBackCourse(v); return true;
        default: return false;
    }
}

void stagePendingCells() {
    stageIfPending(Com1Active, 0x034E);
    stageIfPending(Com1Standby, 0x311A);
    stageIfPending(Nav1Active, 0x0350);
    stageIfPending(Nav1Standby, 0x311E);
    stageIfPending(Nav1Obs, 0x0C4E);
    stageIfPending(Com2Active, 0x3118);
    stageIfPending(Com2Standby, 0x311C);
    stageIfPending(Nav2Active, 0x0352);
    stageIfPending(Nav2Standby, 0x3120);
    stageIfPending(Nav2Obs, 0x0C5E);
    stageIfPending(DmeSource, 0x0378);
    // Shares offset 0x0352 with Nav2Active, so when both are pending a valid DME frequency staged
    // here overwrites the NAV 2 one.
    stageIfPending(DmeFrequency, 0x0352);

    // With the switch off the simulator gets 1799.0 and the panel's frequency keeps waiting.
    if (AdfActive.pending || AdfSwitch.pending) {
        // Either pending cell leads here, and the switch is read each time. AdfActive is not taken
        // on the off path; while it stays pending, 1799.0 (fields 0x0799 and 0x0100) is staged
        // again on each pass.
        if (AdfSwitch.take() != 0)
            stageValue(0x034C, AdfActive.take());
        else
            stageValue(0x034C, AdfSwitchedOffFrequency);
    }

    // The master before the modes, so that modes of the same pass see the new master state.
    stageIfPending(ApMaster, 0x07BC);
    stageIfPending(ApHeadingHold, 0x07C8);
    stageIfPending(ApNavHold, 0x07C4);
    stageIfPending(ApApproachHold, 0x0800);
    stageIfPending(ApBackCourseHold, 0x0804);
    stageIfPending(ApAltitudeHold, AltitudeHoldKey);
    stageIfPending(ApAltitude, 0x07D4);
    stageIfPending(ApVerticalSpeed, 0x07F2);

    stageIfPending(TransponderCode, 0x0354);

    // Transmit selection: 1 COM 1, 2 COM 2, 3 both; the other bits keep the simulator's state.
    if (AudioCom1Mic.pending || AudioCom2Mic.pending) {
        // Both cells are read even when only one is pending, because the sum needs the pair: 1 + 2
        // * 1 is 3. Sums outside 0 to 3 stage nothing.
        const std::int64_t com1 = truncToInt(AudioCom1Mic.take());
        const std::int64_t transmit = com1 + truncToInt(2 * AudioCom2Mic.take());
        switch (transmit) {
            case 0:
                stageValue(audioBitKey(0x80), 0);
                stageValue(audioBitKey(0x40), 0);
                stageValue(audioBitKey(0x20), 0);
                break;
            case 1:
                stageValue(audioBitKey(0x80), 1);
                stageValue(audioBitKey(0x20), 0);
                break;
            case 2:
                stageValue(audioBitKey(0x40), 1);
                stageValue(audioBitKey(0x20), 0);
                break;
            case 3: stageValue(audioBitKey(0x20), 1); break;
            default: break;
        }
    }
    stageIfPending(AudioNav1, audioBitKey(0x10));
    stageIfPending(AudioNav2, audioBitKey(0x08));
    stageIfPending(AudioMarker, audioBitKey(0x04));
    stageIfPending(AudioDme, audioBitKey(0x02));
    stageIfPending(AudioAdf, audioBitKey(0x01));

    // The gauges share the OBS offsets with the panels; coming last, GaugeObs1 and GaugeObs2 win
    // over Nav1Obs and Nav2Obs pending in the same pass.
    stageIfPending(GaugeObs1, 0x0C4E);
    stageIfPending(GaugeObs2, 0x0C5E);
    stageIfPending(GaugeAdfCard, 0x0C6C);
    stageIfPending(GaugeHeadingIndicator, 0x0C3E);
    stageIfPending(GaugeApHeading, 0x07CC);
    stageIfPending(GaugeAltimeter, 0x0330);
}

namespace {

struct WriteRow {
    std::uint32_t offset;
    std::uint32_t size;
    const void* field;
    int* dirty;  // nullptr for the back-course row
    // Row 2 sends a second field under the same flag.
    std::uint32_t secondOffset = 0;
    const void* secondField = nullptr;
};

// In this order the writes go into the block.
constexpr WriteRow writeRows[] = {
    {0x0330, 2, &simStaging.altimeter, &simStaging.altimeterDirty},
    {0x034C, 2, &simStaging.adfMain, &simStaging.adfDirty, 0x0356, &simStaging.adfExtension},
    {0x034E, 2, &simStaging.com1Active, &simStaging.com1ActiveDirty},
    {0x0350, 2, &simStaging.nav1Active, &simStaging.nav1ActiveDirty},
    {0x0352, 2, &simStaging.nav2Active, &simStaging.nav2ActiveDirty},
    {0x0354, 2, &simStaging.transponder, &simStaging.transponderDirty},
    {0x0378, 2, &simStaging.dmeSource, &simStaging.dmeSourceDirty},
    {0x07BC, 4, &simStaging.apMaster, &simStaging.apMasterDirty},
    {0x07C4, 4, &simStaging.apNavHold, &simStaging.apNavHoldDirty},
    {0x07C8, 4, &simStaging.apHeadingHold, &simStaging.apHeadingHoldDirty},
    {0x07CC, 2, &simStaging.apHeading, &simStaging.apHeadingDirty},
    {0x07D0, 4, &simStaging.apAltitudeHold, &simStaging.apAltitudeHoldDirty},
    {0x07D4, 4, &simStaging.apAltitude, &simStaging.apAltitudeDirty},
    {0x07F2, 2, &simStaging.apVerticalSpeed, &simStaging.apVerticalSpeedDirty},
    {0x0800, 4, &simStaging.apApproachHold, &simStaging.apApproachHoldDirty},
    {0x0804, 4, &simStaging.apBackCourseHold, nullptr},
    {0x0C3E, 2, &simStaging.headingIndicator, &simStaging.headingIndicatorDirty},
    {0x0C4E, 2, &simStaging.nav1Obs, &simStaging.nav1ObsDirty},
    {0x0C5E, 2, &simStaging.nav2Obs, &simStaging.nav2ObsDirty},
    {0x0C6C, 2, &simStaging.adfCard, &simStaging.adfCardDirty},
    {0x3118, 2, &simStaging.com2Active, &simStaging.com2ActiveDirty},
    {0x311A, 2, &simStaging.com1Standby, &simStaging.com1StandbyDirty},
    {0x311C, 2, &simStaging.com2Standby, &simStaging.com2StandbyDirty},
    {0x311E, 2, &simStaging.nav1Standby, &simStaging.nav1StandbyDirty},
    {0x3120, 2, &simStaging.nav2Standby, &simStaging.nav2StandbyDirty},
    {0x3122, 1, &simStaging.audioSelector, &simStaging.audioSelectorDirty},
};
// A new writable field needs a row here as well as a case in stageValue; without the row it would
// be staged but not sent, and its flag would not be cleared.
static_assert(sizeof writeRows / sizeof writeRows[0] == 26);

// A full block is sent first and the write queued again in the emptied one.
bool queueWrite(std::uint32_t offset, std::uint32_t size, const void* field, int& result) {
    if (ipcWrite(offset, size, field, result)) return true;
    if (result != IpcBlockFull) return false;
    return ipcProcess(result) && ipcWrite(offset, size, field, result);
}

}  // namespace

bool runWritePhase(int& result) {
    for (const WriteRow& row : writeRows) {
        const bool due = row.dirty ? *row.dirty == 1 : backCourseRepeats != 0;
        if (!due) continue;
        if (!queueWrite(row.offset, row.size, row.field, result)) return false;
        if (row.secondField && !queueWrite(row.secondOffset, row.size, row.secondField, result)) return false;
        // Cleared once queued, not once delivered. A later failure does not raise it again;
        // exchangeWithSimulator then closes the link, and openSimLink clears the remaining flags.
        if (row.dirty)
            *row.dirty = 0;
        else
            --backCourseRepeats;
        // The read in this same exchange returns our own value; the mark tells runExchange not to
        // take it for a change made by the simulator.
        if (row.offset == 0x0C3E) headingIndicatorWritten = 1;
    }
    // A pass with nothing due still gets here, so the nothing-queued code is a normal outcome.
    // Processing now also leaves an empty block for the reads.
    if (!ipcProcess(result) && result != IpcNothingQueued) return false;
    result = IpcOk;
    return true;
}

void clearWriteFlags() {
    // Only the requests are dropped. Staged values and armed modes stay, so a mode armed earlier
    // is still sent when the master is staged on.
    for (const WriteRow& row : writeRows)
        if (row.dirty) *row.dirty = 0;
    backCourseRepeats = 0;
}

void resetSimWritesForTests() {
    // Assignment in place keeps the addresses in writeRows and readRows valid.
    simStaging = SimStaging{};
    backCourseRepeats = 0;
    armedHeadingHold = armedNavHold = armedApproachHold = armedBackCourseHold = armedAltitudeHold = 0;
    headingIndicatorWritten = 0;
}

}  // namespace tolvane
