#pragma once
// The exchange that sends the staged writes, reads the simulator back and decodes into the cells.
#include <cstdint>

#include "panels/sim_value.h"

namespace tolvane {

// Receive buffers of the reads that have no staging row, in the simulator's widths.
struct SimReadBuffers {
    std::int32_t verticalSpeed = 0;    // 0x02C8
    std::int16_t outerMarker = 0;      // 0x0BAC
    std::int16_t middleMarker = 0;     // 0x0BAE
    std::int16_t innerMarker = 0;      // 0x0BB0
    char dme1Distance[4] = {};         // 0x0C29, as read: no terminator
    char dme1Speed[4] = {};            // 0x0C2E
    char dme2Distance[4] = {};         // 0x0C33
    char dme2Speed[4] = {};            // 0x0C38
    std::int8_t nav1Needle = 0;        // 0x0C48
    std::int8_t nav1ToFrom = 0;        // 0x0C4B
    std::int8_t nav2Needle = 0;        // 0x0C59
    std::int8_t nav2ToFrom = 0;        // 0x0C5B
    std::uint16_t adfBearing = 0;      // 0x0C6A
    std::int8_t switchByteA = 0;       // 0x3102
    std::int8_t switchByteB = 0;       // 0x3103
    std::int32_t altitude = 0;         // 0x3324
    std::uint16_t changeWatch = 0;     // 0x3F02
};

extern SimReadBuffers simReadBuffers;
// The raw 0x0C3E of the latest exchange, and the one the read-back filter saw last.
extern std::uint16_t headingIndicatorRead;
extern std::uint16_t headingIndicatorLastRead;

// Keys of the DME texts: the source staged at 0x0378 picks DME 1 or DME 2.
constexpr std::uint32_t DmeDistanceKey = 0x0C29;
constexpr std::uint32_t DmeSpeedKey = 0x0C2E;
// The two switch bytes that power the panels.
constexpr std::uint32_t SwitchByteAKey = 0x3102;
constexpr std::uint32_t SwitchByteBKey = 0x3103;

// reloadMark not 0: the frequency and autopilot setting cells take over the simulator's values.
void exchangeWithSimulator(std::int32_t reloadMark);
bool runExchange(int& result);
// Stores the decoded value into cell.value; false for an unknown key and the DME cases that
// leave the cell alone. Never touches pending.
bool decodeToCell(std::uint32_t key, SimValue& cell);

// Tests only: receive buffers and filter state as at program start.
void resetSimReadsForTests();

}  // namespace tolvane
