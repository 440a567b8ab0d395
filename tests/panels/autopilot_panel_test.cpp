/*
 * Runs the autopilot panel one pass at a time on a test clock and checks what each pass leaves in
 * the simulator cells and their pending flags, in the page record, and in the list of cue names
 * delivered through a hook. A test sets cells, buttons or knob counters, calls run() and reads the
 * result. The panel reacts to differences between passes, so tests of holds, knobs and altitude
 * crossings first run a pass that fixes the starting point. Tables of independent cases call
 * SetUp() again for each row, because the cells, the page and the panel's own state outlive a row.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "panel_fixture.h"
#include "panels/page_records.h"
#include "panels/panel_reset.h"
#include "panels/panels.h"

using namespace tolvane;
using paneltest::press;
using paneltest::release;
using paneltest::turnCounter;
using Cues = std::vector<std::string>;

namespace {

constexpr int MasterButton = 53;
constexpr int HeadingButton = 54;
constexpr int NavButton = 55;
constexpr int ApproachButton = 56;
constexpr int BackCourseButton = 57;
constexpr int AltitudeButton = 58;
constexpr int UpButton = 59;
constexpr int DownButton = 60;
constexpr int ArmButton = 61;
// These two are counter numbers, not buttons: the panel acts on how far a counter moved since the
// last pass. One count is worth 100 ft on the fine ring and 1000 ft on the coarse one.
constexpr int KnobFine = 14;
constexpr int KnobCoarse = 15;

// The cells takeAll() empties. One left out would keep its pending flag from an earlier pass, and
// a later check for a new write could no longer tell the two apart.
SimValue* const autopilotCells[] = {&ApMaster,      &ApHeadingHold,    &ApNavHold,      &ApApproachHold,
                                    &ApBackCourseHold, &ApAltitudeHold, &ApAltitude,     &ApVerticalSpeed};

class AutopilotPanel : public paneltest::PanelTest {
protected:
    void SetUp() override {
        PanelTest::SetUp();
        resetAutopilotPanel();
        cues.clear();
        // The hook holds a pointer to this fixture, so it must be removed in TearDown() before the
        // fixture is destroyed.
        setAutopilotCueHook([this](const std::string& name) { cues.push_back(name); });
    }
    void TearDown() override {
        setAutopilotCueHook(nullptr);
        PanelTest::TearDown();
    }

    // The panel sees the clock as it stands at the call, and the clock moves on afterwards. A
    // clock.set() just before run() therefore fixes the exact time of that pass, which the tests
    // at 4999 and 5000 ms depend on.
    bool run() { return pass(autopilotPanel); }
    // Pressed in one pass, released in the next; true if either pass reported a change.
    bool key(int input) {
        press(input);
        bool changed = run();
        release(input);
        if (run()) changed = true;
        return changed;
    }
    // The autopilot engaged, as the read cycle would report it.
    static void masterOn() {
        // Only values are set, as for data coming from the simulator, so no write is pending.
        // Altitude hold goes on with the master because the panel makes it follow the master; left
        // at 0, it would be changed by the first pass.
        ApMaster.value = 1.0;
        ApAltitudeHold.value = 1.0;
    }
    // What the write cycle does after the panel cycle.
    static void takeAll() {
        // Clears the pending flags, so that a flag found set later comes from a pass run after
        // this call.
        for (SimValue* cell : autopilotCells) cell->take();
    }

    Cues cues;
    // The page is more than output: altitudeMode and altitudeArmed are also the panel's working
    // state, and tests write them to start in a given mode without pressing buttons.
    AutopilotPage& page = AutopilotPageRecord;
};

// Engaging takes the current vertical speed as the selected one, cut to whole hundreds toward
// zero: 1234 gives 1200, -1234 gives -1200 rather than -1300, and 99 gives 0.
TEST_F(AutopilotPanel, HoldingTheMasterEngagesWithTheVerticalSpeedCut) {
    const struct {
        double verticalSpeed;
        double selected;
    } cases[] = {{1234, 1200}, {-1234, -1200}, {99, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.verticalSpeed);
        SetUp();
        VerticalSpeed.value = c.verticalSpeed;
        // The hold is timed from the last pass that saw the button released, which is the idle
        // pass below, not from the press. The time is read before that pass because run() moves
        // the clock.
        const platform::Tick releasedAt = clock.now();
        run();
        press(MasterButton);
        // Each pass before the 250 ms mark must leave the master off; the single pass after the
        // loop is the first one at or past it.
        while (clock.now() < releasedAt + 250) {
            run();
            EXPECT_EQ(0.0, ApMaster.value);
        }
        run();
        EXPECT_EQ(1.0, ApMaster.value);
        EXPECT_EQ(1, ApMaster.pending);
        EXPECT_EQ(c.selected, ApVerticalSpeed.value);
        EXPECT_EQ(1, ApVerticalSpeed.pending);
        EXPECT_EQ(1.0, ApAltitudeHold.value);
        EXPECT_EQ(1, page.master);
        EXPECT_EQ(c.selected, page.selectedVs);

        // The release that ends the engaging hold does not disengage.
        release(MasterButton);
        run();
        run();
        EXPECT_EQ(1.0, ApMaster.value);
        // Other cues may sound; only the disengage cue is ruled out.
        for (const std::string& cue : cues) EXPECT_NE("autopilot", cue);
    }
}

// With the master already on, the press does nothing and the release disengages, the reverse of
// engaging, which happens during the hold.
TEST_F(AutopilotPanel, ReleasingTheMasterDisengagesWithTheCue) {
    masterOn();
    for (SimValue* hold : {&ApHeadingHold, &ApNavHold, &ApApproachHold, &ApBackCourseHold}) hold->value = 1.0;
    run();
    EXPECT_EQ(1, page.navHold);
    // Emptied here so that the zero pending checks on the four holds prove that disengaging clears
    // their values without queuing writes.
    takeAll();

    press(MasterButton);
    run();
    EXPECT_EQ(1.0, ApMaster.value);
    release(MasterButton);
    run();
    EXPECT_EQ(0.0, ApMaster.value);
    EXPECT_EQ(1, ApMaster.pending);
    EXPECT_EQ(Cues{"autopilot"}, cues);
    EXPECT_EQ(0, page.master);
    for (SimValue* hold : {&ApHeadingHold, &ApNavHold, &ApApproachHold, &ApBackCourseHold}) {
        EXPECT_EQ(0.0, hold->value);
        EXPECT_EQ(0, hold->pending);  // the simulator drops them with the master
    }
    EXPECT_EQ(0, page.navHold);

    // The altitude hold follows the master from the next pass.
    takeAll();
    run();
    EXPECT_EQ(0.0, ApAltitudeHold.value);
    EXPECT_EQ(1, ApAltitudeHold.pending);
}

// Pressing one of the three modes turns it on and writes 0 to both others, even to the one that
// was already off, hence the pending check on both. Pressing it again turns it off and stops the
// heading blink without waiting for the time limit.
TEST_F(AutopilotPanel, LateralHoldsExcludeEachOtherAndBlinkTheHeading) {
    const struct {
        int button;
        SimValue* own;
        SimValue* otherA;
        SimValue* otherB;
    } cases[] = {
        {NavButton, &ApNavHold, &ApApproachHold, &ApBackCourseHold},
        {ApproachButton, &ApApproachHold, &ApNavHold, &ApBackCourseHold},
        {BackCourseButton, &ApBackCourseHold, &ApNavHold, &ApApproachHold},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        SetUp();
        masterOn();
        // One competing mode starts on and the other off, so both situations are covered for each
        // button.
        c.otherA->value = 1.0;
        run();
        takeAll();

        EXPECT_FALSE(key(c.button));  // mode buttons are shown when the group's turn comes
        EXPECT_EQ(1.0, c.own->value);
        EXPECT_EQ(1, c.own->pending);
        for (SimValue* other : {c.otherA, c.otherB}) {
            EXPECT_EQ(0.0, other->value);
            EXPECT_EQ(1, other->pending);
        }
        EXPECT_EQ(1, page.headingBlink);

        clock.advance(1000);
        run();
        EXPECT_EQ(1, page.headingBlink);
        key(c.button);
        EXPECT_EQ(0.0, c.own->value);
        EXPECT_EQ(0, page.headingBlink);  // at once
        clock.advance(1000);
        run();
        EXPECT_EQ(0, page.headingBlink);
    }
}

// The blink is timed from the pass that saw the release: still on at 4999 ms, off at 5000 ms. Only
// the blink ends; the nav hold itself stays engaged.
TEST_F(AutopilotPanel, HeadingBlinkEndsAfterFiveSeconds) {
    masterOn();
    run();
    press(NavButton);
    run();
    release(NavButton);
    const platform::Tick releasedAt = clock.now();
    run();
    clock.set(releasedAt + 4999);
    run();
    EXPECT_EQ(1, page.headingBlink);
    clock.set(releasedAt + 5000);
    run();
    EXPECT_EQ(0, page.headingBlink);
    EXPECT_EQ(1.0, ApNavHold.value);
}

// Unlike the nav, approach and back course buttons, this one starts no blink.
TEST_F(AutopilotPanel, HeadingButtonTogglesHeadingHold) {
    masterOn();
    run();
    key(HeadingButton);
    EXPECT_EQ(1.0, ApHeadingHold.value);
    EXPECT_EQ(1, ApHeadingHold.pending);
    EXPECT_EQ(1, page.headingHold);
    EXPECT_EQ(0, page.headingBlink);
    key(HeadingButton);
    EXPECT_EQ(0.0, ApHeadingHold.value);
}

// A step that would pass a limit is refused whole, not shortened: 99990 + 20 is over 100000, so
// the altitude stays at 99990. The vertical speed moves by 100 and may reach 30000 at the top, but
// -9900 is the lowest value it can step to, since -10000 is already refused. A refused step still
// counts as a change, so key() returns true for each row.
TEST_F(AutopilotPanel, UpAndDownStayInsideTheirLimits) {
    struct Case {
        const char* name;
        int altitudeMode;
        double altitude;
        double verticalSpeed;
        int button;
        double expectedAltitude;
        double expectedVs;
    };
    const Case cases[] = {
        {"altitude up", 1, 5000, 0, UpButton, 5020, 0},
        {"altitude up to the top", 1, 99980, 0, UpButton, 100000, 0},
        {"altitude up refused", 1, 99990, 0, UpButton, 99990, 0},
        {"altitude down to 0", 1, 20, 0, DownButton, 0, 0},
        {"altitude down refused", 1, 10, 0, DownButton, 10, 0},
        {"vs up", 0, 8000, 500, UpButton, 8000, 600},
        {"vs up to the top", 0, 8000, 29900, UpButton, 8000, 30000},
        {"vs up refused", 0, 8000, 29950, UpButton, 8000, 29950},
        {"vs down accepted", 0, 8000, -9800, DownButton, 8000, -9900},
        {"vs down refused", 0, 8000, -9900, DownButton, 8000, -9900},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        masterOn();
        page.altitudeMode = c.altitudeMode;
        page.altitudeArmed = 1;  // keeps the target where it is in vertical-speed mode
        ApAltitude.value = c.altitude;
        ApVerticalSpeed.value = c.verticalSpeed;
        run();
        EXPECT_TRUE(key(c.button));
        EXPECT_EQ(c.expectedAltitude, ApAltitude.value);
        EXPECT_EQ(c.expectedVs, ApVerticalSpeed.value);
        EXPECT_EQ(c.expectedAltitude, page.selectedAltitude);
        EXPECT_EQ(c.expectedVs, page.selectedVs);
        EXPECT_EQ(1 - c.altitudeMode, page.vsMode);
    }
}

// While unarmed in vertical-speed mode, each pass sets the target to the current altitude plus the
// selected vertical speed, for example 3000 - 500 = 2500. The target thus stays on the side the
// aircraft is moving to.
TEST_F(AutopilotPanel, VerticalSpeedModeKeepsTheTargetAhead) {
    const struct {
        double verticalSpeed;
        double target;
    } cases[] = {{-500, 2500}, {500, 3500}, {0, 3000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.verticalSpeed);
        SetUp();
        masterOn();
        ApAltitude.value = 8000;
        ApVerticalSpeed.value = c.verticalSpeed;
        Altitude.value = 3000;
        // Repeated because both cells must be set again in each pass, even when the target has not
        // changed since the last one.
        for (int i = 0; i < 3; ++i) {
            ApAltitudeHold.value = 0.0;  // the simulator dropped it
            run();
            EXPECT_EQ(c.target, ApAltitude.value);
            EXPECT_EQ(1, ApAltitude.pending);
            EXPECT_EQ(1.0, ApAltitudeHold.value);
            takeAll();
        }
        EXPECT_EQ(1, page.vsMode);
        EXPECT_EQ(0, page.armedShown);
    }
}

TEST_F(AutopilotPanel, ArmedCaptureLeavesTheTarget) {
    masterOn();
    ApAltitude.value = 8000;
    ApVerticalSpeed.value = -500;
    Altitude.value = 3000;
    key(ArmButton);
    EXPECT_EQ(1, page.altitudeArmed);
    EXPECT_EQ(1, page.armedShown);
    takeAll();
    // Written again after arming, so the check starts from a known target whatever the two passes
    // of the key press did to it. Armed, the pass must neither change it nor queue a write.
    ApAltitude.value = 8000;
    run();
    EXPECT_EQ(8000.0, ApAltitude.value);
    EXPECT_EQ(0, ApAltitude.pending);

    // Disarming gives the target back to the vertical-speed rule, 3000 - 500 = 2500.
    key(ArmButton);
    EXPECT_EQ(0, page.armedShown);
    EXPECT_EQ(2500.0, ApAltitude.value);
}

TEST_F(AutopilotPanel, AltitudeButtonSwitchesModesAndTakesTheAltitude) {
    masterOn();
    Altitude.value = 3456;
    run();
    key(AltitudeButton);
    EXPECT_EQ(1, page.altitudeMode);
    EXPECT_EQ(0, page.vsMode);
    EXPECT_EQ(3440.0, ApAltitude.value);  // cut to a multiple of 20 ft
    key(AltitudeButton);
    EXPECT_EQ(0, page.altitudeMode);
    EXPECT_EQ(1, page.vsMode);

    // Armed: going back to altitude mode keeps the selected altitude.
    page.altitudeArmed = 1;
    ApAltitude.value = 7000;
    key(AltitudeButton);
    EXPECT_EQ(1, page.altitudeMode);
    EXPECT_EQ(7000.0, ApAltitude.value);
}

// A turn sets both altitude mode and arming; a refused turn sets neither. An altitude outside the
// range is different: 120000 is pulled to 100000 without any knob movement and has the same
// effects as a turn. The master stays off, so the vertical-speed rule does not move the altitude
// and hide a refusal.
TEST_F(AutopilotPanel, KnobSetsTheAltitudeAndArms) {
    struct Case {
        const char* name;
        double start;
        int fine;    // counter movement; a falling counter raises the altitude
        int coarse;
        double expected;
        bool changed;
    };
    const Case cases[] = {
        {"fine up", 5000, -1, 0, 5100, true},
        {"coarse up", 5000, 0, -1, 6000, true},
        {"fine down two", 5000, 2, 0, 4800, true},
        {"above the top refused", 99950, 0, -1, 99950, false},
        {"below 0 refused", 50, 1, 0, 50, false},
        {"from the simulator out of range", 120000, 0, 0, 100000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        paneltest::setCounter(KnobFine, 100);
        paneltest::setCounter(KnobCoarse, 100);
        ApAltitude.value = c.start;
        // A disabled pass records the counter positions without acting on them. Without it, the
        // jump to 100 could be taken for a turn.
        setPanelEnabled(AutopilotTag, false);
        run();  // takes the counters as they are
        setPanelEnabled(AutopilotTag, true);

        turnCounter(KnobFine, c.fine);
        turnCounter(KnobCoarse, c.coarse);
        EXPECT_EQ(c.changed, run());
        EXPECT_EQ(c.expected, ApAltitude.value);
        EXPECT_EQ(c.changed ? 1 : 0, ApAltitude.pending);
        EXPECT_EQ(c.changed ? 1 : 0, page.altitudeMode);
        EXPECT_EQ(c.changed ? 1 : 0, page.altitudeArmed);
        EXPECT_EQ(c.expected, page.selectedAltitude);
    }
}

// Disabling switches the master off once and without the cue that the button gives; the next
// disabled pass queues nothing more. The three coarse counts would add 3000 ft, so 5000 after
// enabling shows that they were consumed rather than saved up.
TEST_F(AutopilotPanel, DisablingDisengagesAndDropsKnobTurns) {
    const struct {
        const char* name;
        bool powerOff;
    } cases[] = {{"box unticked", false}, {"power off", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        masterOn();
        ApAltitude.value = 5000;
        page.altitudeMode = 1;
        run();
        takeAll();
        cues.clear();

        if (c.powerOff)
            AutopilotPowerOff.value = 1.0;
        else
            setPanelEnabled(AutopilotTag, false);
        turnCounter(KnobCoarse, -3);
        EXPECT_FALSE(run());
        EXPECT_EQ(0, page.enabled);
        EXPECT_EQ(0.0, ApMaster.value);
        EXPECT_EQ(1, ApMaster.pending);
        EXPECT_TRUE(cues.empty());
        takeAll();
        EXPECT_FALSE(run());
        EXPECT_EQ(0, ApMaster.pending);

        AutopilotPowerOff.value = 0.0;
        setPanelEnabled(AutopilotTag, true);
        EXPECT_FALSE(run());
        EXPECT_EQ(1, page.enabled);
        EXPECT_EQ(5000.0, ApAltitude.value);
    }
}

// Approaching, the alert is steady from 1000 ft down to 200 ft away, both included, and the cue
// sounds only on entering that band. Leaving, the same band blinks with the other cue. Beyond 1000
// ft the alerter starts over, so coming back to 900 ft counts as approaching again. The steps
// build on each other and must stay in order.
TEST_F(AutopilotPanel, AlerterApproachingAndLeavingTheSelectedAltitude) {
    ApAltitude.value = 5000;  // master off: the alerter still runs
    Altitude.value = 3500;
    run();
    cues.clear();

    struct Step {
        double altitude;
        Cues cues;
        int steady;
        int blink;
    };
    const Step approach[] = {
        {3900, {}, 0, 0},   {4000, {"alert_to"}, 1, 0}, {4500, {}, 1, 0},
        {4800, {}, 1, 0},   {4801, {}, 0, 0},           {4999, {}, 0, 0},
    };
    for (const Step& s : approach) {
        SCOPED_TRACE(s.altitude);
        Altitude.value = s.altitude;
        run();
        EXPECT_EQ(s.cues, cues);
        EXPECT_EQ(s.steady, page.alertSteady);
        EXPECT_EQ(s.blink, page.alertBlink);
        cues.clear();
    }

    // Reaching it lights the alert for three seconds.
    Altitude.value = 5000;
    const platform::Tick reachedAt = clock.now();
    run();
    EXPECT_EQ(1, page.alertSteady);
    clock.set(reachedAt + 3000);
    run();
    EXPECT_EQ(1, page.alertSteady);
    clock.set(reachedAt + 3001);
    run();
    EXPECT_EQ(0, page.alertSteady);

    // By now the three-second light has run out, so the steady flag in these steps comes from the
    // band alone.
    const Step leave[] = {
        {5100, {}, 0, 0}, {5200, {"alert_from"}, 0, 1}, {5900, {}, 0, 1},
        {6000, {}, 0, 1}, {6001, {}, 0, 0},             {5900, {"alert_to"}, 1, 0},
    };
    for (const Step& s : leave) {
        SCOPED_TRACE(s.altitude);
        Altitude.value = s.altitude;
        run();
        EXPECT_EQ(s.cues, cues);
        EXPECT_EQ(s.steady, page.alertSteady);
        EXPECT_EQ(s.blink, page.alertBlink);
        cues.clear();
    }
}

// Crossing 1000 ft still gives the cue; only the steady light is held back. Arming keeps the
// target at 5000, which vertical-speed mode would otherwise move to 3900 + 500.
TEST_F(AutopilotPanel, SteadyAlertStaysDarkWhileAVerticalSpeedIsSelected) {
    masterOn();
    page.altitudeArmed = 1;
    ApAltitude.value = 5000;
    ApVerticalSpeed.value = 500;
    Altitude.value = 3900;
    run();
    cues.clear();
    Altitude.value = 4000;
    run();
    EXPECT_EQ(Cues{"alert_to"}, cues);
    EXPECT_EQ(0, page.alertSteady);
}

// A height is called when the last altitude was above it and the new one is at or below it. So 100
// to 90 calls only 90, and a large drop calls each height passed, from the top down. The calls
// need a negative vertical speed. The dart cue follows the same crossing rule at 180 but ignores
// the vertical speed, and comes last when several cues fall in one pass.
TEST_F(AutopilotPanel, HeightCalloutsWhileDescendingAndDart) {
    struct Case {
        double from;
        double to;
        double verticalSpeed;
        Cues cues;
    };
    const Case cases[] = {
        {101, 100, -500, {"100"}},
        {100, 90, -500, {"90"}},
        {95, 38, -500, {"90", "80", "70", "60", "50", "40"}},
        {95, 38, 0, {}},
        {95, 38, 200, {}},
        {200, 180, 300, {"dart"}},
        {181, 180, -1, {"dart"}},
        {200, 181, -1, {}},
        {180, 100, -1, {"100"}},
        {250, 5, -1000, {"100", "90", "80", "70", "60", "50", "40", "30", "20", "10", "dart"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
        SetUp();
        masterOn();
        page.altitudeArmed = 1;
        ApAltitude.value = 190;  // close enough that the alerter stays quiet
        VerticalSpeed.value = c.verticalSpeed;
        Altitude.value = c.from;
        // Gives the panel the altitude to compare with; cues from this pass are dropped because
        // only the second one is tested.
        run();
        cues.clear();
        Altitude.value = c.to;
        run();
        EXPECT_EQ(c.cues, cues);
    }
}

// The same kind of drop as the longest row above, 250 to 5, which gives eleven cues with the
// master on.
TEST_F(AutopilotPanel, NoCalloutsWithTheMasterOff) {
    ApAltitude.value = 190;
    VerticalSpeed.value = -500;
    Altitude.value = 250;
    run();
    Altitude.value = 5;
    run();
    EXPECT_TRUE(cues.empty());
}

}  // namespace
