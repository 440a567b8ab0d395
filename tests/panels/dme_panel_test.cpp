/*
 * Drives the DME handler through switch inputs, knob counters and simulator cells, then reads back
 * the cells, their pending marks and the page record. The fixture first settles the handler with
 * known counters and no marks, so a test sees what its own steps cause. Tests write cell values
 * directly, which sets no mark, so a mark shows that the handler wrote. The boolean result is
 * checked separately, because page values and the source are rewritten without a change being
 * reported.
 */
#include <gtest/gtest.h>

#include <limits>

#include "panel_fixture.h"
#include "panels/cells.h"
#include "panels/page_records.h"
#include "panels/panel_reset.h"
#include "panels/panels.h"

using namespace tolvane;
using namespace paneltest;

namespace {

// These are input numbers, the next line holds counter numbers. With both contacts open the
// selector is in the frequency position.
constexpr int Contact1 = 67, Contact2 = 68, Disable = 65, Plus50 = 64;
constexpr int Fine = 11, Coarse = 10;
// Both rings raise the value when their counter decreases.
constexpr int Up = -1, Down = +1;

class DmeTest : public PanelTest {
protected:
    void SetUp() override {
        PanelTest::SetUp();
        resetDmePanel();
        // Counters away from the 255/0 passage; a disabled first pass lets the knob take them.
        setCounter(Fine, 100);
        setCounter(Coarse, 100);
        setPanelEnabled(DmeTag, false);
        run();
        setPanelEnabled(DmeTag, true);
        run();
        // An enabled pass marks DmeSource as written, so the marks must be cleared after the last
        // settling pass.
        clearPending();
    }
    void TearDown() override {
        resetDmePanel();
        PanelTest::TearDown();
    }
    static void clearPending() {
        DmeFrequency.pending = 0;
        DmeSource.pending = 0;
    }
    bool run() { return pass(dmePanel); }
    bool turn(int counter, int delta) {
        turnCounter(counter, delta);
        return run();
    }

    DmePage& page = DmePageRecord;
};

// Distance is shown in tenths and frequency in hundredths: 12.34 gives 123 and 113.45 gives 11345.
// Minutes are distance / speed * 60 without the fraction, so 12.34 at 120 is 6.17 and shows 6; a
// zero or negative speed gives 0. A speed of -20 shows as -19, which is what adding a half and
// cutting off the fraction yields.
TEST_F(DmeTest, PageShowsDistanceSpeedTimeAndFrequency) {
    const struct {
        double distance, speed, frequency;
        int pageDistance, pageSpeed, pageMinutes, pageFrequency;
    } cases[] = {
        {12.34, 120, 113.45, 123, 120, 6, 11345},
        {12.34, 0, 108.0, 123, 0, 0, 10800},
        {50.0, -20, 108.0, 500, -19, 0, 10800},
        {0.0, 250, 117.95, 0, 250, 0, 11795},
        {1.0, 1, 108.0, 10, 1, 60, 10800},
        // A speed text from the simulator may be tiny; the time saturates instead of overflowing.
        {9999.0, 1e-6, 108.0, 99990, 0, std::numeric_limits<int>::max(), 10800},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.distance * 1000 + c.speed);
        DmeDistance.value = c.distance;
        DmeSpeed.value = c.speed;
        DmeFrequency.value = c.frequency;
        EXPECT_FALSE(run());
        EXPECT_EQ(c.pageDistance, page.distance);
        EXPECT_EQ(c.pageSpeed, page.speed);
        EXPECT_EQ(c.pageMinutes, page.minutes);
        EXPECT_EQ(c.pageFrequency, page.frequency);
    }
}

// Contact1 alone decides the source number: closed gives 1, open gives 2, even in the frequency
// position where neither contact is closed.
TEST_F(DmeTest, SourceSelectorPositions) {
    const struct {
        const char* name;
        bool contact1, contact2;
        double source;
        int freqMode, source1;
    } cases[] = {
        {"source 1", true, false, 1.0, 0, 1},
        {"source 2", false, true, 2.0, 0, 0},
        {"frequency position", false, false, 2.0, 1, 0},
        {"both closed: source 1 wins", true, true, 1.0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setInput(Contact1, c.contact1);
        setInput(Contact2, c.contact2);
        clearPending();
        EXPECT_FALSE(run()) << "the selector alone is no change";
        EXPECT_EQ(c.source, DmeSource.value);
        EXPECT_EQ(1, DmeSource.pending);
        EXPECT_EQ(c.freqMode, page.freqMode);
        EXPECT_EQ(c.source1, page.source1);
        clearPending();
        run();
        EXPECT_EQ(1, DmeSource.pending) << "written in every enabled pass";
    }
}

// The switch must not add on each pass: the second pass with it closed leaves 113.45, where a
// repeated addition would give 113.50.
TEST_F(DmeTest, Plus50SwitchAddsAndRemovesFiftyKilohertzOnce) {
    DmeFrequency.value = 113.40;
    press(Plus50);
    EXPECT_TRUE(run());
    EXPECT_NEAR(113.45, DmeFrequency.value, 1e-9);
    EXPECT_EQ(1, DmeFrequency.pending);
    clearPending();
    EXPECT_FALSE(run());
    EXPECT_NEAR(113.45, DmeFrequency.value, 1e-9);
    EXPECT_EQ(0, DmeFrequency.pending);
    release(Plus50);
    EXPECT_TRUE(run());
    EXPECT_NEAR(113.40, DmeFrequency.value, 1e-9);
    EXPECT_EQ(1, DmeFrequency.pending);

    // A frequency with the 50 kHz from the simulator loses them when the switch opens.
    DmeFrequency.value = 110.55;
    press(Plus50);
    run();
    EXPECT_NEAR(110.55, DmeFrequency.value, 1e-9);
    release(Plus50);
    run();
    EXPECT_NEAR(110.50, DmeFrequency.value, 1e-9);
}

// One fine count is 0.10 and stays inside the megahertz, one coarse count is 1.00 inside 108 to
// 118. So 117.95 plus a fine count is 118.05 and folds to 117.05, while a coarse count makes
// 118.95 and folds to 108.95. The switch stays closed so that the trailing 0.05 is kept.
TEST_F(DmeTest, KnobTunesInTheFrequencyPositionKeepingTheFiftyKilohertz) {
    press(Plus50);
    const struct {
        const char* name;
        double start;
        int counter, delta;
        double expected;
    } cases[] = {
        {"fine wraps inside the megahertz", 117.95, Fine, Up, 117.05},
        {"coarse wraps past 118", 117.95, Coarse, Up, 108.95},
        {"fine down", 108.05, Fine, Down, 108.95},
        {"coarse down from 108", 108.45, Coarse, Down, 117.45},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DmeFrequency.value = c.start;
        // This pass lets the handler take up the start value, so the change and the mark checked
        // below come from the turn.
        run();
        clearPending();
        EXPECT_TRUE(turn(c.counter, c.delta));
        EXPECT_NEAR(c.expected, DmeFrequency.value, 1e-9);
        EXPECT_EQ(1, DmeFrequency.pending);
    }
    release(Plus50);
    DmeFrequency.value = 112.30;
    run();
    EXPECT_TRUE(turn(Fine, 2 * Up));
    EXPECT_NEAR(112.50, DmeFrequency.value, 1e-9) << "100 kHz per fine count";
}

// The range is 10 wide, so 107.00 is folded up to 117.00 rather than clamped to 108.00, and this
// counts as a change without a knob turn.
TEST_F(DmeTest, FrequencyFromTheSimulatorIsPulledIntoRange) {
    DmeFrequency.value = 107.00;
    EXPECT_TRUE(run());
    EXPECT_NEAR(117.00, DmeFrequency.value, 1e-9);
    EXPECT_EQ(1, DmeFrequency.pending);
}

// The counters must be followed even while the knob has no effect. Otherwise three fine counts and
// one coarse count would surface in the frequency position and turn 113.40 into 114.70.
TEST_F(DmeTest, KnobDoesNothingInTheSourcePositionsAndItsTurnsAreDropped) {
    DmeFrequency.value = 113.40;
    for (int contact : {Contact1, Contact2}) {
        SCOPED_TRACE(contact);
        press(contact);
        run();
        clearPending();
        EXPECT_FALSE(turn(Fine, 3 * Up));
        EXPECT_FALSE(turn(Coarse, Up));
        EXPECT_NEAR(113.40, DmeFrequency.value, 1e-9);
        EXPECT_EQ(0, DmeFrequency.pending);
        release(contact);
        EXPECT_FALSE(run()) << "back in the frequency position the turns are not applied";
        EXPECT_NEAR(113.40, DmeFrequency.value, 1e-9);
    }
}

TEST_F(DmeTest, DisabledPanelNeitherSetsTheSourceNorKeepsKnobTurns) {
    DmeFrequency.value = 113.40;
    const struct {
        const char* name;
        void (*disable)();
        void (*enable)();
    } ways[] = {
        {"disable switch", [] { press(Disable); }, [] { release(Disable); }},
        {"power off", [] { DmePowerOff.value = 1.0; }, [] { DmePowerOff.value = 0.0; }},
        {"check box", [] { setPanelEnabled(DmeTag, false); }, [] { setPanelEnabled(DmeTag, true); }},
    };
    for (const auto& w : ways) {
        SCOPED_TRACE(w.name);
        w.disable();
        clearPending();
        EXPECT_FALSE(turn(Fine, 2 * Up));
        EXPECT_EQ(0, page.enabled);
        EXPECT_EQ(0, DmeSource.pending);
        EXPECT_EQ(0, DmeFrequency.pending);
        DmeDistance.value = 42.0;
        run();
        EXPECT_EQ(420, page.distance) << "the page values follow the cells even while disabled";
        DmeDistance.value = 0.0;

        w.enable();
        // Had the two fine counts been kept, this pass would report a change and tune to 113.60.
        EXPECT_FALSE(run());
        EXPECT_EQ(1, page.enabled);
        EXPECT_NEAR(113.40, DmeFrequency.value, 1e-9);
    }
}

}  // namespace
