#pragma once
// Staging of changed cells for the simulator, sent by the next exchange.
#include <cstdint>

namespace tolvane {

// One field per simulator variable the program writes, in the simulator's width, each with its
// dirty flag. The same field receives that variable's read in every exchange, so between
// exchanges it holds the simulator's latest value unless a newer staged one waits.
struct SimStaging {
    std::uint16_t altimeter = 0;         // row 1, 0x0330
    int altimeterDirty = 0;
    std::uint16_t adfMain = 0;           // row 2, 0x034C
    std::uint16_t adfExtension = 0;      //        0x0356
    int adfDirty = 0;
    std::uint16_t com1Active = 0;        // row 3, 0x034E
    int com1ActiveDirty = 0;
    std::uint16_t nav1Active = 0;        // row 4, 0x0350
    int nav1ActiveDirty = 0;
    std::uint16_t nav2Active = 0;        // row 5, 0x0352
    int nav2ActiveDirty = 0;
    std::uint16_t transponder = 0;       // row 6, 0x0354
    int transponderDirty = 0;
    std::int16_t dmeSource = 0;          // row 7, 0x0378
    int dmeSourceDirty = 0;
    std::uint32_t apMaster = 0;          // row 8, 0x07BC
    int apMasterDirty = 0;
    std::uint32_t apNavHold = 0;         // row 9, 0x07C4
    int apNavHoldDirty = 0;
    std::uint32_t apHeadingHold = 0;     // row 10, 0x07C8
    int apHeadingHoldDirty = 0;
    std::uint16_t apHeading = 0;         // row 11, 0x07CC
    int apHeadingDirty = 0;
    std::uint32_t apAltitudeHold = 0;    // row 12, 0x07D0
    int apAltitudeHoldDirty = 0;
    std::int32_t apAltitude = 0;         // row 13, 0x07D4
    int apAltitudeDirty = 0;
    std::int16_t apVerticalSpeed = 0;    // row 14, 0x07F2
    int apVerticalSpeedDirty = 0;
    std::uint32_t apApproachHold = 0;    // row 15, 0x0800
    int apApproachHoldDirty = 0;
    std::uint32_t apBackCourseHold = 0;  // row 16, 0x0804, sent while backCourseRepeats > 0
    std::uint16_t headingIndicator = 0;  // row 17, 0x0C3E
    int headingIndicatorDirty = 0;
    std::uint16_t nav1Obs = 0;           // row 18, 0x0C4E
    int nav1ObsDirty = 0;
    std::uint16_t nav2Obs = 0;           // row 19, 0x0C5E
    int nav2ObsDirty = 0;
    std::uint16_t adfCard = 0;           // row 20, 0x0C6C
    int adfCardDirty = 0;
    std::uint16_t com2Active = 0;        // row 21, 0x3118
    int com2ActiveDirty = 0;
    std::uint16_t com1Standby = 0;       // row 22, 0x311A
    int com1StandbyDirty = 0;
    std::uint16_t com2Standby = 0;       // row 23, 0x311C
    int com2StandbyDirty = 0;
    std::uint16_t nav1Standby = 0;       // row 24, 0x311E
    int nav1StandbyDirty = 0;
    std::uint16_t nav2Standby = 0;       // row 25, 0x3120
    int nav2StandbyDirty = 0;
    std::uint8_t audioSelector = 0;      // row 26, 0x3122
    int audioSelectorDirty = 0;
};

extern SimStaging simStaging;
// Exchanges that still have to send row 16.
extern std::int32_t backCourseRepeats;
// Mode selections made while the autopilot master is off, sent when it comes on.
extern int armedHeadingHold, armedNavHold, armedApproachHold, armedBackCourseHold, armedAltitudeHold;
// Set when the write phase queued row 17; the read-back filter consumes it.
extern int headingIndicatorWritten;

// Write keys that are not bare offsets: the audio selector bits carry their mask in bits 16-23.
constexpr std::uint32_t AudioSelectorOffset = 0x3122;
constexpr std::uint32_t audioBitKey(std::uint32_t mask) { return AudioSelectorOffset + (mask << 16); }
constexpr std::uint32_t AltitudeHoldKey = 0x107D0;

// Takes every pending cell the simulator link knows and stages it in the simulator's encoding.
void stagePendingCells();
// False for a frequency outside its band or a key no row knows (nothing is staged then).
bool stageValue(std::uint32_t key, double value);
// Queues a write for every dirty row, in row order, and sends them.
bool runWritePhase(int& result);
// Every dirty flag off and no back-course repeats; the staged values stay.
void clearWriteFlags();

// Toward zero, with NaN as 0 and out-of-range values held at the ends of the range.
std::int64_t truncToInt(double v);

// Tests only: staging table, armed flags and counters as at program start.
void resetSimWritesForTests();

}  // namespace tolvane
