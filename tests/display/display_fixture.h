#pragma once
// Shared by the display suites: a clean OutputReport and page records, and the glass it shows.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "controller/reports.h"
#include "display/glass.h"
#include "panels/page_records.h"
#include "platform/testing/manual_clock.h"

namespace tolvane::testing {

inline void fillSegments(int on) {
    std::memset(OutputReport + SegmentRowsOffset, on ? 0xFF : 0x00, SegmentRowsSize);
}

inline Glass glass() { return Glass::fromReport(OutputReport); }

// The codes of all lit segments.
inline std::set<SegmentCode> litSegments() {
    std::set<SegmentCode> lit;
    const Glass g = glass();
    for (int row = 0; row < 4; ++row)
        for (int segment = 0; segment < 80; ++segment)
            if (g.lit(row * 100 + segment))
                lit.insert(row * 100 + segment);
    return lit;
}

class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetReports();
        ComNav1Page = {};
        ComNav2Page = {};
        DmePageRecord = {};
        AdfPageRecord = {};
        TransponderPageRecord = {};
        AutopilotPageRecord = {};
    }

    platform::ManualClock clock{100000};
};

}  // namespace tolvane::testing
