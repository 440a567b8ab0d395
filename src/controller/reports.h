#pragma once
// The two controller reports and the only operations that touch their layout. One instance
// each, owned here; used by the I/O thread only.
#include <cstdint>

namespace tolvane {

constexpr int OutputReportSize = 50;
constexpr int InputReportSize = 52;

extern std::uint8_t OutputReport[OutputReportSize];
extern std::uint8_t InputReport[InputReportSize];
// reportsReceived as it was at the end of the previous readReport.
extern std::uint32_t lastSeenReports;

void resetReports();
void setSegment(int segment, int row, int on);
void setOutputBit(int output, int on);
int getInputBit(int input);
int getCounterByte(int counter);
int getAnalogValue(int value);
void setDisplayGroup(int group);
void setWriteCounter(int counter);
int getBoardCounter();
void flipFrameByte();
// 0 when a new InputReport was taken in, 1 on failure.
int readReport();
// 0 when the OutputReport was handed to the controller, 1 on failure.
int writeReport();

// Tests and tools: where segment s of row r lives in the OutputReport.
inline int segmentByte(int segment, int row) { return 11 + 10 * row - segment / 8; }
inline int segmentMask(int segment) { return 1 << (segment % 8); }

}  // namespace tolvane
