/*
 * Renders the panel pages from hand-set records and reads the glass back as named texts and marks.
 * The table cases share one path: fill the record, pick the renderer by group number, decode the
 * glass, compare. Separate tests cover what a single render can't show: blinking over an advancing
 * clock, the blanking of disabled pages, and which bytes of the output report stay untouched. The
 * records are globals, and many cases set only a few fields, so they rely on the other fields
 * being zero when they start.
 */
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "display/glass.h"
#include "display/pages.h"
#include "display_fixture.h"

namespace tolvane::testing {
namespace {

// Decodes the glass as it is at the moment of the call, so it has to be called again after each
// render.
DecodedGroup shown(int group) { return decodeGroup(group, glass()); }

// A page record set up, rendered, and what the glass must then read.
struct PageCase {
    // Shown by PrintTo and also used as the test name suffix, so it must be unique within its
    // suite and made of letters, digits or underscores.
    const char* name;
    int group;
    std::function<void()> fill;  // sets the record; the renderer is chosen by the group
    // Decoder name to exact text, blanks included: an unlit five-digit field is expected as five
    // spaces, not as an empty string.
    std::map<std::string, std::string> texts;
    std::vector<std::string> on;
    // These must be fully dark; a mark with some of its segments lit fails as well.
    std::vector<std::string> off;
    // Raw codes for segments to be checked one by one, without the decoder. The lists from here on
    // default to empty, so a case can stop after off.
    std::vector<SegmentCode> litCodes{};
    std::vector<SegmentCode> darkCodes{};
    std::vector<std::string> absent{};  // texts the layout must not show
};

// Groups 0 and 1 share one renderer and differ only in the record passed. A group without a case
// draws nothing, so its checks would run against whatever the glass held before.
void render(int group) {
    switch (group) {
    case 0: renderComNavPage(ComNav1Page); break;
    case 1: renderComNavPage(ComNav2Page); break;
    case 2: renderDmePage(); break;
    case 3: renderAdfPage(); break;
    case 4: renderAutopilotPage(); break;
    case 5: renderTransponderPage(); break;
    default: break;
    }
}

// Returns the global itself, so changes made through it are what the renderer reads.
ComNavPage& com1() { return ComNav1Page; }

// Clears the whole record first, blink phase and tick included, so that a following render starts
// in the visible half. The two active numbers are plain integers without a point: 11897 reads
// "11897" on the glass.
void enabledComNav() {
    com1() = {};
    com1().enabled = 1;
    com1().comActive = 11897;
    com1().navActive = 11030;
}

void PrintTo(const PageCase& c, std::ostream* os) { *os << c.name; }

// One test body serves all the suites below; the ComNav suite also holds the case for group 1.
class PageRendering : public DisplayTest, public ::testing::WithParamInterface<PageCase> {};

TEST_P(PageRendering, GlassShowsTheRecord) {
    const PageCase& c = GetParam();
    // The record must be complete before the render, and the glass is decoded once after it, so
    // all checks of a case look at the same picture.
    c.fill();
    render(c.group);
    const DecodedGroup d = shown(c.group);
    for (const auto& [name, text] : c.texts) {
        // Tested apart from the text itself, to tell a field that the layout doesn't have from one
        // that is there but blank.
        EXPECT_TRUE(d.hasText(name)) << name;
        EXPECT_EQ(d.text(name), text) << name << " in " << describe(d);
    }
    for (const std::string& name : c.on)
        EXPECT_TRUE(d.on(name)) << name << " in " << describe(d);
    // A mark built from several segments can be left half lit, which on() alone would report as
    // off; partial() catches that.
    for (const std::string& name : c.off)
        EXPECT_FALSE(d.on(name) || d.partial(name)) << name << " in " << describe(d);
    const Glass g = glass();
    for (SegmentCode code : c.litCodes)
        EXPECT_TRUE(g.lit(code)) << code;
    for (SegmentCode code : c.darkCodes)
        EXPECT_FALSE(g.lit(code)) << code;
    // The decoder must not offer the text at all in this layout; a blank field would not be
    // enough.
    for (const std::string& name : c.absent)
        EXPECT_FALSE(d.hasText(name)) << name << " in " << describe(d);
}

// Nine neighbouring segments, 24 to 32, with the even ones in row 1 and the odd ones in row 2.
const std::vector<SegmentCode> halfScale{124, 225, 126, 227, 128, 229, 130, 231, 132};

INSTANTIATE_TEST_SUITE_P(
    ComNav, PageRendering,
    ::testing::Values(
        PageCase{"ActiveLeadingOne", 0,
                 [] {
                     // The standby number stays 0 from the reset and must come out as five blanks
                     // with its point dark, not as zeros.
                     enabledComNav();
                     com1().comActive = 12345;
                 },
                 {{"comActive", "12345"}, {"comStandby", "     "}},
                 {"fixedMarks"},
                 {"comStandbyPoint", "recall", "channelProgram"},
                 {70}},
        PageCase{"LeadingPositionDarkForTwo", 0,
                 [] {
                     enabledComNav();
                     // 22345: the leading position has a single segment, 70, and can show only a
                     // 1. A 2 leaves it dark, and the other four digits are drawn as usual.
                     com1().comActive = 12345 + 10000;
                 },
                 {{"comActive", " 2345"}}, {}, {}, {}, {70}},
        PageCase{"StandbyWithPoint", 0,
                 [] {
                     // The channel is left at 0, which shows as two blanks.
                     enabledComNav();
                     com1().comStandby = 12190;
                     com1().navStandby = 11395;
                 },
                 {{"comStandby", "12190"}, {"navActive", "11030"}, {"navStandby", "11395"}, {"channel", "  "}},
                 {"comStandbyPoint", "navStandbyPoint"}, {}},
        PageCase{"RecallDashesAndOneDigitChannel", 0,
                 [] {
                     enabledComNav();
                     // In mode 1 a standby number of 0 gives dashes in the three middle positions
                     // instead of five blanks. The channel is padded with a blank, so 7 reads "
                     // 7".
                     com1().comMode = 1;
                     com1().channel = 7;
                 },
                 {{"comStandby", " --- "}, {"channel", " 7"}},
                 {"recall"},
                 {"comStandbyPoint", "channelProgram"}},
        PageCase{"ProgrammingTwoDigitChannel", 1,
                 [] {
                     ComNav2Page.enabled = 1;
                     // Mode 2 blinks the channel, so reading "32" after a single render relies on
                     // the blink starting in its visible half.
                     ComNav2Page.comMode = 2;
                     ComNav2Page.channel = 32;
                     ComNav2Page.comStandby = 13000;
                 },
                 {{"comStandby", "13000"}, {"channel", "32"}},
                 {"channelProgram"},
                 {"recall"}},
        PageCase{"Annunciators", 0,
                 [] {
                     enabledComNav();
                     com1().annunciator1 = 1;
                 },
                 {}, {"annunciator1"}, {"annunciator2"}},
        PageCase{"CourseWithoutSignalShowsFlag", 0,
                 [] {
                     enabledComNav();
                     // Knob mode 1 puts the course display where the standby nav number would be.
                     // navStandby is set all the same, so its absence from the glass comes from
                     // the layout and not from an empty value.
                     com1().navKnobMode = 1;
                     // Padded with zeros to three digits: 90 reads "090". toFrom stays 0, which
                     // brings the flag word, the half scale and no needle.
                     com1().obs = 90;
                     com1().navStandby = 11395;
                 },
                 {{"obs", "090"}, {"navFlag", "flag"}, {"cdiScale", "half"}, {"cdiNeedle", ""}},
                 {},
                 {"to", "from", "obsMarks", "navStandbyPoint"},
                 halfScale,
                 {105, 151, 341, 41},
                 {"navStandby"}},
        PageCase{"CourseToFullScaleNeedle", 0,
                 [] {
                     enabledComNav();
                     com1().navKnobMode = 1;
                     com1().obs = 271;
                     // Any direction removes the flag and widens the scale to full; 1 lights "to"
                     // and 2, in the next case, lights "from".
                     com1().toFrom = 1;
                     com1().cdi = -13;
                 },
                 {{"obs", "271"}, {"navFlag", ""}, {"cdiScale", "full"}, {"cdiNeedle", "-13"}},
                 {"to"},
                 {"from"},
                 {105, 106, 209, 132, 122, 6, 206}},
        PageCase{"CourseFromNeedleRight", 0,
                 [] {
                     enabledComNav();
                     com1().navKnobMode = 1;
                     com1().toFrom = 2;
                     com1().cdi = 14;
                 },
                 {{"cdiScale", "full"}, {"cdiNeedle", "14"}}, {"from"}, {"to"}},
        PageCase{"StrayNeedleIsPinned", 0,
                 [] {
                     enabledComNav();
                     com1().navKnobMode = 1;
                     com1().toFrom = 1;
                     // Far outside the scale: the needle stops at -15, its last position on that
                     // side.
                     com1().cdi = -200;
                 },
                 {{"cdiNeedle", "-15"}}, {}, {}}),
    [](const ::testing::TestParamInfo<PageCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Dme, PageRendering,
    ::testing::Values(
        PageCase{"NoSignalDashes", 2,
                 [] { DmePageRecord.enabled = 1; },
                 {{"distance", "---"}, {"speed", "---"}, {"time", "--"}},
                 {"distanceMark", "speedTimeMode"},
                 {"distanceShown", "freqMode", "source1"}},
        PageCase{"SourceDistanceSpeedTime", 2,
                 [] {
                     // The values follow the order of the record's fields: 125, 140 and 5 come out
                     // as distance, speed and time, the sixth selects the frequency layout and the
                     // seventh lights source1. Reordering the fields would shift the meanings
                     // without a compile error.
                     DmePageRecord = {1, 125, 140, 11390, 5, 0, 1};
                 },
                 {{"distance", "125"}, {"speed", "140"}, {"time", "05"}},
                 {"distanceMark", "distanceShown", "speedTimeMode", "source1"},
                 {"freqMode"}},
        PageCase{"FrequencyLayout", 2,
                 [] {
                     // Speed 140 and time 5 are set although this layout has no room for them,
                     // which shows that the sixth value hides them.
                     DmePageRecord = {1, 0, 140, 11390, 5, 1, 0};
                 },
                 {{"distance", "---"}, {"frequency", "11390"}},
                 {"freqMode"},
                 {"speedTimeMode", "distanceShown"},
                 {},
                 {},
                 {"speed", "time"}}),
    [](const ::testing::TestParamInfo<PageCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Adf, PageRendering,
    ::testing::Values(
        PageCase{"BelowThousandBlanksHalfDigit", 3,
                 [] {
                     AdfPageRecord.enabled = 1;
                     // Below 1000 the half digit has to be drawn as a blank, with both 279 and 362
                     // dark. A '0' won't do, because in this position it lights 362 and looks like
                     // a 1.
                     AdfPageRecord.activeKhz = 890;
                     AdfPageRecord.standbyKhz = 350;
                 },
                 {{"activeKhz", " 890"}, {"standbyKhz", " 350"}},
                 {"standby", "receiveSwitchOff"},
                 {"receiveSwitch", "timerColon", "indicatorSwitch"},
                 {},
                 {279, 362}},
        PageCase{"ThousandsLightHalfDigit", 3,
                 [] {
                     AdfPageRecord.enabled = 1;
                     // 1750 lights 362, the '1' of the half digit, and the other three digits
                     // follow.
                     AdfPageRecord.activeKhz = 1750;
                     AdfPageRecord.standbyKhz = 1020;
                     AdfPageRecord.receiveSwitch = 1;
                     AdfPageRecord.indicatorSwitch = 1;
                 },
                 {{"activeKhz", "1750"}, {"standbyKhz", "1020"}},
                 {"receiveSwitch", "indicatorSwitch"},
                 {"receiveSwitchOff"},
                 {362}},
        PageCase{"ElapsedTimer", 3,
                 [] {
                     AdfPageRecord.enabled = 1;
                     AdfPageRecord.activeKhz = 1750;
                     // The timer takes the place of the standby frequency. Minutes are padded with
                     // a blank and seconds with a zero, so 5 and 7 read " 5:07".
                     AdfPageRecord.etMode = 1;
                     AdfPageRecord.etMinutes = 5;
                     AdfPageRecord.etSeconds = 7;
                 },
                 {{"timer", " 5:07"}},
                 {"timerColon", "timerMark", "etMark"},
                 {"standby", "fltMark", "etAux"},
                 {},
                 {},
                 {"standbyKhz"}},
        PageCase{"FlightTime", 3,
                 [] {
                     AdfPageRecord.enabled = 1;
                     // The same timer field is fed from the flight minutes and seconds; fltMark
                     // instead of etMark tells the two apart.
                     AdfPageRecord.fltMode = 1;
                     AdfPageRecord.fltMinutes = 42;
                     AdfPageRecord.fltSeconds = 59;
                 },
                 {{"timer", "42:59"}},
                 {"timerColon", "timerMark", "fltMark"},
                 {"standby", "etMark"}}),
    [](const ::testing::TestParamInfo<PageCase>& info) { return std::string(info.param.name); });

// Clears the record, then switches on the panel and the master. The case with the master off sets
// enabled itself.
void autopilotOn() {
    AutopilotPageRecord = {};
    AutopilotPageRecord.enabled = 1;
    AutopilotPageRecord.master = 1;
}

// "letters" spans twelve positions: three for the lateral word, three for the nav mode and six for
// the vertical word. "hdgnavalt   " is thus "hdg", "nav" and "alt" with three blanks behind it.
INSTANTIATE_TEST_SUITE_P(
    Autopilot, PageRendering,
    ::testing::Values(
        PageCase{"BackCourseWinsOverApproach", 4,
                 [] {
                     autopilotOn();
                     // Both holds are set on purpose: "rev" has to win. Without a heading hold the
                     // lateral word falls back to "rol".
                     AutopilotPageRecord.approachHold = 1;
                     AutopilotPageRecord.backCourseHold = 1;
                 },
                 {{"lateral", "rol"}, {"navMode", "rev"}, {"verticalWord", "      "}},
                 {"master"},
                 {"altitudeLabel", "vsLabel"}},
        PageCase{"HeadingNavAltitude", 4,
                 [] {
                     autopilotOn();
                     AutopilotPageRecord.headingHold = 1;
                     // Nav and approach are both set, and the nav word is the one shown.
                     AutopilotPageRecord.navHold = 1;
                     AutopilotPageRecord.approachHold = 1;
                     AutopilotPageRecord.altitudeMode = 1;
                     AutopilotPageRecord.alertSteady = 1;
                     AutopilotPageRecord.selectedAltitude = 3500;
                 },
                 {{"letters", "hdgnavalt   "}, {"altitude", "03500"}},
                 {"master", "altitudeLabel", "alert"},
                 {"vsLabel", "altitudeArmed"},
                 {},
                 {},
                 {"verticalSpeed"}},
        PageCase{"NegativeVerticalSpeed", 4,
                 [] {
                     autopilotOn();
                     AutopilotPageRecord.vsMode = 1;
                     // The sign takes the first of the five positions: -700 reads "-0700", while
                     // 1200 in the next case reads "01200".
                     AutopilotPageRecord.selectedVs = -700;
                 },
                 {{"verticalWord", " vs   "}, {"verticalSpeed", "-0700"}},
                 {"vsLabel"},
                 {"altitudeLabel", "alert"},
                 {},
                 {},
                 {"altitude"}},
        PageCase{"ArmedLayout", 4,
                 [] {
                     autopilotOn();
                     // With armedShown both words share the vertical field, " vs" in the first
                     // three positions and "alt" in the last three.
                     AutopilotPageRecord.armedShown = 1;
                     AutopilotPageRecord.altitudeArmed = 1;
                     AutopilotPageRecord.vsMode = 1;
                     AutopilotPageRecord.selectedVs = 1200;
                 },
                 {{"verticalWord", " vsalt"}, {"verticalSpeed", "01200"}},
                 {"vsLabel", "altitudeArmed"},
                 {"altitudeLabel"}},
        PageCase{"MasterOffArmedShowsAltitude", 4,
                 [] {
                     AutopilotPageRecord.enabled = 1;
                     AutopilotPageRecord.altitudeArmed = 1;
                     // Set to show that without the master the lateral word stays blank, while the
                     // armed altitude still appears with its label.
                     AutopilotPageRecord.headingHold = 1;
                     AutopilotPageRecord.selectedAltitude = 12000;
                 },
                 {{"letters", "      alt   "}, {"altitude", "12000"}},
                 {"altitudeLabel"},
                 {"master", "altitudeArmed"}}),
    [](const ::testing::TestParamInfo<PageCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Transponder, PageRendering,
    ::testing::Values(
        PageCase{"SquawkLeadingZeros", 5,
                 [] {
                     TransponderPageRecord.enabled = 1;
                     // The code is stored as a plain number, so its leading zeros exist only on
                     // the glass: 21 reads "0021".
                     TransponderPageRecord.squawk = 21;
                     TransponderPageRecord.modePosition = 1;
                     TransponderPageRecord.entryCursor = 3;
                 },
                 {{"squawk", "0021"}},
                 {"mode1", "cursor3"},
                 {"lampTest", "cursor1", "cursor2", "cursor4", "flightLevelMark"},
                 {},
                 {},
                 {"flightLevel"}},
        PageCase{"LampTest", 5,
                 [] {
                     TransponderPageRecord.enabled = 1;
                     // Must not show: position 2 replaces whatever code is set with 8888.
                     TransponderPageRecord.squawk = 1200;
                     TransponderPageRecord.modePosition = 2;
                 },
                 {{"squawk", "8888"}},
                 {"lampTest"},
                 {},
                 {},
                 {379, 179, 363, 262, 162, 69, 72, 372, 272, 362}},
        PageCase{"FlightLevelMode", 5,
                 [] {
                     TransponderPageRecord.enabled = 1;
                     TransponderPageRecord.squawk = 7000;
                     TransponderPageRecord.modePosition = 4;
                     // Three digits padded with zeros behind a blank first position: 45 reads "
                     // 045". That position is used only from 1000 up, as the next case shows.
                     TransponderPageRecord.flightLevel = 45;
                     TransponderPageRecord.entryCursor = 4;
                 },
                 {{"squawk", "7000"}, {"flightLevel", " 045"}},
                 {"flightLevelMark", "mode4", "cursor4"},
                 {"mode1", "mode3", "reply"}},
        PageCase{"HighFlightLevel", 5,
                 [] {
                     TransponderPageRecord.enabled = 1;
                     TransponderPageRecord.modePosition = 4;
                     TransponderPageRecord.flightLevel = 1000;
                 },
                 {{"flightLevel", "1000"}}, {}, {}}),
    [](const ::testing::TestParamInfo<PageCase>& info) { return std::string(info.param.name); });

// A disabled panel's group is blank, whatever the glass showed before.
TEST_F(DisplayTest, DisabledPagesAreBlank) {
    for (int group = 0; group < DisplayGroupCount; ++group) {
        // Starting from a full glass makes the renderer prove that it clears; on an empty one,
        // doing nothing would pass as well.
        fillSegments(1);
        render(group);
        EXPECT_EQ(glass().litCount(), 0) << groupTitle(group);
    }
}

TEST_F(DisplayTest, RenderersTouchOnlyTheSegmentRows) {
    ComNav1Page.enabled = 1;
    TransponderPageRecord.enabled = 1;
    TransponderPageRecord.modePosition = 2;
    // Puts something into the report outside the segment rows, so that a renderer clearing too
    // much would show up in the comparison.
    setDisplayGroup(4);
    setOutputBit(3, 1);
    std::uint8_t before[OutputReportSize];
    std::memcpy(before, OutputReport, sizeof before);
    // Only groups 0 and 5 are enabled, so this runs the drawing path as well as the blanking path.
    for (int group = 0; group < DisplayGroupCount; ++group)
        render(group);
    EXPECT_EQ(0, std::memcmp(before, OutputReport, SegmentRowsOffset));
    // Byte 42 is taken as the first one behind the segment rows; a change of the report layout has
    // to move this number too.
    EXPECT_EQ(0, std::memcmp(before + 42, OutputReport + 42, OutputReportSize - 42));
}

// An enabled DME page writes only its own segments; segment 73 of row 0 is never among them.
TEST_F(DisplayTest, EnabledDmeLeavesOtherSegmentsAsTheyWere) {
    // Lit by hand as a witness: an enabled page must leave it alone.
    segmentOn(73);
    DmePageRecord.enabled = 1;
    renderDmePage();
    EXPECT_TRUE(glass().lit(73));

    // The disabled path clears the whole glass, so the witness goes dark although the page never
    // draws it.
    DmePageRecord.enabled = 0;
    renderDmePage();
    EXPECT_FALSE(glass().lit(73));
}

// COM mode 3 blinks the standby number with the record's own clock.
TEST_F(DisplayTest, ComStandbyBlinksInChannelFrequencyMode) {
    enabledComNav();
    com1().comMode = 3;
    com1().channel = 12;
    com1().comStandby = 12190;
    // The advances add up from step to step. The first render leaves the phase at 1, so 498 ms
    // later it is 499, the last visible value, and 500 is the first dark one. At 999 another 2 ms
    // give 1001, which wraps to 1.
    struct Step {
        std::uint32_t advanceMs;
        bool restart;
        const char* standby;
    };
    const Step steps[] = {
        {0, false, "12190"},    // the first render starts the visible half
        {498, false, "12190"},  // phase 499
        {1, false, "     "},    // phase 500
        {101, false, "     "},  // phase 601
        {398, false, "     "},  // phase 999
        {2, false, "12190"},    // phase 1
        {600, false, "     "},  // phase 601
        {0, true, "12190"},     // the handler restarts the blink
    };
    for (const Step& s : steps) {
        clock.advance(s.advanceMs);
        // Setting the phase to 0 is all a restart takes; the record's tick can stay, since the
        // clock hasn't moved since the last render.
        if (s.restart)
            com1().blinkPhase = 0;
        renderComNavPage(com1());
        const DecodedGroup d = shown(0);
        EXPECT_EQ(d.text("comStandby"), s.standby) << "phase " << com1().blinkPhase;
        EXPECT_EQ(d.text("channel"), "12");
        EXPECT_EQ(d.text("comActive"), "11897");
        // Each render stores the tick it ran at, and the next one adds the difference to the
        // phase. The field is signed, hence the cast.
        EXPECT_EQ(com1().blinkTick, static_cast<std::int32_t>(clock.now()));
    }
}

// COM mode 2 blinks the channel instead; the blink clock runs while the panel is disabled.
TEST_F(DisplayTest, ChannelBlinksInChannelChoiceMode) {
    enabledComNav();
    com1().comMode = 2;
    com1().channel = 5;
    com1().comStandby = 12190;

    renderComNavPage(com1());
    EXPECT_EQ(shown(0).text("channel"), " 5");
    // The phase goes from 1 to 701, in the dark half; only the channel blanks, while the standby
    // number stays.
    clock.advance(700);
    renderComNavPage(com1());
    EXPECT_EQ(shown(0).text("channel"), "  ");
    EXPECT_EQ(shown(0).text("comStandby"), "12190");
    EXPECT_TRUE(shown(0).on("channelProgram"));

    com1().enabled = 0;
    // 701 + 400 is 1101, which wraps to 101, so the phase moves on even though this render only
    // blanks the panel.
    clock.advance(400);
    renderComNavPage(com1());
    EXPECT_EQ(com1().blinkPhase, 101);
}

// A tick count that steps back must not leave the phase outside 0..999.
TEST_F(DisplayTest, BlinkPhaseStaysInRangeWhenTheClockStepsBack) {
    enabledComNav();
    renderComNavPage(com1());
    // The phase is 1 after the first render, so 50 ms back makes -49. The C++ remainder keeps the
    // sign, so a plain % 1000 would leave it negative.
    clock.set(clock.now() - 50);
    renderComNavPage(com1());
    EXPECT_GE(com1().blinkPhase, 0);
    EXPECT_LT(com1().blinkPhase, 1000);
}

// These marks follow the clock itself and not the record's phase: at 500 ms into the second they
// are dark, at 501 lit. Tests of them therefore set absolute times.
TEST_F(DisplayTest, CourseMarksBlinkWithTheTickCount) {
    enabledComNav();
    com1().navKnobMode = 1;
    com1().obsEditing = 1;
    clock.set(100500);  // 500: not yet blink-on
    renderComNavPage(com1());
    EXPECT_FALSE(shown(0).on("obsMarks"));
    clock.set(100501);
    renderComNavPage(com1());
    EXPECT_TRUE(shown(0).on("obsMarks"));
}

TEST_F(DisplayTest, AdfTimerAndEtMarkFlash) {
    AdfPageRecord.enabled = 1;
    AdfPageRecord.etMode = 1;
    AdfPageRecord.etAlarm = 1;
    AdfPageRecord.etSetting = 1;
    AdfPageRecord.etMinutes = 12;
    AdfPageRecord.etSeconds = 30;

    // 900 ms into the second is in the visible half and 100 ms, used below, in the dark half. The
    // digits and etMark go out together then, but the colon stays, so the blank timer reads "  :
    // ".
    clock.set(200900);
    renderAdfPage();
    EXPECT_EQ(shown(3).text("timer"), "12:30");
    EXPECT_TRUE(shown(3).on("etMark"));

    clock.set(201100);
    renderAdfPage();
    EXPECT_EQ(shown(3).text("timer"), "  :  ");
    EXPECT_FALSE(shown(3).on("etMark"));
    EXPECT_TRUE(shown(3).on("timerColon"));
}

TEST_F(DisplayTest, AutopilotHeadingWordBlinks) {
    autopilotOn();
    AutopilotPageRecord.headingBlink = 1;
    AutopilotPageRecord.alertBlink = 1;
    AutopilotPageRecord.altitudeMode = 1;

    // 750 ms into the second shows the word and the alert, 250 ms hides both. headingHold isn't
    // set: headingBlink alone brings up "hdg".
    clock.set(300750);
    renderAutopilotPage();
    EXPECT_EQ(shown(4).text("lateral"), "hdg");
    EXPECT_TRUE(shown(4).on("alert"));

    clock.set(301250);
    renderAutopilotPage();
    EXPECT_EQ(shown(4).text("lateral"), "   ");
    EXPECT_FALSE(shown(4).on("alert"));
}

// The samples sit on the edges of a 5000 ms period. 75000 and 80000 are multiples of it and dark,
// 80001 to 82499 is lit, and 82500 is dark again, so both ends of the lit half are excluded. The
// mode mark must not flash along.
TEST_F(DisplayTest, TransponderReplyFlashesOnItsOwnPeriod) {
    TransponderPageRecord.enabled = 1;
    TransponderPageRecord.modePosition = 3;
    const struct {
        std::uint32_t now;
        bool reply;
    } cases[] = {{75000, false}, {80000, false}, {80001, true}, {82499, true}, {82500, false}};
    for (const auto& c : cases) {
        clock.set(c.now);
        renderTransponderPage();
        EXPECT_EQ(shown(5).on("reply"), c.reply) << c.now;
        EXPECT_TRUE(shown(5).on("mode3"));
    }
}

}  // namespace
}  // namespace tolvane::testing
