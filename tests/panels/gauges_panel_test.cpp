/*
 * Turns gauge counters and checks which cell gaugesPanel() moves, by how much and what it returns:
 * 1 or 2 for a moved course gauge, otherwise 0. The handler remembers each counter between polls,
 * so a movement is measured from the byte it last saw. Marks stay on the cells until they are
 * taken, so the factor test takes them between its two passes.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "panel_fixture.h"
#include "panels/panel_reset.h"
#include "panels/panels.h"

using namespace tolvane;
using paneltest::setCounter;

namespace {

SimValue* const allGauges[] = {&GaugeObs1,      &GaugeObs2,          &GaugeAltimeter,
                               &GaugeApHeading, &GaugeHeadingIndicator, &GaugeAdfCard};

class GaugesPanel : public paneltest::PanelTest {
protected:
    void SetUp() override {
        PanelTest::SetUp();
        resetGaugesPanel();
    }

    // What the write cycle does after the panel cycle.
    static void takeAll() {
        for (SimValue* g : allGauges) g->take();
    }
};

struct GaugeCase {
    const char* name;
    int counter;
    SimValue* cell;
    int fromByte;
    int toByte;
    double start;
    double expected;
    int expectedResult;
};

// Differences are counted modulo 256: 250 to 5 is 11 counts, which at -2 per count takes 100 to
// 78.
TEST_F(GaugesPanel, EachCounterMovesItsCellByItsFactor) {
    const GaugeCase cases[] = {
        {"NAV 1 course wraps below 0", 23, &GaugeObs1, 100, 101, 1.0, 359.0, 1},
        {"NAV 2 course over the byte wrap", 22, &GaugeObs2, 250, 5, 100.0, 78.0, 2},
        {"altimeter, no wrap", 21, &GaugeAltimeter, 40, 37, 29.92, 29.92 + 3 * double(0.01f), 0},
        {"altimeter may go negative", 21, &GaugeAltimeter, 40, 41, 0.0, -double(0.01f), 0},
        {"autopilot heading rises, wraps once", 20, &GaugeApHeading, 7, 8, 359.0, 1.0, 0},
        {"heading indicator", 19, &GaugeHeadingIndicator, 0, 255, 10.0, 12.0, 0},
        {"ADF card wraps above 360", 18, &GaugeAdfCard, 30, 29, 359.0, 1.0, 0},
    };
    for (const GaugeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each row afresh, so no earlier value or remembered counter leaks in.
        SetUp();
        setCounter(c.counter, c.fromByte);
        gaugesPanel();
        // A first pass that sees fromByte as a movement leaves a mark, which has to go before the
        // measured pass.
        takeAll();
        c.cell->value = c.start;

        setCounter(c.counter, c.toByte);
        EXPECT_EQ(c.expectedResult, gaugesPanel());
        EXPECT_NEAR(c.expected, c.cell->value, 1e-9);
        for (SimValue* g : allGauges) EXPECT_EQ(g == c.cell ? 1 : 0, g->pending);
    }
}

// Both cells still move, one count being -2 folded to 358; only the result gives NAV 1 preference.
TEST_F(GaugesPanel, BothCoursesTurnedGiveNav1) {
    setCounter(23, 1);
    setCounter(22, 1);
    EXPECT_EQ(1, gaugesPanel());
    EXPECT_EQ(358.0, GaugeObs1.value);
    EXPECT_EQ(358.0, GaugeObs2.value);
}

TEST_F(GaugesPanel, NothingMovedTouchesNothing) {
    GaugeObs1.value = 5.0;
    EXPECT_EQ(0, gaugesPanel());
    EXPECT_EQ(5.0, GaugeObs1.value);
    for (SimValue* g : allGauges) EXPECT_EQ(0, g->pending);
}

TEST_F(GaugesPanel, DisabledPollsNothingAndCatchesUpWhenTicked) {
    setPanelEnabled(GaugesTag, false);
    setCounter(20, 3);
    EXPECT_EQ(0, gaugesPanel());
    EXPECT_EQ(0.0, GaugeApHeading.value);
    EXPECT_EQ(0, GaugeApHeading.pending);

    // The counts made meanwhile are applied at the first poll after ticking.
    setPanelEnabled(GaugesTag, true);
    EXPECT_EQ(0, gaugesPanel());
    // Three counts at 2 each.
    EXPECT_EQ(6.0, GaugeApHeading.value);
}

}  // namespace
