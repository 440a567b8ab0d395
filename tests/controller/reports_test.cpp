/*
 * Checks how single segments, lamps, switches, counters and analog values are packed into the two
 * report buffers, and then how whole reports travel to and from the controller. The first tests
 * work on OutputReport and InputReport directly and start from resetReports(). The ReportIo tests
 * send through DeviceDM to the fake library, whose answer raises the report count that
 * readReport() compares with lastSeenReports.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "controller/Udevice.h"
#include "controller/reports.h"
#include "fake_hid.h"
#include "platform/testing/manual_clock.h"
#include "platform/testing/recording_frontend.h"

using namespace tolvane;

TEST(Reports, ResetLeavesFrameByteAndOutput15) {
    // A pattern that is neither 0 nor a reset value makes any byte the reset misses stand out.
    std::memset(OutputReport, 0x77, sizeof OutputReport);
    std::memset(InputReport, 0x77, sizeof InputReport);
    resetReports();
    std::uint8_t want[OutputReportSize] = {};
    want[0] = 0x55;
    want[43] = 0x80;
    EXPECT_EQ(0, std::memcmp(want, OutputReport, sizeof want));
    for (std::uint8_t b : InputReport) EXPECT_EQ(0, b);
}

struct SegmentCase {
    int segment, row, byte, mask;
};

TEST(Reports, SegmentAddressing) {
    const SegmentCase cases[] = {
        {0, 0, 11, 0x01}, {79, 3, 32, 0x80}, {8, 1, 20, 0x01}, {7, 0, 11, 0x80}, {72, 2, 22, 0x01},
    };
    // The byte is 11 + 10 * row - segment / 8 and the bit is segment % 8, so bytes run backwards
    // within a row. Segment 79 in row 3 gives 11 + 30 - 9 = 32 and bit 7, mask 0x80. The whole
    // report is compared, so a stray bit elsewhere fails too.
    for (const SegmentCase& c : cases) {
        resetReports();
        setSegment(c.segment, c.row, 1);
        std::uint8_t want[OutputReportSize] = {};
        want[0] = 0x55;
        want[43] = 0x80;
        want[c.byte] = static_cast<std::uint8_t>(want[c.byte] | c.mask);
        EXPECT_EQ(0, std::memcmp(want, OutputReport, sizeof want)) << "segment " << c.segment << " row " << c.row;
        setSegment(c.segment, c.row, 0);
        EXPECT_EQ(0, OutputReport[c.byte] & c.mask);
    }
}

TEST(Reports, OutputBitsLeaveTheirNeighbours) {
    resetReports();
    // Output bits start at byte 42: bit 12 is byte 43, bit 4, or 0x10. The 0x80 beside it is bit
    // 15, which the reset leaves set.
    setOutputBit(12, 1);
    EXPECT_EQ(0x80 | 0x10, OutputReport[43]);
    OutputReport[42] = 0xFF;
    setOutputBit(0, 0);
    EXPECT_EQ(0xFE, OutputReport[42]);
    setOutputBit(15, 0);
    EXPECT_EQ(0x10, OutputReport[43]);
}

TEST(Reports, InputBitsCountersAndAnalogValues) {
    resetReports();
    InputReport[11] = 0x04;
    // Bit 90 is byte 90 / 8 = 11 and bit 90 % 8 = 2, hence the 0x04.
    EXPECT_EQ(1, getInputBit(90));
    EXPECT_EQ(0, getInputBit(89));
    InputReport[37] = 201;
    EXPECT_EQ(201, getCounterByte(23));

    struct AnalogCase {
        int value;
        int highByte, highBits, lowByte, low;
        int want;
    } cases[] = {
        {5, 43, 0x0C, 45, 0x20, 790},  // high 3, raw 800
        {8, 48, 0x03, 49, 0xFF, 1013},
        {9, 48, 0x04, 50, 0x05, 251},  // raw 261: high bits of value 9 are bits 2..3
        {0, 38, 0x00, 39, 10, 10},     // exactly 10 is not corrected
        {0, 38, 0x00, 39, 11, 1},
        {3, 38, 0x40, 42, 0x00, 246},  // value 3: bits 6..7 of the block's first byte
    };
    // Four values share a block of five bytes: one with two high bits for each value, then four
    // low bytes. Value 5 is the second of the block at byte 43, so bits 2..3 of 0x0C give 3, and 3
    // * 256 + 0x20 = 800. Raw values above 10 are lowered by 10, which gives 790.
    for (const AnalogCase& c : cases) {
        std::memset(InputReport, 0, sizeof InputReport);
        InputReport[c.highByte] = static_cast<std::uint8_t>(c.highBits);
        InputReport[c.lowByte] = static_cast<std::uint8_t>(c.low);
        EXPECT_EQ(c.want, getAnalogValue(c.value)) << "analog value " << c.value;
    }
}

class ReportIo : public ::testing::Test {
protected:
    void SetUp() override {
        fakehid::reset();
        DeviceDM.reset();
        DeviceDM.bindLibrary(fakehid::library());
        resetReports();
        lastSeenReports = 0;
    }
    void TearDown() override { DeviceDM.reset(); }

    platform::ManualClock clock;
    platform::RecordingFrontEnd ui;
};

TEST_F(ReportIo, NoControllerMeansNothingSent) {
    EXPECT_EQ(1, readReport());
    EXPECT_EQ(1, writeReport());
    // The frame byte keeps its reset value, so a write without a controller must return before
    // flipping it.
    EXPECT_EQ(0x55, OutputReport[0]);
    EXPECT_TRUE(fakehid::state.written.empty());
    EXPECT_TRUE(clock.sleeps.empty());
}

TEST_F(ReportIo, FrameByteAlternatesOnEveryWrite) {
    fakehid::plug(5, controllerVendorId, 8);
    EXPECT_EQ(0, writeReport());
    EXPECT_EQ(0, writeReport());
    EXPECT_EQ(0, readReport());  // the read's request carries the last frame byte unchanged
    ASSERT_EQ(3u, fakehid::state.written.size());
    // The byte is flipped before sending, so the first frame after a reset carries 0xAA, not 0x55.
    EXPECT_EQ(0xAA, fakehid::state.written[0][0]);
    EXPECT_EQ(0x55, fakehid::state.written[1][0]);
    EXPECT_EQ(0x55, fakehid::state.written[2][0]);
}

TEST_F(ReportIo, ReadTakesTheAnsweredReportAndShowsIt) {
    fakehid::plug(5, controllerVendorId, 8);
    fakehid::state.report[1] = 255;
    fakehid::state.report[2] = 255;
    fakehid::state.report[3] = 7;
    fakehid::state.report[0] = 99;  // report ID never reaches the InputReport
    EXPECT_EQ(0, readReport());
    EXPECT_EQ(255, InputReport[0]);
    EXPECT_EQ(7, InputReport[2]);
    const std::string memo = ui.texts[platform::Control::Memo1];
    // Searching backwards from position 0 can match only at the start, so this tests the beginning
    // of the text.
    EXPECT_EQ(0u, memo.rfind(" 255 255 7 0", 0)) << memo;
    // The fake answers inside Write, so the count has already changed when the read first looks
    // and no wait is needed.
    EXPECT_TRUE(clock.sleeps.empty());
}

TEST_F(ReportIo, SilentControllerTimesOutAfter101Sleeps) {
    fakehid::plug(5, controllerVendorId, 8);
    fakehid::state.answerWrites = false;
    InputReport[3] = 42;
    EXPECT_EQ(1, readReport());
    // The read gives up after 101 sleeps of 5 ms, or 505 ms, and leaves the previous InputReport
    // in place.
    EXPECT_EQ(101u, clock.sleeps.size());
    for (auto s : clock.sleeps) EXPECT_EQ(5u, s);
    EXPECT_EQ(42, InputReport[3]);
}

TEST_F(ReportIo, AnyChangeOfTheCountIsANewReport) {
    fakehid::plug(5, controllerVendorId, 8);
    fakehid::state.answerWrites = false;
    // The library's count ran ahead of us and we saw a larger value: a smaller one is new too.
    fakehid::state.report[1] = 3;
    DeviceDM.hidEventHook(MCHID_EVENT_MESSAGE, MCHID_READ, 5);
    // The count is 1 after the single event above. A test for a larger count would miss it against
    // 1000; a test for a different one does not.
    lastSeenReports = 1000;
    EXPECT_EQ(0, readReport());
    EXPECT_EQ(3, InputReport[0]);
    EXPECT_EQ(1u, lastSeenReports);
    EXPECT_EQ(1, readReport());  // nothing new since
}
