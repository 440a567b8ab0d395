/*
 * Runs the ADF panel one pass at a time on a clock the tests control, and checks the simulator
 * cells and the page record it leaves behind. A test changes an input, a knob counter, a cell or
 * the clock, and the panel notices at its next pass. The result of a pass is checked too: true
 * when the operator changed something shown, false when only the clock moved on. A cell's pending
 * flag marks a value to be sent to the simulator, so tests clear it before the step they examine.
 * Cells and page record are global, which is why the panel is reset both before and after each
 * test.
 */
#include <gtest/gtest.h>

#include "panel_fixture.h"
#include "panels/cells.h"
#include "panels/page_records.h"
#include "panels/panel_reset.h"
#include "panels/panels.h"
#include "sim/sim_writes.h"

using namespace tolvane;
using namespace paneltest;

namespace {

constexpr int Disable = 78, Indicator = 73, Receive = 72, FrequencyButton = 74, TimeMode = 75,
              SetReset = 76, StepInput = 77;
constexpr int Fine = 13, Coarse = 12;
// Both rings raise the value when their counter decreases.
constexpr int Up = -1, Down = +1;
constexpr int PassesToLongPress = 80;  // 80 x 25 ms = 2000 ms
// 82 x 25 ms = 2050 ms of passes with the needle in the window before the search moves the
// frequency.
constexpr int PassesPerSearchStep = 82;

class AdfTest : public PanelTest {
protected:
    // The order matters. The first pass takes up the counter positions and may tune by the jump
    // from 0 to 100, so the frequencies are stored only after it. The second pass lets the panel
    // see them before the test begins.
    void SetUp() override {
        PanelTest::SetUp();
        resetAdfPanel();
        press(StepInput);  // 1 kHz steps unless a test opens input 77
        // Counters away from the 255/0 passage. A disabled ADF does not track its knob, so the
        // first pass applies the move from 0; the start values are stored again after it.
        setCounter(Fine, 100);
        setCounter(Coarse, 100);
        run();
        AdfActive.value = 200.0;
        AdfStandby.value = 200.0;
        // Drops a flag the first pass may have left, or tests would take it for their own change.
        AdfActive.pending = 0;
        run();
    }
    void TearDown() override {
        resetAdfPanel();
        PanelTest::TearDown();
    }
    bool run() { return pass(adfPanel); }
    // Two passes, since the panel has to see the input closed and then open again. Only the result
    // of the release pass is returned; a change reported by the press pass is lost here.
    bool tap(int input) {
        press(input);
        run();
        release(input);
        return run();
    }
    bool turn(int counter, int delta) {
        turnCounter(counter, delta);
        return run();
    }
    // Passes every 25 ms up to t, then one pass exactly at t; its result.
    bool runAt(platform::Tick t) {
        while (platform::tickDiff(t, clock.now()) >= static_cast<std::int32_t>(PassMs)) run();
        // The panel is called directly so that the clock stays exactly at t. The next call can
        // then ask for a time just 1 ms later, as the alarm test does with 4999 and 5000.
        clock.set(t);
        return adfPanel();
    }

    AdfPage& page = AdfPageRecord;
};

TEST_F(AdfTest, KnobTunesTheStandbyFrequencyInTheFrequencyDisplay) {
    // No digit carries into the next. With 1 kHz steps 379 goes up to 370, and with 10 kHz steps
    // 399 goes up to 309. The coarse ring moves by 100 and stays below 1800: 1750 goes up to 250,
    // and 250 goes down to 1750.
    const struct {
        const char* name;
        bool tenKhzSteps;  // input 77 open
        double start;
        int counter, delta;
        int expected;
    } cases[] = {
        {"1 kHz steps wrap inside the tens", false, 379, Fine, Up, 370},
        {"10 kHz steps", true, 379, Fine, Up, 389},
        {"10 kHz steps wrap inside the hundreds", true, 399, Fine, Up, 309},
        {"1 kHz down", false, 370, Fine, Down, 379},
        {"coarse wraps past 1800", false, 1750, Coarse, Up, 250},
        {"coarse down from 200", false, 250, Coarse, Down, 1750},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Input 77 closed means 1 kHz steps, hence the negation.
        setInput(StepInput, !c.tenKhzSteps);
        AdfStandby.value = c.start;
        AdfActive.value = 500;
        AdfActive.pending = 0;
        EXPECT_TRUE(turn(c.counter, c.delta));
        EXPECT_EQ(c.expected, AdfStandby.value);
        EXPECT_EQ(0, AdfStandby.pending) << "the standby stays in the program";
        EXPECT_EQ(c.expected, page.standbyKhz);
        EXPECT_EQ(500, AdfActive.value);
        EXPECT_EQ(0, AdfActive.pending);
    }
}

TEST_F(AdfTest, DisplayModesAndTheFrequencyButton) {
    AdfActive.value = 327;
    AdfStandby.value = 410;
    // In the frequency display the button exchanges the two values. Only the active one is flagged
    // for sending.
    EXPECT_TRUE(tap(FrequencyButton));
    EXPECT_EQ(410, AdfActive.value);
    EXPECT_EQ(327, AdfStandby.value);
    EXPECT_EQ(1, AdfActive.pending);
    EXPECT_EQ(410, page.activeKhz);
    EXPECT_EQ(327, page.standbyKhz);

    // The first press shows the timer, and further presses alternate between flight time and
    // timer. They never lead back to the frequencies; that takes the frequency button.
    EXPECT_TRUE(tap(TimeMode));
    EXPECT_EQ(1, page.etMode);
    EXPECT_EQ(0, page.fltMode);
    EXPECT_TRUE(tap(TimeMode));
    EXPECT_EQ(0, page.etMode);
    EXPECT_EQ(1, page.fltMode);
    EXPECT_TRUE(tap(TimeMode));
    EXPECT_EQ(1, page.etMode);
    EXPECT_EQ(0, page.fltMode);

    // Cleared so that the check below proves that no exchange took place.
    AdfActive.pending = 0;
    EXPECT_TRUE(tap(FrequencyButton)) << "from a clock display it only returns to the frequencies";
    EXPECT_EQ(0, page.etMode);
    EXPECT_EQ(0, page.fltMode);
    EXPECT_EQ(410, AdfActive.value);
    EXPECT_EQ(0, AdfActive.pending);
}

TEST_F(AdfTest, KnobTunesTheActiveFrequencyWhileAClockIsShown) {
    // Leaves the frequency display, which moves the knob's effect from the standby to the active
    // frequency. That one is flagged for sending at once.
    tap(TimeMode);
    AdfActive.value = 327;
    AdfStandby.value = 410;
    AdfActive.pending = 0;
    EXPECT_TRUE(turn(Fine, Up));
    EXPECT_EQ(328, AdfActive.value);
    EXPECT_EQ(1, AdfActive.pending);
    EXPECT_EQ(410, AdfStandby.value);
}

TEST_F(AdfTest, HoldingSetResetSetsACountdownFromFiftyNineFiftyNine) {
    press(SetReset);
    // 79 passes with the button down change nothing; the 80th opens the setting.
    for (int i = 1; i < PassesToLongPress; ++i) EXPECT_FALSE(run());
    EXPECT_TRUE(run()) << "the 2-second mark";
    EXPECT_EQ(1, page.etSetting);
    EXPECT_EQ(1, page.etMode);
    EXPECT_EQ(59, page.etMinutes);
    EXPECT_EQ(59, page.etSeconds);
    release(SetReset);
    run();
    // If this release counted as a short press, it would end the setting as soon as it began.
    EXPECT_EQ(1, page.etSetting) << "the release after the hold does nothing";

    // Each row starts from the result of the row before, beginning at 59:59. Minutes and seconds
    // wrap separately within 0 to 59 and never carry into each other.
    const struct {
        int counter, delta, minutes, seconds;
    } turns[] = {
        {Coarse, Down, 58, 59},
        {Coarse, Up, 59, 59},
        {Fine, Up, 59, 0},     // seconds wrap inside the minute
        {Fine, Down, 59, 59},
        {Coarse, Up, 0, 59},   // 59:59 wraps to 0:59
        {Coarse, Down, 59, 59},
        {Coarse, Down, 58, 59},
    };
    for (const auto& t : turns) {
        SCOPED_TRACE(t.minutes * 100 + t.seconds);
        EXPECT_TRUE(turn(t.counter, t.delta));
        EXPECT_EQ(t.minutes, page.etMinutes);
        EXPECT_EQ(t.seconds, page.etSeconds);
    }
    clock.advance(60000);
    run();
    EXPECT_EQ(58, page.etMinutes) << "the time stands while it is set";

    // The tap makes its press pass now and its release pass one step later, and the countdown
    // starts from the latter. From 58:59, 61 seconds later, 57:58 is left.
    const platform::Tick start = clock.now() + PassMs;  // the pass of the release
    EXPECT_TRUE(tap(SetReset));
    EXPECT_EQ(0, page.etSetting);
    EXPECT_EQ(1, page.etMode);
    EXPECT_EQ(58, page.etMinutes);
    EXPECT_EQ(59, page.etSeconds);
    runAt(start + 61000);
    EXPECT_EQ(57, page.etMinutes);
    EXPECT_EQ(58, page.etSeconds);
}

TEST_F(AdfTest, CountdownOfFiveSecondsEndsInTheAlarm) {
    press(SetReset);
    for (int i = 0; i < PassesToLongPress; ++i) run();
    release(SetReset);
    run();
    // All 59 counts arrive in a single pass and must all be applied: 59 - 59 = 0 minutes, then 59
    // - 54 = 5 seconds.
    EXPECT_TRUE(turn(Coarse, 59 * Down));  // 0:59
    EXPECT_TRUE(turn(Fine, 54 * Down));    // 0:05
    ASSERT_EQ(0, page.etMinutes);
    ASSERT_EQ(5, page.etSeconds);

    press(SetReset);
    run();
    release(SetReset);
    // The next pass runs at this time and sees the release, so the countdown starts at t and the
    // table below can count from it.
    const platform::Tick t = clock.now();
    EXPECT_TRUE(run());
    EXPECT_EQ(5, page.etSeconds);
    EXPECT_EQ(0, page.etAlarm);

    // Remaining time is cut to whole seconds: 999 ms after the start 4001 ms are left, which shows
    // 4. After zero the timer counts up, so t + 6000 shows 1. The alarm comes on there, not at
    // zero, and lasts 15 seconds, until t + 21000.
    const struct {
        platform::Tick at;
        int seconds, alarm;
    } shown[] = {
        {t + 999, 4, 0},   {t + 1000, 4, 0},  {t + 4999, 0, 0}, {t + 5000, 0, 0},
        {t + 5999, 0, 0},  {t + 6000, 1, 1},  {t + 6999, 1, 1}, {t + 7000, 2, 1},
        {t + 20999, 15, 1}, {t + 21000, 16, 0}, {t + 25000, 20, 0},
    };
    for (const auto& s : shown) {
        SCOPED_TRACE(s.at - t);
        EXPECT_FALSE(runAt(s.at)) << "the clock alone is no change";
        EXPECT_EQ(0, page.etMinutes);
        EXPECT_EQ(s.seconds, page.etSeconds);
        EXPECT_EQ(s.alarm, page.etAlarm);
    }

    EXPECT_TRUE(tap(SetReset)) << "a press restarts the timer from 0:00";
    EXPECT_EQ(0, page.etSeconds);
    EXPECT_EQ(0, page.etAlarm);
    // The passes of the tap add only some 25 ms steps, too little to reach the fourth second.
    clock.advance(3000);
    run();
    EXPECT_EQ(3, page.etSeconds);
}

TEST_F(AdfTest, TimerAndFlightTimeCountFromTheFirstPassAndKeepRunningWhileDisabled) {
    clock.advance(61 * 60 * 1000 + 5000);
    run();
    EXPECT_EQ(1, page.fltMinutes) << "minutes modulo 60";
    EXPECT_EQ(5, page.fltSeconds);
    EXPECT_EQ(1, page.etMinutes);

    AdfPowerOff.value = 1.0;
    clock.advance(10000);
    // The clock moves on 10 seconds while the panel is off. The page keeps showing 5 until the
    // first enabled pass, which must jump to 15 and not go on from 5.
    EXPECT_FALSE(run());
    EXPECT_EQ(0, page.enabled);
    EXPECT_EQ(5, page.fltSeconds) << "the display is frozen";
    AdfPowerOff.value = 0.0;
    run();
    EXPECT_EQ(15, page.fltSeconds) << "the clock was not";
}

TEST_F(AdfTest, HalfKilohertzSearchWhileTheNeedleRestsAtNinety) {
    AdfActive.value = 327;
    AdfBearing.value = 90.0;
    // The search tries offsets of +0.5, -0.5 and 0 around the tuned 327 and then starts over. The
    // page shows 327 throughout, so the step itself returns false, although the new value is
    // flagged for sending.
    const double expected[] = {327.5, 326.5, 327.0, 327.5};
    for (double e : expected) {
        SCOPED_TRACE(e);
        AdfActive.pending = 0;
        for (int i = 1; i < PassesPerSearchStep; ++i) {
            EXPECT_FALSE(run());
            EXPECT_EQ(327, page.activeKhz);
        }
        EXPECT_EQ(0, AdfActive.pending);
        EXPECT_FALSE(run());
        EXPECT_EQ(e, AdfActive.value);
        EXPECT_EQ(1, AdfActive.pending);
        EXPECT_EQ(327, page.activeKhz);
    }
}

TEST_F(AdfTest, SearchCountsOnlyPassesInsideTheWindowAndTuningResetsIt) {
    AdfActive.value = 327;
    AdfBearing.value = 89.9;
    // 89.9 and 90.1 are still inside the window and 90.2 is not. 40 + 41 = 81 passes count, one
    // short of a step, and the 100 in between neither count nor clear.
    for (int i = 0; i < 40; ++i) run();
    AdfBearing.value = 90.2;
    for (int i = 0; i < 100; ++i) run();
    AdfBearing.value = 90.1;
    for (int i = 0; i < 41; ++i) run();
    EXPECT_EQ(327.0, AdfActive.value);
    run();
    EXPECT_EQ(327.5, AdfActive.value) << "passes outside the window do not reset the count";

    tap(TimeMode);
    // The knob works from the tuned 327 and not from the 327.5 the search had reached, which gives
    // 328.
    EXPECT_TRUE(turn(Fine, Up));
    EXPECT_EQ(328.0, AdfActive.value) << "tuning drops the offset";
    for (int i = 1; i < PassesPerSearchStep - 1; ++i) run();  // the turn's pass counted too
    EXPECT_EQ(328.0, AdfActive.value);
    run();
    EXPECT_EQ(328.5, AdfActive.value) << "and restarts the count";

    // The first press only leaves the clock display; the second exchanges. The standby receives
    // 328.0, not the 328.5 the search had set.
    EXPECT_TRUE(tap(FrequencyButton));
    EXPECT_TRUE(tap(FrequencyButton)) << "an exchange also drops the offset";
    EXPECT_EQ(200.0, AdfActive.value);
    EXPECT_EQ(328.0, AdfStandby.value);
}

TEST_F(AdfTest, HalfKilohertzFromTheSimulatorIsCut) {
    AdfActive.value = 1234.5;
    run();
    // Cut, not rounded, and not flagged: the correction stays in the program and is not sent back.
    EXPECT_EQ(1234.0, AdfActive.value);
    EXPECT_EQ(0, AdfActive.pending);
}

TEST_F(AdfTest, ReceiveAndIndicatorSwitches) {
    const struct {
        int input;
        SimValue& cell;
        std::int32_t AdfPage::*field;
    } switches[] = {
        {Receive, AdfSwitch, &AdfPage::receiveSwitch},
        {Indicator, AdfIndicator, &AdfPage::indicatorSwitch},
    };
    for (const auto& s : switches) {
        SCOPED_TRACE(s.input);
        press(s.input);
        EXPECT_TRUE(run());
        EXPECT_EQ(1.0, s.cell.value);
        EXPECT_EQ(1, s.cell.pending);
        EXPECT_EQ(1, page.*s.field);
        s.cell.pending = 0;
        // A switch is flagged only when it changes. Without this, a closed switch would be sent
        // again on each pass.
        EXPECT_FALSE(run());
        EXPECT_EQ(0, s.cell.pending);
        release(s.input);
        EXPECT_TRUE(run());
        EXPECT_EQ(0.0, s.cell.value) << "opened: the write side sends 1799 kHz meanwhile";
        EXPECT_EQ(1, s.cell.pending);
        EXPECT_EQ(0, page.*s.field);
    }
}

TEST_F(AdfTest, OpenReceiveSwitchSendsEighteenNinetyNineUntilItCloses) {
    // The staging record is global too, so it is cleared before and after the test.
    resetSimWritesForTests();
    AdfActive.value = 327;
    // The pass has to come first: it flags the cells that staging then picks up.
    auto passAndStage = [this] {
        run();
        stagePendingCells();
    };
    press(Receive);
    passAndStage();
    EXPECT_EQ(1, simStaging.adfDirty);
    // The frequency is staged as decimal digits, one per four bits: 327 becomes 0x0327.
    EXPECT_EQ(0x0327, simStaging.adfMain);
    EXPECT_EQ(0x0000, simStaging.adfExtension);

    release(Receive);
    simStaging.adfDirty = 0;
    passAndStage();
    EXPECT_EQ(0.0, AdfSwitch.value);
    EXPECT_EQ(1, simStaging.adfDirty);
    // 1799 split over two words: the lower three digits in the main word and the thousands digit
    // in the upper byte of the extension.
    EXPECT_EQ(0x0799, simStaging.adfMain);
    EXPECT_EQ(0x0100, simStaging.adfExtension);

    tap(TimeMode);
    turnCounter(Fine, Up);  // tuned while the receiver is off: the new frequency waits
    passAndStage();
    EXPECT_EQ(328.0, AdfActive.value);
    // Still flagged, because staging sends 1799 while the receiver is off. The flag keeps 328 from
    // being lost, and it is cleared once 328 has gone out.
    EXPECT_EQ(1, AdfActive.pending);
    EXPECT_EQ(0x0799, simStaging.adfMain);

    press(Receive);
    passAndStage();
    EXPECT_EQ(0x0328, simStaging.adfMain);
    EXPECT_EQ(0, AdfActive.pending);
    resetSimWritesForTests();
}

TEST_F(AdfTest, DisabledPanelReturnsAtOnceAndKeepsKnobCountsForLater) {
    const struct {
        const char* name;
        void (*disable)();
        void (*enable)();
    } ways[] = {
        {"disable switch", [] { press(Disable); }, [] { release(Disable); }},
        {"power off", [] { AdfPowerOff.value = 1.0; }, [] { AdfPowerOff.value = 0.0; }},
        {"check box", [] { setPanelEnabled(AdfTag, false); }, [] { setPanelEnabled(AdfTag, true); }},
    };
    for (const auto& w : ways) {
        SCOPED_TRACE(w.name);
        AdfStandby.value = 300;
        // Settles the new standby value and releases left from the previous way, so the next pass
        // has nothing of its own to report.
        run();
        w.disable();
        EXPECT_FALSE(turn(Fine, 3 * Up));
        // Unlike knob counts, a button pressed and released while disabled is lost: no exchange
        // follows when the panel comes back.
        EXPECT_FALSE(tap(FrequencyButton));
        EXPECT_EQ(0, page.enabled);
        EXPECT_EQ(300, AdfStandby.value);
        w.enable();
        EXPECT_TRUE(run());
        // The panel compares the counter with its position at the last enabled pass, so the three
        // counts show up as one move: 300 + 3.
        EXPECT_EQ(303, AdfStandby.value) << "counts made while disabled are applied now";
        EXPECT_EQ(1, page.enabled);
    }
}

}  // namespace
