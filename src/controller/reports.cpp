/*
 * Holds the two report images and exchanges them with the controller. The setters and getters
 * touch only these arrays; nothing goes out until readReport or writeReport sends OutputReport. In
 * a pass readReport comes first: it sends the current image and waits for a new input report,
 * while writeReport later flips the frame byte and sends without waiting.
 */
#include "controller/reports.h"

#include <cstring>
#include <string>

#include "controller/Udevice.h"
#include "platform/application.h"
#include "platform/clock.h"

namespace tolvane {

std::uint8_t OutputReport[OutputReportSize];
std::uint8_t InputReport[InputReportSize];
std::uint32_t lastSeenReports = 0;

namespace {
constexpr int FrameByte = 0;
constexpr int DisplayGroupByte = 1;
constexpr int OutputBitsByte = 42;
constexpr int WriteCounterByte = 48;
constexpr int CounterBytes = 14;
constexpr int AnalogBlocks = 38;
constexpr int BoardCounterByte = 51;
constexpr int ReadTriesBeforeTimeout = 100;  // 101 sleeps of 5 ms at most
constexpr std::uint32_t ReadPollMs = 5;

void showInputReport() {
    std::string line;
    // Room for a blank and up to three digits per byte, as in " 255".
    line.reserve(InputReportSize * 4);
    for (std::uint8_t b : InputReport) {
        line += ' ';
        line += std::to_string(static_cast<unsigned>(b));
    }
    platform::showText(platform::Control::Memo1, line);
}
}  // namespace

void resetReports() {
    std::memset(OutputReport, 0, sizeof OutputReport);
    std::memset(InputReport, 0, sizeof InputReport);
    OutputReport[FrameByte] = 0x55;
    setOutputBit(15, 1);
}

void setSegment(int segment, int row, int on) {
    std::uint8_t& b = OutputReport[segmentByte(segment, row)];
    if (on)
        b = static_cast<std::uint8_t>(b | segmentMask(segment));
    else
        b = static_cast<std::uint8_t>(b & ~segmentMask(segment));
}

// Changes one bit and keeps its neighbours: output 15 is byte 42 + 1 = 43, mask 1 << 7 = 128.
void setOutputBit(int output, int on) {
    std::uint8_t& b = OutputReport[OutputBitsByte + output / 8];
    const int mask = 1 << (output % 8);
    if (on)
        b = static_cast<std::uint8_t>(b | mask);
    else
        b = static_cast<std::uint8_t>(b & ~mask);
}

// Eight inputs per byte, lowest bit first: input 13 is bit 5 of byte 1. The counter bytes begin at
// 14, so inputs end at 111.
int getInputBit(int input) { return (InputReport[input / 8] >> (input % 8)) & 1; }

int getCounterByte(int counter) { return InputReport[CounterBytes + counter]; }

int getAnalogValue(int value) {
    // Four values share a block of five bytes: the first holds their top two bits, the other four
    // their low bytes. Value 6 has g = 1 and k = 2, so it takes bits 4 and 5 of byte 43 and all of
    // byte 46; with 2 and 10 there, raw is 522 and the result 512.
    const int g = value / 4;
    const int k = value % 4;
    const int high = (InputReport[AnalogBlocks + 5 * g] >> (2 * k)) & 3;
    const int low = InputReport[AnalogBlocks + 1 + 5 * g + k];
    const int raw = high * 256 + low;
    // The controller reads 10 counts high; only readings above 10 are corrected.
    return raw > 10 ? raw - 10 : raw;
}

void setDisplayGroup(int group) { OutputReport[DisplayGroupByte] = static_cast<std::uint8_t>(group); }

void setWriteCounter(int counter) { OutputReport[WriteCounterByte] = static_cast<std::uint8_t>(counter); }

int getBoardCounter() { return InputReport[BoardCounterByte]; }

// The complement alternates between 0x55 and 0xAA, so successive writes differ in this byte even
// if nothing else changed.
void flipFrameByte() { OutputReport[FrameByte] = static_cast<std::uint8_t>(~OutputReport[FrameByte]); }

// Returns 1 without a controller or after the wait runs out, about 505 ms; InputReport then keeps
// its previous content.
int readReport() {
    if (!DeviceDM.controllerConnected()) return 1;
    // The controller answers a frame with its next input report.
    DeviceDM.sendReport(OutputReport, OutputReportSize);
    int result = 1;
    for (int tries = 0;; ++tries) {
        // Any difference counts: the count may wrap.
        if (DeviceDM.reportsReceived() != lastSeenReports) {
            DeviceDM.copyInputReport(InputReport, InputReportSize);
            showInputReport();
            result = 0;
            break;
        }
        if (tries > ReadTriesBeforeTimeout) break;
        platform::sleepMs(ReadPollMs);
    }
    // Read afresh after the loop, so whatever has arrived by now counts as seen and the next call
    // waits for a newer report.
    lastSeenReports = DeviceDM.reportsReceived();
    return result;
}

int writeReport() {
    if (!DeviceDM.controllerConnected()) return 1;
    flipFrameByte();
    DeviceDM.sendReport(OutputReport, OutputReportSize);
    return 0;
}

}  // namespace tolvane
