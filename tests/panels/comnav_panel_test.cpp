/*
 * Drives the two COM/NAV panels through simulated inputs and knob counters, one pass at a time,
 * and checks the frequency, course and preset cells, the page records and the presets written to
 * the radio settings file. The fixture first runs a disabled and then an enabled pass, so knobs
 * and buttons start from known positions. Helpers then turn a knob, tap a button or hold it for
 * two seconds and return whether the pass reported a change. Modes and direct tuning last from
 * pass to pass, so the order of steps within a test matters.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/test_files.h"
#include "panel_fixture.h"
#include "panels/cells.h"
#include "panels/page_records.h"
#include "panels/panel_reset.h"
#include "panels/panels.h"
#include "platform/paths.h"
#include "platform/profile.h"

using namespace tolvane;
using namespace paneltest;

namespace {

// COM/NAV 1 bindings.
constexpr int ComFine = 2, ComCoarse = 4, NavFine = 3, NavCoarse = 5;
// The panel 2 tests use bare numbers instead: inputs 30, 32 and 33 match 20, 22 and 23 here, and
// counters 6 and 7 match 2 and 3.
constexpr int ComSwap = 22, ChannelButton = 23, NavSwap = 24, NavMode = 25, Disable = 26;
// These two are read as levels, not as presses: what counts is whether the input is closed while a
// knob turns.
constexpr int ComStep = 20, NavKnobInput = 21;

// A counter change that raises the value by one fine step, and one that raises it by one
// coarse step (the COM and NAV coarse steps are negative).
constexpr int FineUp = -1, FineDown = +1, CoarseUp = +1, CoarseDown = -1;

// Counted from the last pass that saw the button released, so the 80th pass with it pressed is the
// first at 2000 ms.
constexpr int PassesToLongPress = 80;  // 80 x 25 ms = 2000 ms

class ComNavTest : public PanelTest {
protected:
    void SetUp() override {
        PanelTest::SetUp();
        resetComNavPanels();
        press(ComStep);  // 25 kHz steps unless a test opens input 20
        // Counters away from the 255/0 passage, which the knobs do not count; a disabled
        // first pass lets the knobs take them as they are.
        for (int c = 2; c <= 9; ++c) setCounter(c, 100);
        setPanelEnabled(Com1Tag, false);
        setPanelEnabled(Com2Tag, false);
        comNav2Panel();  // no pass period of its own: panel 1's passes set the pace
        run();
        setPanelEnabled(Com1Tag, true);
        setPanelEnabled(Com2Tag, true);
        // Enabled idle passes: the buttons see themselves released (the hold time counts from there).
        comNav2Panel();
        run();
        // Any write queued by the setup passes is dropped, so a pending flag seen in a test comes
        // from the test's own steps.
        clearPending();
    }
    void TearDown() override {
        // Tests may end in direct tuning or in a programming mode, and that state lives in the
        // panels, not in the fixture.
        resetComNavPanels();
        PanelTest::TearDown();
    }

    // Covers the cells of panel 1 only, and leaves their values alone.
    static void clearPending() {
        for (SimValue* c : {&Com1Active, &Com1Standby, &Nav1Active, &Nav1Standby, &Nav1Obs, &Nav1KnobMode})
            c->pending = 0;
        for (SimValue& p : Com1Presets) p.pending = 0;
    }

    bool run() { return pass(comNav1Panel); }
    // A short press: one pass pressed, one released; the result of the release pass.
    bool tap(int input) {
        // The result of the press pass is dropped, because short presses take effect on release.
        // Two passes stay far below the two seconds of a long press.
        press(input);
        run();
        release(input);
        return run();
    }
    // Holds input until its long press fires; the result of that pass.
    bool holdToLongPress(int input) {
        press(input);
        for (int i = 1; i < PassesToLongPress; ++i) run();
        return run();
    }
    // Counters are never set back between turns; only the movement since the last pass matters.
    bool turn(int counter, int delta) {
        turnCounter(counter, delta);
        return run();
    }

    ComNavPage& page = ComNav1Page;
};

struct KnobCase {
    const char* name;
    double start;
    bool step50;  // input 20 open
    int counter, delta;
    double expected;
};

// The fine ring wraps within its megahertz and never carries: 135.975 + 0.025 gives 135.000, and
// 121.900 + 3 x 0.050 gives 121.050, not 122.050. The coarse ring keeps the decimals and wraps
// between 118 and 135, so 118.500 - 1 gives 135.500.
TEST_F(ComNavTest, ComKnobTunesTheStandbyFrequency) {
    const KnobCase cases[] = {
        {"fine wraps inside the megahertz", 135.975, false, ComFine, FineUp, 135.000},
        {"fine down from the bottom", 118.000, false, ComFine, FineDown, 118.975},
        {"coarse wraps past 136", 135.975, false, ComCoarse, CoarseUp, 118.975},
        {"coarse down from 118", 118.500, false, ComCoarse, CoarseDown, 135.500},
        {"input 20 closed: 25 kHz", 121.500, false, ComFine, FineUp, 121.525},
        {"input 20 open: 50 kHz", 121.500, true, ComFine, FineUp, 121.550},
        {"three fine counts of 50", 121.900, true, ComFine, 3 * FineUp, 121.050},
    };
    for (const KnobCase& c : cases) {
        SCOPED_TRACE(c.name);
        setInput(ComStep, !c.step50);
        Com1Standby.value = c.start;
        Com1Active.value = 120.0;
        clearPending();
        EXPECT_TRUE(turn(c.counter, c.delta));
        EXPECT_NEAR(c.expected, Com1Standby.value, 1e-9);
        EXPECT_EQ(1, Com1Standby.pending);
        EXPECT_EQ(0, Com1Active.pending);
        // The page holds hundredths of a megahertz, so the third decimal is cut: 121.525 shows as
        // 12152. The 0.1 keeps a product that lands just under a whole number from being cut one
        // too low.
        EXPECT_EQ(static_cast<int>(c.expected * 100 + 0.1), page.comStandby);
    }
}

// The fine step is 50 kHz here although input 20 is closed, since that input governs only COM:
// 108.950 goes to 108.000, not 108.975. A value below the range is moved up by the ten megahertz
// the range spans, 107 to 117, and this is reported as a change even with the knob at rest.
TEST_F(ComNavTest, NavKnobTunesTheStandbyFrequencyAndPullsItIntoRange) {
    const KnobCase cases[] = {
        {"fine 50 kHz inside the megahertz", 108.950, false, NavFine, FineUp, 108.000},
        {"coarse wraps past 118", 117.500, false, NavCoarse, CoarseUp, 108.500},
        {"no movement pulls 107 to 117", 107.000, false, NavFine, 0, 117.000},
    };
    for (const KnobCase& c : cases) {
        SCOPED_TRACE(c.name);
        Nav1Standby.value = c.start;
        clearPending();
        EXPECT_TRUE(turn(c.counter, c.delta));
        EXPECT_NEAR(c.expected, Nav1Standby.value, 1e-9);
        EXPECT_EQ(1, Nav1Standby.pending);
        EXPECT_EQ(0, Nav1Active.pending);
    }
    clearPending();
    EXPECT_FALSE(run()) << "nothing moved and nothing out of range";
    EXPECT_EQ(0, Nav1Standby.pending);
}

// The exchange waits for the release because a press may still turn into a two-second hold, which
// means something else.
TEST_F(ComNavTest, ComSwapShortPressExchangesOnRelease) {
    Com1Active.value = 121.5;
    Com1Standby.value = 118.7;
    press(ComSwap);
    EXPECT_FALSE(run()) << "a press edge alone is not acted on";
    EXPECT_DOUBLE_EQ(121.5, Com1Active.value);
    release(ComSwap);
    EXPECT_TRUE(run());
    EXPECT_DOUBLE_EQ(118.7, Com1Active.value);
    EXPECT_DOUBLE_EQ(121.5, Com1Standby.value);
    EXPECT_EQ(1, Com1Active.pending);
    EXPECT_EQ(1, Com1Standby.pending);
    EXPECT_EQ(11870, page.comActive);
    EXPECT_EQ(12150, page.comStandby);
}

TEST_F(ComNavTest, ComSwapHeldTwoSecondsTunesTheActiveFrequencyDirectly) {
    Com1Active.value = 121.5;
    Com1Standby.value = 118.7;
    press(ComSwap);
    // Written out instead of calling holdToLongPress(), so that each of the 79 earlier passes is
    // checked for reporting no change.
    for (int i = 1; i < PassesToLongPress; ++i) EXPECT_FALSE(run());
    EXPECT_NE(0, page.comStandby);
    EXPECT_TRUE(run()) << "the 2-second mark";
    EXPECT_EQ(0, page.comStandby) << "standby blank while tuning directly";
    // Only the page is blanked; the standby cell keeps its frequency and shows again when direct
    // tuning ends.
    EXPECT_DOUBLE_EQ(118.7, Com1Standby.value);

    release(ComSwap);
    run();
    EXPECT_DOUBLE_EQ(121.5, Com1Active.value) << "the release after the hold exchanges nothing";

    clearPending();
    EXPECT_TRUE(turn(ComFine, FineUp));
    EXPECT_NEAR(121.525, Com1Active.value, 1e-9);
    EXPECT_EQ(1, Com1Active.pending);
    EXPECT_DOUBLE_EQ(118.7, Com1Standby.value);
    EXPECT_EQ(0, Com1Standby.pending);

    EXPECT_TRUE(tap(ComSwap)) << "a short press leaves direct tuning";
    EXPECT_NEAR(121.525, Com1Active.value, 1e-9) << "and exchanges nothing";
    EXPECT_EQ(11870, page.comStandby);
    EXPECT_TRUE(turn(ComFine, FineUp));
    EXPECT_NEAR(118.725, Com1Standby.value, 1e-9);
    EXPECT_TRUE(tap(ComSwap)) << "a normal swap again";
    EXPECT_NEAR(118.725, Com1Active.value, 1e-9);
}

TEST_F(ComNavTest, ChannelRecallFollowsThePresets) {
    // Steps of 0.25 give each preset its own value, so a wrong channel cannot pass the check. They
    // are also exact in binary, which allows the comparisons without a tolerance.
    for (int n = 0; n < PresetCount; ++n) Com1Presets[n].value = 118.0 + n * 0.25;
    EXPECT_TRUE(tap(ChannelButton));
    EXPECT_EQ(1, page.comMode);
    EXPECT_EQ(1, page.channel);
    EXPECT_DOUBLE_EQ(118.0, Com1Standby.value) << "preset 1 in the pass of the press";

    struct Step {
        int counter, delta, channel;
    };
    // Each row starts from the channel the previous one reached: 1, 32, 1, 2, 6.
    const Step steps[] = {
        {ComFine, FineDown, 32},  // 1 lowered wraps to 32
        {ComFine, FineUp, 1},     // 32 raised wraps to 1
        {ComCoarse, CoarseUp, 2}, // the coarse ring counts channels too
        {ComFine, 4 * FineUp, 6},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.channel);
        clearPending();
        EXPECT_TRUE(turn(s.counter, s.delta));
        EXPECT_EQ(s.channel, page.channel);
        EXPECT_DOUBLE_EQ(Com1Presets[s.channel - 1].value, Com1Standby.value);
        EXPECT_EQ(1, Com1Standby.pending);
    }

    clearPending();
    // Writing the same preset again is not reported as a change, though it is still queued for the
    // simulator.
    EXPECT_FALSE(run());
    EXPECT_EQ(1, Com1Standby.pending) << "recall sets the standby in every pass";

    // The swap still exchanges; the standby goes back to the preset in the same pass.
    Com1Active.value = 130.0;
    EXPECT_TRUE(tap(ComSwap));
    EXPECT_DOUBLE_EQ(Com1Presets[5].value, Com1Active.value);
    EXPECT_DOUBLE_EQ(Com1Presets[5].value, Com1Standby.value);

    EXPECT_TRUE(tap(ChannelButton));
    EXPECT_EQ(0, page.comMode);
    // Leaving recall also puts the channel back from 6 to 1.
    EXPECT_EQ(1, page.channel);
}

class ComNavProgrammingTest : public ComNavTest {
protected:
    void SetUp() override {
        // Checked before anything else, so no settings folder is set up where the files cannot be
        // used.
        SKIP_UNLESS_SETTINGS_USABLE();
        settings.emplace();
        ComNavTest::SetUp();
    }
    std::string presetText(const char* section, const char* key) {
        // The default tells a key that was never written from one written with an empty value.
        return platform::getProfileString(platform::settingsPath(platform::SettingsFile::RadioIni), section,
                                          key, "(none)", 256);
    }
    // Only where the settings files may be written (Linux, or Windows under wine).
    std::optional<testfiles::SettingsFolder> settings;
};

// Programming has two modes: in mode 2 the knob picks a channel, in mode 3 it changes that
// channel's frequency, and the COM swap button moves between them. Only mode 3 writes to the file.
TEST_F(ComNavProgrammingTest, ProgrammingAChannelChangesStandbyPresetAndRadioIni) {
    for (int n = 0; n < PresetCount; ++n) Com1Presets[n].value = 118.0 + n;
    setInput(ComStep, false);  // 50 kHz steps

    EXPECT_TRUE(holdToLongPress(ChannelButton));
    EXPECT_EQ(2, page.comMode);
    EXPECT_EQ(1, page.channel);
    release(ChannelButton);
    run();
    EXPECT_EQ(2, page.comMode) << "the release after the hold does nothing";

    // An arbitrary nonzero phase, so the check below shows that choosing a channel restarts the
    // blinking.
    page.blinkPhase = 7;
    EXPECT_TRUE(turn(ComFine, 4 * FineUp));
    EXPECT_EQ(5, page.channel);
    EXPECT_EQ(0, page.blinkPhase);
    EXPECT_DOUBLE_EQ(122.0, Com1Standby.value);

    EXPECT_TRUE(tap(ComSwap));
    EXPECT_EQ(3, page.comMode);
    EXPECT_DOUBLE_EQ(122.0, Com1Standby.value);
    EXPECT_DOUBLE_EQ(118.0, Com1Active.value) << "the swap exchanges nothing while programming";

    clearPending();
    EXPECT_TRUE(turn(ComFine, FineUp));
    EXPECT_NEAR(122.05, Com1Standby.value, 1e-9);
    EXPECT_EQ(1, Com1Standby.pending);
    // Array indexes start at 0 but file keys at 1, so Com1Presets[4] is channel5. The check that
    // channel4 is absent guards against an offset of one.
    EXPECT_NEAR(122.05, Com1Presets[4].value, 1e-9);
    EXPECT_EQ(1, Com1Presets[4].pending);
    EXPECT_EQ("122.05", presetText("comm1_channels", "channel5"));
    EXPECT_EQ("(none)", presetText("comm1_channels", "channel4"));

    EXPECT_TRUE(turn(ComCoarse, CoarseUp));
    EXPECT_EQ("123.05", presetText("comm1_channels", "channel5")) << "every changing step writes";

    EXPECT_TRUE(tap(ComSwap));
    EXPECT_EQ(2, page.comMode) << "a second swap returns to channel choice";
    EXPECT_TRUE(turn(ComFine, FineUp));
    EXPECT_EQ(6, page.channel);
    // Preset 6 is still 123.0 while preset 5 has become 123.05, so the two cannot be confused
    // here.
    EXPECT_DOUBLE_EQ(123.0, Com1Standby.value);
    EXPECT_EQ("123.05", presetText("comm1_channels", "channel5")) << "choosing writes nothing";

    EXPECT_TRUE(holdToLongPress(ChannelButton));
    EXPECT_EQ(0, page.comMode) << "holding the channel button ends programming";
}

// One fine step takes 121.45 to 121.5, a value that shows the text is written without a trailing
// zero.
TEST_F(ComNavProgrammingTest, ComNav2WritesItsPresetsInTheGeneralForm) {
    Com2Presets[0].value = 121.45;
    setInput(30, false);  // COM 2 step input open: 50 kHz
    press(33);
    // The helpers run panel 1 only, so the hold is spelled out with passes of panel 2.
    for (int i = 0; i < PassesToLongPress; ++i) pass(comNav2Panel);
    release(33);
    pass(comNav2Panel);
    EXPECT_EQ(2, ComNav2Page.comMode);
    press(32);
    pass(comNav2Panel);
    release(32);
    pass(comNav2Panel);
    EXPECT_EQ(3, ComNav2Page.comMode);
    turnCounter(6, FineUp);
    EXPECT_TRUE(pass(comNav2Panel));
    EXPECT_NEAR(121.5, Com2Presets[0].value, 1e-9);
    EXPECT_EQ("121.5", presetText("comm2_channels", "channel1"));
    EXPECT_EQ(0, ComNav1Page.comMode) << "panel 1 untouched";
}

// On the course page, input 21 decides what the NAV knob does: closed, it turns the course; open,
// it tunes the active frequency rather than the standby. The fine ring wraps within its ten
// degrees, 359 + 1 giving 350, and the coarse ring moves by ten, 350 + 10 giving 0.
TEST_F(ComNavTest, CoursePageFollowsInput21) {
    Nav1Active.value = 110.5;
    Nav1Standby.value = 112.0;
    Nav1Obs.value = 359.0;
    EXPECT_TRUE(tap(NavMode));
    EXPECT_EQ(1, page.navKnobMode);
    EXPECT_EQ(1.0, Nav1KnobMode.value);
    EXPECT_EQ(1, Nav1KnobMode.pending);

    // Input 21 closed: the knob sets the course.
    press(NavKnobInput);
    clearPending();
    EXPECT_TRUE(turn(NavFine, FineUp));
    EXPECT_EQ(350.0, Nav1Obs.value) << "the fine ring stays inside the ten degrees";
    EXPECT_EQ(1, Nav1Obs.pending);
    EXPECT_EQ(1, page.obsEditing);
    EXPECT_EQ(350, page.obs);
    EXPECT_TRUE(turn(NavCoarse, CoarseUp));
    EXPECT_EQ(0.0, Nav1Obs.value) << "the coarse ring wraps through 360";
    EXPECT_TRUE(turn(NavCoarse, CoarseDown));
    EXPECT_EQ(350.0, Nav1Obs.value);
    EXPECT_DOUBLE_EQ(110.5, Nav1Active.value);
    EXPECT_DOUBLE_EQ(112.0, Nav1Standby.value);

    EXPECT_TRUE(tap(NavSwap)) << "the press still counts as a change";
    EXPECT_DOUBLE_EQ(110.5, Nav1Active.value) << "but exchanges nothing";

    // Input 21 open: the same knob tunes the active frequency, the swap exchanges.
    release(NavKnobInput);
    clearPending();
    EXPECT_TRUE(turn(NavFine, FineUp));
    EXPECT_EQ(0, page.obsEditing);
    EXPECT_NEAR(110.55, Nav1Active.value, 1e-9);
    EXPECT_EQ(350.0, Nav1Obs.value);
    EXPECT_EQ(0, Nav1Obs.pending);
    EXPECT_TRUE(tap(NavSwap));
    EXPECT_DOUBLE_EQ(112.0, Nav1Active.value);
    EXPECT_NEAR(110.55, Nav1Standby.value, 1e-9);

    EXPECT_TRUE(tap(NavMode));
    EXPECT_EQ(0, page.navKnobMode);
    EXPECT_EQ(0.0, Nav1KnobMode.value);
    press(NavKnobInput);
    EXPECT_TRUE(turn(NavFine, FineUp)) << "frequency page: the standby again, whatever input 21 reads";
    EXPECT_NEAR(110.6, Nav1Standby.value, 1e-9);
}

// The same rules as the COM swap: the hold starts direct tuning, its release does nothing, and the
// next short press only ends it.
TEST_F(ComNavTest, NavSwapHeldTwoSecondsTunesTheActiveFrequency) {
    Nav1Active.value = 110.5;
    Nav1Standby.value = 112.0;
    EXPECT_TRUE(holdToLongPress(NavSwap));
    EXPECT_EQ(0, page.navStandby);
    release(NavSwap);
    run();
    EXPECT_DOUBLE_EQ(110.5, Nav1Active.value);
    EXPECT_TRUE(turn(NavFine, FineUp));
    EXPECT_NEAR(110.55, Nav1Active.value, 1e-9);
    EXPECT_TRUE(tap(NavSwap)) << "the next short press ends direct tuning";
    EXPECT_NEAR(110.55, Nav1Active.value, 1e-9) << "without an exchange";
    EXPECT_EQ(11200, page.navStandby);
}

// The needle scale is not symmetric: -127 gives -13 but 127 gives 14, and small negative readings
// down to -9 show as centred. The flag passes through unchanged.
TEST_F(ComNavTest, PageShowsNeedleAndFlag) {
    const struct {
        double cdi, toFrom;
        int pageCdi, pageToFrom;
    } cases[] = {{-127, 0, -13, 0}, {127, 1, 14, 1}, {0, 2, 0, 2}, {-4, 2, 0, 2}, {-5, 1, 0, 1}, {-9, 1, 0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cdi);
        Nav1Cdi.value = c.cdi;
        Nav1ToFrom.value = c.toFrom;
        EXPECT_FALSE(run()) << "values from the simulator are not a change";
        EXPECT_EQ(c.pageCdi, page.cdi);
        EXPECT_EQ(c.pageToFrom, page.toFrom);
    }
    EXPECT_EQ(0, page.annunciator1);
    EXPECT_EQ(0, page.annunciator2);
}

// Each of the three ways must act alike. Even the pass that disables reports no change, and the
// page keeps its last frequencies, with only its enabled flag cleared.
TEST_F(ComNavTest, DisabledPanelFreezesThePageAndDropsKnobTurns) {
    struct Way {
        const char* name;
        void (*disable)();
        void (*enable)();
    };
    const Way ways[] = {
        {"disable switch", [] { press(Disable); }, [] { release(Disable); }},
        {"power off", [] { Com1PowerOff.value = 1.0; }, [] { Com1PowerOff.value = 0.0; }},
        {"check box", [] { setPanelEnabled(Com1Tag, false); }, [] { setPanelEnabled(Com1Tag, true); }},
    };
    for (const Way& w : ways) {
        SCOPED_TRACE(w.name);
        Com1Standby.value = 120.0;
        Nav1Standby.value = 110.0;
        run();
        // Asserted, since the checks below mean nothing if the page did not start enabled and
        // showing 120.00.
        ASSERT_EQ(1, page.enabled);
        ASSERT_EQ(12000, page.comStandby);

        w.disable();
        clearPending();
        EXPECT_FALSE(run());
        EXPECT_EQ(0, page.enabled);
        Com1Standby.value = 125.0;  // the simulator moves on; the page keeps what it showed
        EXPECT_FALSE(turn(ComFine, 5 * FineUp));
        EXPECT_FALSE(turn(NavCoarse, 2 * CoarseUp));
        EXPECT_FALSE(tap(ComSwap));
        EXPECT_EQ(12000, page.comStandby);
        EXPECT_DOUBLE_EQ(125.0, Com1Standby.value);
        EXPECT_EQ(0, Com1Standby.pending);
        EXPECT_EQ(0, Com1Active.pending);

        w.enable();
        // Five fine counts would have given 125.125 and two coarse ones 112.0. The page catches up
        // with the 125.0 set meanwhile, but that alone is not a change.
        EXPECT_FALSE(run()) << "turns made while disabled are dropped";
        EXPECT_EQ(1, page.enabled);
        EXPECT_DOUBLE_EQ(125.0, Com1Standby.value);
        EXPECT_DOUBLE_EQ(110.0, Nav1Standby.value);
        EXPECT_EQ(12500, page.comStandby);
    }
}

TEST_F(ComNavTest, PanelTwoHasItsOwnInputsAndCells) {
    Com2Active.value = 121.0;
    Com2Standby.value = 122.0;
    Com1Active.value = 123.0;
    Com1Standby.value = 124.0;
    press(32);
    // Panel 1 runs first on the same input to show that it neither reacts to it nor uses it up
    // before panel 2 sees it.
    EXPECT_FALSE(run());
    pass(comNav2Panel);
    release(32);
    EXPECT_FALSE(run());
    EXPECT_TRUE(pass(comNav2Panel));
    EXPECT_DOUBLE_EQ(122.0, Com2Active.value);
    EXPECT_DOUBLE_EQ(123.0, Com1Active.value);

    turnCounter(7, FineUp);  // NAV 2 fine ring
    EXPECT_FALSE(run());
    EXPECT_TRUE(pass(comNav2Panel));
    EXPECT_NEAR(108.05, Nav2Standby.value, 1e-9);
    EXPECT_DOUBLE_EQ(108.0, Nav1Standby.value);
    EXPECT_EQ(10805, ComNav2Page.navStandby);
}

}  // namespace
