// The panel view's key table and the presses, turns and positions its keys make on the block.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "view_keys.h"

using namespace tolvane::panel;
using namespace tolvane::vhid;

namespace {

// The tests rely on the state this leaves: the contacts they press read open (bit 1) and the
// counters they turn stand at 0.
std::unique_ptr<VirtualBlock> freshBlock() {
    auto b = std::make_unique<VirtualBlock>();
    initialiseBlock(*b);
    return b;
}

// Time is handed to the controls as an argument, so the tests step through seconds without
// sleeping. Only differences from this start matter.
const ViewClock::time_point t0{std::chrono::seconds(1000)};
std::chrono::milliseconds ms(int n) { return std::chrono::milliseconds(n); }

// Keys are looked up by panel and key together, so the same character may serve several panels. A
// repeat within one panel would leave one of the two bindings out of reach.
TEST(ViewKeyTable, KeysAreUniquePerPanelAndNeverShadowTheViewsOwn) {
    std::set<std::pair<int, int>> seen;
    std::set<int> panels;
    for (const KeyBinding& k : keyBindings()) {
        EXPECT_TRUE(seen.insert({static_cast<int>(k.panel), k.key}).second)
            << panelTitle(k.panel) << " has key " << keyName(k.key) << " twice";
        EXPECT_EQ(nullptr, findGlobalKey(k.key)) << panelTitle(k.panel) << " uses the view's key " << keyName(k.key);
        panels.insert(static_cast<int>(k.panel));
    }
    // Distinct panels are collected from the bindings, so a panel that has none makes the count
    // fall short.
    EXPECT_EQ(static_cast<std::size_t>(panelCount), panels.size()) << "a panel without keys";
    std::set<int> globals;
    for (const GlobalKey& g : globalKeys()) EXPECT_TRUE(globals.insert(g.key).second) << keyName(g.key);
}

// What a key must do to the input report, written from the controller's bindings.
enum class Change { Tap, Hold, Toggle, Counter, Analog, Contacts, Nothing };
// The meaning of index and value follows from change. Tap and Toggle leave value at 0, Hold puts
// its duration there, and Contacts ignores index because its two inputs are fixed at 67 and 68.
struct Expected {
    Panel panel;
    int key;
    Change change;
    int index;  // bit, counter or analog value
    int value;  // hold ms, counter step, raw reading, closed contacts (bit 0: input 67, bit 1: input 68)
};

// Written out by hand and not derived from keyBindings(), since a wrong entry in that table would
// otherwise confirm itself.
std::vector<Expected> expectedChanges() {
    std::vector<Expected> e;
    // Fine rings raise their value as their counter falls; the COM/NAV outer rings raise it as
    // theirs rises (negative coarse step), the other knobs' outer rings as theirs falls.
    struct ComNav {
        Panel panel;
        int bits, comFine, navFine, comCoarse, navCoarse;
    };
    // Both COM/NAV panels have the same layout at different places. The bits are offsets from a
    // base: the COM swap is base + 2, so input 22 on the first panel and 32 on the second.
    for (const ComNav c : {ComNav{Panel::ComNav1, 20, 2, 3, 4, 5}, ComNav{Panel::ComNav2, 30, 6, 7, 8, 9}}) {
        const Panel p = c.panel;
        // A lower-case and an upper-case letter share one input where a button has both a short
        // and a long press: 's' taps input 22 and 'S' holds the same input for 2500 ms.
        e.insert(e.end(), {
            {p, '.', Change::Counter, c.comFine, -1},   {p, ',', Change::Counter, c.comFine, 1},
            {p, '>', Change::Counter, c.comCoarse, 1},  {p, '<', Change::Counter, c.comCoarse, -1},
            {p, ']', Change::Counter, c.navFine, -1},   {p, '[', Change::Counter, c.navFine, 1},
            {p, '}', Change::Counter, c.navCoarse, 1},  {p, '{', Change::Counter, c.navCoarse, -1},
            {p, 's', Change::Tap, c.bits + 2, 0},       {p, 'S', Change::Hold, c.bits + 2, 2500},
            {p, 'c', Change::Tap, c.bits + 3, 0},       {p, 'C', Change::Hold, c.bits + 3, 2500},
            {p, 'n', Change::Tap, c.bits + 4, 0},       {p, 'N', Change::Hold, c.bits + 4, 2500},
            {p, 'm', Change::Tap, c.bits + 5, 0},       {p, 'd', Change::Toggle, c.bits + 6, 0},
            {p, 'p', Change::Toggle, c.bits + 0, 0},    {p, 'o', Change::Toggle, c.bits + 1, 0},
        });
    }
    // Each row is measured on a fresh block, so the position keys describe one step from the
    // starting position and not from wherever the previous row ended. Among the gauges, 'H' counts
    // up where the other upper-case keys count down.
    e.insert(e.end(), {
        {Panel::Dme, '.', Change::Counter, 11, -1},     {Panel::Dme, ',', Change::Counter, 11, 1},
        {Panel::Dme, '>', Change::Counter, 10, -1},     {Panel::Dme, '<', Change::Counter, 10, 1},
        {Panel::Dme, '-', Change::Contacts, 0, 2},      // from the frequency position to source 2
        {Panel::Dme, '+', Change::Nothing, 0, 0},       // already at the last position
        {Panel::Dme, '5', Change::Toggle, 64, 0},       {Panel::Dme, 'd', Change::Toggle, 65, 0},

        {Panel::Adf, '.', Change::Counter, 13, -1},     {Panel::Adf, ',', Change::Counter, 13, 1},
        {Panel::Adf, '>', Change::Counter, 12, -1},     {Panel::Adf, '<', Change::Counter, 12, 1},
        {Panel::Adf, 'f', Change::Tap, 74, 0},          {Panel::Adf, 't', Change::Tap, 75, 0},
        {Panel::Adf, 'e', Change::Tap, 76, 0},          {Panel::Adf, 'E', Change::Hold, 76, 2500},
        {Panel::Adf, 'r', Change::Toggle, 72, 0},       {Panel::Adf, 'i', Change::Toggle, 73, 0},
        {Panel::Adf, 'p', Change::Toggle, 77, 0},       {Panel::Adf, 'd', Change::Toggle, 78, 0},

        {Panel::Autopilot, '.', Change::Counter, 14, -1}, {Panel::Autopilot, ',', Change::Counter, 14, 1},
        {Panel::Autopilot, '>', Change::Counter, 15, -1}, {Panel::Autopilot, '<', Change::Counter, 15, 1},
        {Panel::Autopilot, 'a', Change::Hold, 53, 500},   {Panel::Autopilot, 'h', Change::Tap, 54, 0},
        {Panel::Autopilot, 'n', Change::Tap, 55, 0},      {Panel::Autopilot, 'p', Change::Tap, 56, 0},
        {Panel::Autopilot, 'b', Change::Tap, 57, 0},      {Panel::Autopilot, 'l', Change::Tap, 58, 0},
        {Panel::Autopilot, 'u', Change::Tap, 59, 0},      {Panel::Autopilot, 'd', Change::Tap, 60, 0},
        {Panel::Autopilot, 'r', Change::Tap, 61, 0},

        {Panel::Transponder, 'b', Change::Tap, 89, 0},  {Panel::Transponder, keyBackspace, Change::Tap, 89, 0},
        {Panel::Transponder, 'v', Change::Tap, 90, 0},  {Panel::Transponder, 's', Change::Toggle, 80, 0},
        {Panel::Transponder, '+', Change::Analog, 8, 300},  // raw 0 is position 4 already
        {Panel::Transponder, '-', Change::Analog, 8, 552},  // position 3

        {Panel::Audio, 'y', Change::Toggle, 11, 0},     {Panel::Audio, 't', Change::Toggle, 12, 0},
        {Panel::Audio, '+', Change::Analog, 1, 184},    // position 2
        {Panel::Audio, '-', Change::Analog, 1, 104},    // position 1

        {Panel::Gauges, 'O', Change::Counter, 23, -1},  {Panel::Gauges, 'o', Change::Counter, 23, 1},
        {Panel::Gauges, 'P', Change::Counter, 22, -1},  {Panel::Gauges, 'p', Change::Counter, 22, 1},
        {Panel::Gauges, 'B', Change::Counter, 21, -1},  {Panel::Gauges, 'b', Change::Counter, 21, 1},
        {Panel::Gauges, 'H', Change::Counter, 20, 1},   {Panel::Gauges, 'h', Change::Counter, 20, -1},
        {Panel::Gauges, 'I', Change::Counter, 19, -1},  {Panel::Gauges, 'i', Change::Counter, 19, 1},
        {Panel::Gauges, 'A', Change::Counter, 18, -1},  {Panel::Gauges, 'a', Change::Counter, 18, 1},
    });
    // The digits follow their inputs in order: transponder '7' is input 81 + 7 = 88, while on the
    // audio panel the digit is the input number itself.
    for (int d = 0; d <= 7; ++d) e.push_back({Panel::Transponder, '0' + d, Change::Tap, 81 + d, 0});
    for (int b = 0; b <= 9; ++b) e.push_back({Panel::Audio, '0' + b, Change::Tap, b, 0});
    return e;
}

std::string where(const Expected& x) { return std::string(panelTitle(x.panel)) + " key " + keyName(x.key); }

// The expected report is the report before the key with one change made to it. Comparing all its
// bytes then proves both that the control moved and that nothing else did.
TEST(ViewKeyTable, EveryKeyMakesItsControlsChangeAndNothingElse) {
    const std::vector<Expected> expected = expectedChanges();
    std::set<std::pair<int, int>> covered;
    for (const Expected& x : expected) {
        SCOPED_TRACE(where(x));
        covered.insert({static_cast<int>(x.panel), x.key});
        // A missing binding stops the test here, because the pointer is dereferenced below.
        const KeyBinding* k = findBinding(x.panel, x.key);
        ASSERT_NE(nullptr, k);
        auto block = freshBlock();
        std::uint8_t before[inputReportLength];
        // The copy has to be taken before apply(), which writes into the block's own report.
        std::memcpy(before, block->input, sizeof before);
        ViewControls controls;
        controls.apply(*k, *block, t0);

        std::uint8_t want[inputReportLength];
        std::memcpy(want, before, sizeof want);
        switch (x.change) {
            case Change::Tap:
            case Change::Hold:
            // Contacts are active low: a pressed button or closed switch clears its bit. All three
            // kinds look the same right after the key and differ only in how they end, which is
            // checked further down.
            case Change::Toggle: setInputBit(want, x.index, false); break;
            case Change::Counter: addToCounter(want, x.index, x.value); break;
            case Change::Analog: setAnalogRaw(want, x.index, x.value); break;
            case Change::Contacts:
                // A set bit in value means a closed contact, so it is inverted for the report.
                // Value 2 leaves input 67 open (bit 1) and closes input 68 (bit 0).
                setInputBit(want, 67, (x.value & 1) == 0);
                setInputBit(want, 68, (x.value & 2) == 0);
                break;
            case Change::Nothing: break;
        }
        for (int i = 0; i < inputReportLength; ++i) EXPECT_EQ(want[i], block->input[i]) << "byte " << i;

        // Momentary buttons come back up on their own; a switch stays until its key again.
        if (x.change == Change::Tap) {
            // A tap is timed by frames, so the frame counter has to move before service() can let
            // the button go.
            block->frames += 3;
            controls.service(*block, t0 + ms(80));
            EXPECT_TRUE(inputBit(block->input, x.index)) << "a tap lets go after three frames";
        } else if (x.change == Change::Hold) {
            // A hold is timed by the clock instead. Fifty frames have gone by, yet the button must
            // stay down: for 2500 ms it is still pressed at 2499 and up at 2500.
            block->frames += 50;
            controls.service(*block, t0 + ms(x.value - 1));
            EXPECT_FALSE(inputBit(block->input, x.index)) << "held for " << x.value << " ms";
            controls.service(*block, t0 + ms(x.value));
            EXPECT_TRUE(inputBit(block->input, x.index));
        } else if (x.change == Change::Toggle) {
            // Five seconds of service must not open a switch; only a second apply() of the same
            // key does.
            controls.service(*block, t0 + ms(5000));
            EXPECT_FALSE(inputBit(block->input, x.index));
            controls.apply(*k, *block, t0 + ms(5000));
            EXPECT_TRUE(inputBit(block->input, x.index)) << "the second press opens the switch";
        }
    }
    // The loop above shows that each expected key is bound; this one shows the reverse. A new
    // binding therefore fails here until a row is added to expectedChanges().
    for (const KeyBinding& k : keyBindings())
        EXPECT_TRUE(covered.count({static_cast<int>(k.panel), k.key}))
            << panelTitle(k.panel) << " key " << keyName(k.key) << " has no expectation here";
}

// The program's side of the two analog switches, from their tables: the offset of 10 comes off
// above 10, then the thresholds pick the position.
int transponderPosition(int raw) {
    // Raw 300 becomes 290, below 470, so position 4. Raw 552 becomes 542, between 470 and 615, so
    // position 3. Raw 0 keeps its value and also reads as 4.
    const int a = raw > 10 ? raw - 10 : raw;
    return a < 470 ? 4 : a < 615 ? 3 : a < 755 ? 2 : a < 875 ? 1 : 0;
}
// The limits lie halfway between neighbouring readings. Raw 184 becomes 174, which is past (104 +
// 184) / 2 = 144 but below (184 + 296) / 2 = 240, so position 2.
int selectorPosition(int raw) {
    const int a = raw > 10 ? raw - 10 : raw;
    const int readings[6] = {104, 184, 296, 385, 490, 631};
    for (int p = 1; p <= 5; ++p)
        if (a < (readings[p - 1] + readings[p]) / 2) return p;
    // Whatever lies at or above the last midpoint, (490 + 631) / 2 = 560, belongs to position 6,
    // so there is no upper limit.
    return 6;
}

TEST(ViewPositionSwitches, StepsWalkEveryPositionAndStopAtTheEnds) {
    struct Case {
        Panel panel;
        int analog;
        std::vector<int> programPositions;  // what the program reads at each step from the first
    };
    // The order is that of the '+' key, not of the numbers: on the DME switch the neutral position
    // comes last, so its reading goes 1, 2, 0.
    const Case cases[] = {
        {Panel::Transponder, 8, {0, 1, 2, 3, 4}},
        {Panel::Audio, 1, {1, 2, 3, 4, 5, 6}},
        {Panel::Dme, -1, {1, 2, 0}},  // source 1, source 2, frequency (0: neither contact)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(panelTitle(c.panel));
        auto block = freshBlock();
        ViewControls controls;
        const KeyBinding* down = findBinding(c.panel, '-');
        const KeyBinding* up = findBinding(c.panel, '+');
        ASSERT_TRUE(down && up);
        // The switch is judged through the program's thresholds and not through the view's own
        // table. For the DME the two contacts form a number: input 67 closed adds 1, input 68
        // closed adds 2.
        const auto reading = [&] {
            if (c.analog == 8) return transponderPosition(analogRaw(block->input, 8));
            if (c.analog == 1) return selectorPosition(analogRaw(block->input, 1));
            return (inputBit(block->input, 67) ? 0 : 1) | (inputBit(block->input, 68) ? 0 : 2);
        };
        // With n positions, n - 1 presses reach the first from anywhere. The n + 2 presses made
        // here therefore push at least three times against the end stop.
        for (std::size_t i = 0; i < c.programPositions.size() + 2; ++i) controls.apply(*down, *block, t0);
        EXPECT_EQ(c.programPositions.front(), reading()) << "stops at the first position";
        // Reading comes before stepping, so the last round checks the last position and then
        // presses '+' once more. The check after the loop proves that this extra press changed
        // nothing.
        for (std::size_t i = 0; i < c.programPositions.size(); ++i) {
            EXPECT_EQ(c.programPositions[i], reading()) << "step " << i;
            controls.apply(*up, *block, t0);
        }
        EXPECT_EQ(c.programPositions.back(), reading()) << "stops at the last position";
    }
}

// With both contacts low the two sources compete, and currentPosition() must still return a usable
// index into the positions. Source 1 takes precedence.
TEST(ViewPositionSwitches, BothContactsClosedReadsAsSourceOne) {
    auto block = freshBlock();
    setInputBit(block->input, 67, false);
    setInputBit(block->input, 68, false);
    const PositionSwitch& s = positionSwitch(dmeSourceSwitch);
    EXPECT_STREQ("source 1", s.positions[static_cast<std::size_t>(currentPosition(s, block->input))].name);
}

// Both bindings act on input 22, one as a tap and one as a hold. They are dereferenced while the
// fixture is built, so 's' and 'S' must exist in the table of the first COM/NAV panel.
class ViewTaps : public ::testing::Test {
protected:
    std::unique_ptr<VirtualBlock> block = freshBlock();
    ViewControls controls;
    const KeyBinding& swap = *findBinding(Panel::ComNav1, 's');
    const KeyBinding& swapHeld = *findBinding(Panel::ComNav1, 'S');
    bool pressed() { return !inputBit(block->input, 22); }
    // Stands for n frames arriving and the view then servicing its buttons at the given time.
    // Without the service() call a changed frame count has no effect.
    void frames(std::uint32_t n, ViewClock::time_point now) {
        block->frames += n;
        controls.service(*block, now);
    }
};

// Counted in frames: pressed at 0, released at 3, pressed again for the queued tap at 6, released
// at 9 and idle at 12. Without the gap from 3 to 6 the two presses could merge into one.
TEST_F(ViewTaps, ATapLastsThreeFramesAndASecondWaitsForTheReleaseToBeSeen) {
    controls.apply(swap, *block, t0);
    // The returned text tells the user what happened. The input is already low, so a second press
    // can only be remembered, not made.
    EXPECT_NE(std::string::npos, controls.apply(swap, *block, t0 + ms(1)).find("queued"));
    frames(2, t0 + ms(50));
    EXPECT_TRUE(pressed());
    frames(1, t0 + ms(75));
    EXPECT_FALSE(pressed()) << "released after three frames";
    frames(2, t0 + ms(125));
    EXPECT_FALSE(pressed()) << "the release must be seen before the next press";
    frames(1, t0 + ms(150));
    EXPECT_TRUE(pressed()) << "the queued tap";
    frames(3, t0 + ms(225));
    EXPECT_FALSE(pressed());
    // The button is up, but its release still has to last three frames, so the controls count as
    // busy until then.
    EXPECT_TRUE(controls.busy());
    frames(3, t0 + ms(300));
    EXPECT_FALSE(controls.busy());
}

// The frame count stands still here, as when the program is not sending. The limit keeps the
// button from staying down for good: pressed 1 ms before it, released exactly at it.
TEST_F(ViewTaps, WithoutFramesATapEndsAfterTheWaitLimit) {
    controls.apply(swap, *block, t0);
    controls.service(*block, t0 + ViewControls::frameWaitLimit - ms(1));
    EXPECT_TRUE(pressed());
    controls.service(*block, t0 + ViewControls::frameWaitLimit);
    EXPECT_FALSE(pressed());
}

// releaseAll() acts without waiting for the 2500 ms to pass or for frames, and leaves no work
// pending. Input 26 is the switch behind 'd' (20 + 6), which has no release to bring forward.
TEST_F(ViewTaps, LeavingTheViewLetsGoOfHeldButtons) {
    controls.apply(swapHeld, *block, t0);
    controls.apply(*findBinding(Panel::ComNav1, 'd'), *block, t0);
    controls.releaseAll(*block);
    EXPECT_FALSE(pressed());
    EXPECT_FALSE(controls.busy());
    EXPECT_FALSE(inputBit(block->input, 26)) << "a switch stays where it was put";
}

// The names follow the knob's value, not its counter: '.' raises the value by counting down.
// Counter 2 is byte 14 + 2, so one '.' takes it from 0 to 255, and two ',' bring it through 0 to
// 1.
TEST_F(ViewTaps, TurnsWrapTheCounterByte) {
    const KeyBinding& down = *findBinding(Panel::ComNav1, ',');
    const KeyBinding& up = *findBinding(Panel::ComNav1, '.');
    controls.apply(up, *block, t0);
    EXPECT_EQ(255, block->input[14 + 2]);
    controls.apply(down, *block, t0);
    controls.apply(down, *block, t0);
    EXPECT_EQ(1, block->input[14 + 2]);
}

// Decoded bytes are removed from the string and an unfinished sequence stays in it for the next
// read. With flush set no more bytes are expected, so a lone escape byte becomes the Escape key.
TEST(ViewKeyDecoding, BytesBecomeKeys) {
    struct Case {
        std::string bytes;
        bool flush;
        std::vector<int> keys;
        std::string left;
    };
    // A hex escape in a literal swallows every hex digit behind it, so a letter from a to f
    // directly after \x1b would need a split literal. The number in a function key sequence is not
    // the key's own: 15 is F5 and 19 is F8.
    const Case cases[] = {
        {"q", false, {'q'}, ""},
        {"\t\x1b[Z", false, {keyTab, keyBackTab}, ""},
        {"\x1bOP\x1bOS", false, {keyF1, keyF1 + 3}, ""},
        {"\x1b[15~\x1b[19~", false, {keyF1 + 4, keyF1 + 7}, ""},
        {"\x1b[[A\x1b[11~", false, {keyF1, keyF1}, ""},  // the Linux console's and rxvt's F1
        {"\x1b[A.", false, {keyUp, '.'}, ""},
        {"\x7f\x08", false, {keyBackspace, keyBackspace}, ""},
        {".\x1b[1", false, {'.'}, "\x1b[1"},  // the rest of the sequence is still to come
        {".\x1b", false, {'.'}, "\x1b"},
        {"\x1b", true, {keyEscape}, ""},
        {"\x1b[1", true, {keyEscape}, ""},  // cut off for good: dropped whole
        {"\x1b[99~s", false, {'s'}, ""},    // unknown sequences are dropped
        {"\x1bx", false, {keyEscape, 'x'}, ""},
    };
    for (const Case& c : cases) {
        // decodeKeys() shortens its argument, so it works on a copy and the original stays intact
        // for the failure message.
        std::string bytes = c.bytes;
        EXPECT_EQ(c.keys, decodeKeys(bytes, c.flush)) << testing::PrintToString(c.bytes);
        EXPECT_EQ(c.left, bytes) << testing::PrintToString(c.bytes);
    }
    std::string split = "\x1b[1";
    decodeKeys(split, false);
    // The kept start and the new bytes join to \x1b[17~, which is F6. Had the first call dropped
    // or flushed its part, the remainder would read as the plain characters 7 and ~.
    split += "7~";
    EXPECT_EQ(std::vector<int>{keyF1 + 5}, decodeKeys(split, false)) << "a sequence split across two reads";
}

}  // namespace
