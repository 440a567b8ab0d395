/*
 * Feeds input bits and counter bytes to the button, the two-ring encoder and addCounterDelta, and
 * checks the state after each update. The button compares its level with the previous sample and
 * uses the clock for the long press. The encoder moves its value by the difference from the
 * remembered bytes and then applies its range, while track() takes the bytes without moving
 * anything. addCounterDelta does similar work on a cell, but the caller keeps the remembered
 * count, and the sign and the correction at the 255/0 passage differ.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "panel_fixture.h"
#include "panels/panel_inputs.h"

using namespace tolvane;
using namespace paneltest;

namespace {

class PanelButtonTest : public PanelTest {
protected:
    static constexpr int Bit = 40;
    PanelButton button{Bit};

    bool step(bool pressed) {
        setInput(Bit, pressed);
        return pass([this] { return button.update(); });
    }
};

// An edge flag lasts for one update. The toggle flips on the release, so it is still 0 after the
// press.
TEST_F(PanelButtonTest, PressAndReleaseInSeparatePassesGiveOneEdgeEachAndFlipToggle) {
    EXPECT_FALSE(step(false));
    EXPECT_TRUE(step(true));
    EXPECT_EQ(1, button.pressEdge);
    EXPECT_EQ(0, button.releaseEdge);
    EXPECT_EQ(1, button.pressed);
    EXPECT_EQ(0, button.toggle);

    EXPECT_FALSE(step(true));
    EXPECT_EQ(0, button.pressEdge);

    EXPECT_TRUE(step(false));
    EXPECT_EQ(0, button.pressEdge);
    EXPECT_EQ(1, button.releaseEdge);
    EXPECT_EQ(0, button.pressed);
    EXPECT_EQ(1, button.toggle);
}

// update() compares the present level with the previous one, so a bit that is back where it was
// leaves no trace.
TEST_F(PanelButtonTest, PressAndReleaseBetweenTwoUpdatesIsNotSeen) {
    step(false);
    press(Bit);
    release(Bit);
    EXPECT_FALSE(step(false));
    EXPECT_EQ(0, button.toggle);
}

// A new button counts as released before its first update.
TEST_F(PanelButtonTest, ButtonHeldAtFirstUpdateGivesPressEdge) {
    EXPECT_TRUE(step(true));
    EXPECT_EQ(1, button.pressEdge);
}

TEST_F(PanelButtonTest, LongPressFiresOnceAtHoldTimeAndSwallowsItsRelease) {
    button.holdMs = 2000;
    step(false);  // last update that sees it released: t0
    // step() advances the clock after its update, so the update itself ran one pass period
    // earlier.
    const platform::Tick t0 = clock.now() - PassMs;
    bool fired = false;
    int updatesWithEvent = 0;
    // Writes out what step() does, because the tick of the update is needed before the clock moves
    // on.
    while (!fired) {
        setInput(Bit, true);
        const platform::Tick at = clock.now();
        const bool result = button.update();
        clock.advance(PassMs);
        if (button.longPress) {
            fired = true;
            EXPECT_TRUE(result);
            EXPECT_GE(at - t0, 2000u);
            EXPECT_LT(at - t0, 2000u + PassMs);
        } else if (result) {
            ++updatesWithEvent;  // the press edge
        }
        ASSERT_LT(at - t0, 3000u);
    }
    EXPECT_EQ(1, updatesWithEvent);
    EXPECT_EQ(1, button.longLatched);

    // Another 2.5 s held, longer than the hold time, so a long press that repeated would show
    // here.
    for (int i = 0; i < 100; ++i) {
        EXPECT_FALSE(step(true));
        EXPECT_EQ(0, button.longPress);
    }
    EXPECT_FALSE(step(false));
    EXPECT_EQ(0, button.releaseEdge);
    EXPECT_EQ(0, button.toggle);
    EXPECT_EQ(0, button.longLatched);

    // The next short press is an ordinary one again.
    step(true);
    EXPECT_TRUE(step(false));
    EXPECT_EQ(1, button.toggle);
}

TEST_F(PanelButtonTest, ReleaseIsSwallowedEvenWhenHoldTimeWasDroppedAfterTheLongPress) {
    button.holdMs = 2000;
    step(false);
    // 90 passes are 2250 ms, enough for the long press at the 80th.
    for (int i = 0; i < 90 && !button.longPress; ++i) step(true);
    ASSERT_EQ(1, button.longPress);
    // Swallowing the release must not depend on the present holdMs, or dropping the time during
    // the hold would turn the release into a toggle.
    button.holdMs = 0;
    step(true);
    EXPECT_EQ(1, button.longPress) << "with holdMs 0 the flag keeps what it held";
    step(false);
    EXPECT_EQ(0, button.releaseEdge);
    EXPECT_EQ(0, button.longLatched);
    EXPECT_EQ(0, button.toggle);
}

TEST_F(PanelButtonTest, LongPressSurvivesTheTickCountWrap) {
    // This is 256 ms before the 32-bit tick count wraps, so the wrap comes at the 11th held pass.
    // The elapsed time must be an unsigned difference; comparing absolute ticks would fail here.
    clock.set(0xFFFFFF00u);
    button.holdMs = 2000;
    step(false);
    int passesHeld = 0;
    while (!button.longPress && passesHeld < 200) {
        step(true);
        ++passesHeld;
    }
    EXPECT_EQ(80, passesHeld);  // 80 x 25 ms = 2000 ms after the last released update
}

TEST_F(PanelButtonTest, WithoutHoldTimeEveryReleaseFlipsToggle) {
    for (int i = 1; i <= 3; ++i) {
        step(true);
        for (int k = 0; k < 100; ++k) step(true);  // 2.5 s held
        EXPECT_TRUE(step(false));
        EXPECT_EQ(i % 2, button.toggle);
        EXPECT_EQ(0, button.longPress);
    }
}

class RotaryEncoderTest : public PanelTest {};

// Limits of 0 and 0 mean no range. With wrap 1 maxValue itself lies outside the range, so channel
// 32 plus 1 reaches 33 and becomes 1; with wrap 0 it is the last allowed value. A non-zero
// fineSpan keeps fine steps inside a block: 135975 + 25 is 136000 and folds to 135000.
struct EncoderCase {
    const char* name;
    std::int32_t value, minValue, maxValue, coarseStep, fineStep, fineSpan, wrap;
    int fineFrom, fineTo, coarseFrom, coarseTo;
    std::int32_t expected;
    bool result;
};

// Fine and coarse bytes move from ...From (seen by the previous update) to ...To.
const EncoderCase encoderCases[] = {
    {"fine count stays inside the megahertz", 135975, 118000, 136000, -1000, 25, 1000, 1, 10, 9, 0, 0, 135000, true},
    {"fine count down from the bottom", 118000, 118000, 136000, -1000, 25, 1000, 1, 9, 10, 0, 0, 118975, true},
    {"coarse count wraps past the top", 135500, 118000, 136000, -1000, 25, 1000, 1, 0, 0, 5, 6, 118500, true},
    {"coarse count from 135.975", 135975, 118000, 136000, -1000, 25, 1000, 1, 0, 0, 5, 6, 118975, true},
    {"fine 255 to 0 changes nothing", 120000, 118000, 136000, -1000, 25, 1000, 1, 255, 0, 0, 0, 120000, false},
    {"fine 0 to 255 changes nothing", 120000, 118000, 136000, -1000, 25, 1000, 1, 0, 255, 0, 0, 120000, false},
    {"coarse 255 to 0 changes nothing", 120000, 118000, 136000, -1000, 25, 1000, 1, 0, 0, 255, 0, 120000, false},
    {"1 to 255 is one step (corrected by 255)", 120000, 0, 0, 100, 1, 0, 1, 1, 255, 0, 0, 120001, true},
    {"clamp refuses a step past the top", 99000, 0, 99000, 100, 1, 0, 0, 0, 0, 7, 6, 99000, false},
    {"clamp takes a step inside", 98900, 0, 99000, 100, 1, 0, 0, 0, 0, 7, 6, 99000, true},
    {"clamp refuses and pulls an outside value in", 100000, 0, 99000, 100, 1, 0, 0, 0, 0, 7, 6, 99000, false},
    {"no movement pulls into the wrapping range", 107000, 108000, 118000, -1000, 50, 1000, 1, 0, 0, 0, 0, 117000, true},
    {"no movement inside the range", 110000, 108000, 118000, -1000, 50, 1000, 1, 0, 0, 0, 0, 110000, false},
    {"no movement clamps from below", -5, 0, 10, 1, 1, 0, 0, 0, 0, 0, 0, 0, true},
    {"no range: a move is taken as it is", 5, 0, 0, 100, 1, 0, 1, 4, 1, 0, 0, 8, true},
    {"no range and no movement", 5, 0, 0, 100, 1, 0, 1, 0, 0, 0, 0, 5, false},
    {"course fine ring inside the ten degrees", 359, 0, 360, -10, 1, 10, 1, 3, 2, 0, 0, 350, true},
    {"course coarse ring through 0", 5, 0, 360, -10, 1, 10, 1, 0, 0, 3, 2, 355, true},
    {"channel 32 up gives 1", 32, 1, 33, -1, 1, 0, 1, 3, 2, 0, 0, 1, true},
    {"channel 1 down gives 32", 1, 1, 33, -1, 1, 0, 1, 2, 3, 0, 0, 32, true},
    // Values taken over from the simulator can sit at the ends of the 32-bit range.
    {"no movement wraps the top of 32 bits into the channels", 2147483647, 1, 33, -1, 1, 0, 1, 0, 0, 0, 0, 31, true},
    {"no movement wraps the bottom of 32 bits into a course", -2147483647 - 1, 0, 360, -10, 1, 10, 1, 0, 0, 0, 0, 232,
     true},
    {"no range: a step down from the bottom of 32 bits holds there", -2147483647, 0, 0, 100, 1, 0, 1, 0, 0, 6, 7,
     -2147483647 - 1, true},
    {"no range: a step up from the top of 32 bits holds there", 2147483600, 0, 0, 100, 1, 0, 1, 0, 0, 7, 6,
     2147483647, true},
    {"clamp refuses a step from the top of 32 bits", 2147483647, 0, 99000, 100, 1, 0, 0, 0, 0, 7, 6, 99000, false},
    {"fine step near the bottom of 32 bits stays in its block", -2147483647, 0, 0, -1000, 25, 1000, 1, 10, 9, 0, 0,
     -2147482622, true},
};

// A ring moves the value by (previous byte - new byte) * step, so 5 to 6 at -1000 adds 1000.
// Across the passage the difference is corrected by 255: 255 to 0 gives 0, and 1 to 255 gives -254
// + 255 = 1. For the channels 1 to 32, 2147483647 - 1 leaves 30 when divided by 32, so the value
// becomes 31.
TEST_F(RotaryEncoderTest, UpdateCases) {
    for (const EncoderCase& c : encoderCases) {
        SCOPED_TRACE(c.name);
        RotaryEncoder knob(2, 4);
        setCounter(2, c.fineFrom);
        setCounter(4, c.coarseFrom);
        // Takes the starting bytes as seen, so update() measures only the step of this row.
        knob.track();
        knob.value = c.value;
        knob.minValue = c.minValue;
        knob.maxValue = c.maxValue;
        knob.coarseStep = c.coarseStep;
        knob.fineStep = c.fineStep;
        knob.fineSpan = c.fineSpan;
        knob.wrap = c.wrap;
        setCounter(2, c.fineTo);
        setCounter(4, c.coarseTo);
        EXPECT_EQ(c.result, knob.update());
        EXPECT_EQ(c.expected, knob.value);
        // Both bytes are remembered even when the step was refused, so it is not tried again in
        // the next pass.
        EXPECT_EQ(c.fineTo, knob.lastFine);
        EXPECT_EQ(c.coarseTo, knob.lastCoarse);
    }
}

TEST_F(RotaryEncoderTest, FirstUpdateMeasuresAgainstZeroAndTrackDropsMovement) {
    RotaryEncoder knob(3, 5);
    knob.minValue = 0;
    knob.maxValue = 1000;
    knob.fineStep = 1;
    knob.value = 500;
    setCounter(3, 254);  // two counts up from 0
    EXPECT_TRUE(knob.update());
    EXPECT_EQ(501, knob.value) << "0 - 254 corrected by 255 is 1";

    turnCounter(3, -10);
    knob.track();
    EXPECT_FALSE(knob.update());
    EXPECT_EQ(501, knob.value);
}

// The difference here is new minus previous, the reverse of the encoder, and is corrected by 256:
// 255 to 0 counts as 1, where the encoder counts 0. 50 to 49 at -2 adds 2, so 359 becomes 361 and
// folds to 1.
TEST_F(RotaryEncoderTest, AddCounterDelta) {
    struct Case {
        const char* name;
        double start;
        int from, to;
        float factor;
        bool wrap;
        double expected;
    };
    const Case cases[] = {
        {"factor -2 wraps once above 360", 359.0, 50, 49, -2.0f, true, 1.0},
        {"wraps once below 0", 1.0, 50, 51, -2.0f, true, 359.0},
        {"255 to 0 is one step", 10.0, 255, 0, 1.0f, false, 11.0},
        {"0 to 255 is one step back", 10.0, 0, 255, 1.0f, false, 9.0},
        {"no wrap without the flag", 359.0, 50, 49, -2.0f, false, 361.0},
        {"fractional factor", 29.92, 100, 103, 0.01f, false, 29.92 + 3 * static_cast<double>(0.01f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimValue cell;
        cell.value = c.start;
        std::int32_t lastSeen = c.from;
        setCounter(18, c.to);
        addCounterDelta(cell, 18, lastSeen, c.factor, c.wrap);
        EXPECT_NEAR(c.expected, cell.value, 1e-9);
        EXPECT_EQ(1, cell.pending);
        EXPECT_EQ(c.to, lastSeen);
    }

    SimValue cell;
    cell.value = 359.0;
    std::int32_t lastSeen = 77;
    setCounter(18, 77);
    // An unmoved counter leaves the cell unmarked, so nothing is due to be written.
    addCounterDelta(cell, 18, lastSeen, -2.0f, true);
    EXPECT_EQ(359.0, cell.value);
    EXPECT_EQ(0, cell.pending);
}

}  // namespace
