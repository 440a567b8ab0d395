#include <gtest/gtest.h>

#include <cstring>

#include "controller/reports.h"

using namespace tolvane;

TEST(Reports, ResetLeavesFrameByteAndOutput15) {
    std::memset(OutputReport, 0x77, sizeof OutputReport);
    std::memset(InputReport, 0x77, sizeof InputReport);
    resetReports();
    std::uint8_t want[OutputReportSize] = {};
    want[0] = 0x55;
    want[43] = 0x80;
    EXPECT_EQ(0, std::memcmp(want, OutputReport, sizeof want));
    for (std::uint8_t b : InputReport) EXPECT_EQ(0, b);
}
