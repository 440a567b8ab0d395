/*
 * Runs the whole panel cycle and reads the group number and the segment bytes it leaves in the
 * output report. While no handler reports a change, groups 0 to 5 take turns; a change shows its
 * own group at once and the rotation goes on with the one after it. The fixture settles the
 * handlers first and then resets just the rotation, so later passes start from group 0 without
 * first-pass changes.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "display/pages.h"
#include "panel_fixture.h"
#include "panels/cells.h"
#include "panels/page_records.h"
#include "panels/panel_reset.h"
#include "panels/panels.h"

using namespace tolvane;
using namespace paneltest;

namespace {

constexpr int SegmentBytes = 2, SegmentByteCount = 40;
using Segments = std::array<std::uint8_t, SegmentByteCount>;

// A copy is needed, since the report is cleared and rendered again before the comparison.
Segments segments() {
    Segments s;
    std::memcpy(s.data(), OutputReport + SegmentBytes, SegmentByteCount);
    return s;
}
void clearSegmentBytes() { std::memset(OutputReport + SegmentBytes, 0, SegmentByteCount); }

// Has to return void, because FAIL() returns from the function it is used in.
void renderGroup(int group) {
    switch (group) {
    case 0: renderComNavPage(ComNav1Page); break;
    case 1: renderComNavPage(ComNav2Page); break;
    case 2: renderDmePage(); break;
    case 3: renderAdfPage(); break;
    case 4: renderAutopilotPage(); break;
    case 5: renderTransponderPage(); break;
    default: FAIL() << group;
    }
}

class PanelCycleTest : public PanelTest {
protected:
    void SetUp() override {
        PanelTest::SetUp();
        resetAll();
        setAutopilotCueHook([](const std::string&) {});
        setAnalogRaw(8, 522);  // transponder mode switch in position 3, where it starts
        // Settle every handler's first pass, then start the rotation from group 0.
        for (int i = 0; i < 6; ++i) cycle();
        resetPanelCycle();
    }
    void TearDown() override {
        resetAll();
        setAutopilotCueHook({});
        PanelTest::TearDown();
    }
    static void resetAll() {
        resetPanelCycle();
        resetGaugesPanel();
        resetComNavPanels();
        resetDmePanel();
        resetAdfPanel();
        resetAutopilotPanel();
        resetTransponderPanel();
        resetAudioPanel();
    }
    // One pass of the cycle; the group it named in the report. The write cycle that follows
    // in the program takes the course gauges' marks, which the gauges' result is read from.
    int cycle() {
        pass(runPanelCycle);
        // Left set, a mark would make the course gauge report a change again in the next pass and
        // pull the display back to its group.
        GaugeObs1.pending = 0;
        GaugeObs2.pending = 0;
        return OutputReport[1];
    }
};

TEST_F(PanelCycleTest, IdlePassesRenderTheSixGroupsInTurn) {
    for (int round = 0; round < 2; ++round) {
        for (int group = 0; group < 6; ++group) {
            SCOPED_TRACE(group);
            clearSegmentBytes();
            runPanelCycle();
            EXPECT_EQ(group, OutputReport[1]);
            const Segments rendered = segments();
            clearSegmentBytes();
            renderGroup(group);
            EXPECT_EQ(segments(), rendered) << "the frame carries that group's page";
            // Time moves on only after the comparison, so both renderings see the same tick.
            clock.advance(PassMs);
        }
    }
}

TEST_F(PanelCycleTest, AChangeShowsItsGroupAndTheRotationGoesOnFromThere) {
    EXPECT_EQ(0, cycle());
    EXPECT_EQ(1, cycle());
    turnCounter(13, +1);  // ADF fine ring while group 2 is due
    // Group 2 loses its turn: the rotation resumes after 3 and comes back to 2 in the next round.
    EXPECT_EQ(3, cycle());
    EXPECT_EQ(4, cycle()) << "the ADF group is not shown again by rotation";
    EXPECT_EQ(5, cycle());
    EXPECT_EQ(0, cycle());
}

// The rows with two changes show the order: COM/NAV 1, COM/NAV 2, DME, ADF, transponder, with the
// course gauges ahead of COM/NAV 2.
TEST_F(PanelCycleTest, TheLastHandlerToReportAChangeDecides) {
    const struct {
        const char* name;
        void (*act)();
        int group;
    } cases[] = {
        {"COM/NAV 1 alone", [] { turnCounter(2, +1); }, 0},
        {"COM/NAV 2 alone", [] { turnCounter(6, +1); }, 1},
        {"DME alone", [] { turnCounter(11, +1); }, 2},
        {"COM/NAV 1 and COM/NAV 2", [] { turnCounter(2, +1); turnCounter(6, +1); }, 1},
        {"COM/NAV 2 and DME", [] { turnCounter(6, +1); turnCounter(11, +1); }, 2},
        {"DME and ADF", [] { turnCounter(11, +1); turnCounter(13, +1); }, 3},
        {"COM/NAV 1 and ADF", [] { turnCounter(2, +1); turnCounter(13, +1); }, 3},
        {"ADF and the transponder", [] { turnCounter(13, +1); setAnalogRaw(8, 810); }, 5},
        {"COM/NAV 1 and the transponder", [] { turnCounter(2, +1); setAnalogRaw(8, 522); }, 5},
        {"NAV 2 course gauge", [] { turnCounter(22, +1); }, 1},
        {"NAV 1 course gauge and COM/NAV 2", [] { turnCounter(23, +1); turnCounter(6, +1); }, 1},
        {"NAV 2 course gauge and DME", [] { turnCounter(22, +1); turnCounter(11, +1); }, 2},
    };
    // Only the rotation is reset between rows; switch and counters stay as the previous row left
    // them. The second transponder row relies on this: 522 is a change just because the row before
    // left the switch at 810.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        resetPanelCycle();
        cycle();
        cycle();
        cycle();  // group 3 is due
        c.act();
        EXPECT_EQ(c.group, cycle());
        EXPECT_EQ((c.group + 1) % 6, cycle());
    }
}

// Press and release take a pass each, so the rotation advances by two per button.
TEST_F(PanelCycleTest, AudioButtonsNeverChangeTheGroup) {
    int expected = 0;
    for (int button = 0; button < 10; ++button) {
        SCOPED_TRACE(button);
        press(button);
        EXPECT_EQ(expected, cycle());
        expected = (expected + 1) % 6;
        release(button);
        EXPECT_EQ(expected, cycle());
        expected = (expected + 1) % 6;
    }
}

}  // namespace
