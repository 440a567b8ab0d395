/*
 * Turns terminal bytes into key codes, finds what a code means in fixed tables, and carries out
 * the bound action on the input bytes of the shared block. Turns, toggles and switch steps are
 * complete when ViewControls::apply returns. Taps and holds are only begun there: their entries
 * stay in the buttons list until service, which has to be called again and again, opens the input
 * and later drops the entry or starts the next queued press. A false input bit means a closed
 * contact, so a press writes false and a release writes true. Writes to the block are made under a
 * BlockLock.
 */
#include "view_keys.h"

#include <algorithm>
#include <cstdlib>

namespace tolvane::panel {

using vhid::VirtualBlock;

namespace {

// Indexed by the number of the Panel value, so the order must follow that enum. The F keys in the
// globals table select panels by the same numbers.
const char* const panelTitles[panelCount] = {"COM/NAV 1", "COM/NAV 2", "DME",   "ADF",
                                             "Autopilot", "Transponder", "Audio", "Gauges"};

// The DME selector as its two contacts: source 1 wins when both are closed.
const SwitchPosition dmeSourcePositions[] = {{"source 1", 1}, {"source 2", 2}, {"frequency", 0}};
// Raw readings in the middle of each band of the mode switch (the program takes 10 off first).
const SwitchPosition transponderModePositions[] = {
    {"0 off", 1000}, {"1", 825}, {"2 lamp test", 695}, {"3", 552}, {"4 altitude", 300}};
// The readings of the start calibration, positions 1 to 6.
const SwitchPosition audioSelectorPositions[] = {{"1 no mic", 104}, {"2 COM 2", 184}, {"3 COM 1", 296},
                                                 {"4 COM 1", 385},  {"5 COM 2", 490}, {"6 no mic", 631}};

// Indexed by the switch id that a Step binding has as its target. An analog value of -1 marks a
// switch made of two contacts, whose position values are bit masks of the closed ones: 1 is input
// 67 closed, 2 is input 68 closed, 0 is neither. For the other switches the position values are
// raw readings.
const PositionSwitch positionSwitches[switchCount] = {
    {"source selector", -1, {67, 68}, dmeSourcePositions},
    {"mode switch", 8, {-1, -1}, transponderModePositions},
    {"mic selector", 1, {-1, -1}, audioSelectorPositions},
};

constexpr int longHoldMs = 2500;  // past the 2 s long press, with a pass to spare
constexpr int masterHoldMs = 500;  // the autopilot engages after 250 ms held

// Every key of every panel. Knob keys raise ('.', '>', ']', '}', upper case) or lower the value
// the knob sets; since the program reads some rings counting down, "+" is not always counter +1.
#define COMNAV(P, base, comFine, navFine, comCoarse, navCoarse)                                  \
    {P, ',', "COM inner ring -/+", "-", Act::Turn, comFine, 1},                                \
    {P, '.', "COM inner ring -/+", "+", Act::Turn, comFine, -1},                               \
    {P, '<', "COM outer ring -/+", "-", Act::Turn, comCoarse, -1},                             \
    {P, '>', "COM outer ring -/+", "+", Act::Turn, comCoarse, 1},                              \
    {P, '[', "NAV inner ring -/+", "-", Act::Turn, navFine, 1},                                \
    {P, ']', "NAV inner ring -/+", "+", Act::Turn, navFine, -1},                               \
    {P, '{', "NAV outer ring -/+", "-", Act::Turn, navCoarse, -1},                             \
    {P, '}', "NAV outer ring -/+", "+", Act::Turn, navCoarse, 1},                              \
    {P, 's', "COM swap tap/hold", "tap", Act::Tap, (base) + 2, 0},                             \
    {P, 'S', "COM swap tap/hold", "hold 2.5 s", Act::Hold, (base) + 2, longHoldMs},            \
    {P, 'c', "channel tap/hold", "tap", Act::Tap, (base) + 3, 0},                              \
    {P, 'C', "channel tap/hold", "hold 2.5 s", Act::Hold, (base) + 3, longHoldMs},             \
    {P, 'n', "NAV swap tap/hold", "tap", Act::Tap, (base) + 4, 0},                             \
    {P, 'N', "NAV swap tap/hold", "hold 2.5 s", Act::Hold, (base) + 4, longHoldMs},            \
    {P, 'm', "NAV mode", "tap", Act::Tap, (base) + 5, 0},                                      \
    {P, 'd', "disable switch", "toggle", Act::Toggle, (base) + 6, 0},                          \
    {P, 'p', "COM step input", "toggle", Act::Toggle, (base) + 0, 0},                          \
    {P, 'o', "NAV knob input", "toggle", Act::Toggle, (base) + 1, 0}

// The last two fields depend on the action. The target is an input bit for Tap, Hold and Toggle, a
// counter for Turn and a switch id for Step. The amount is milliseconds for Hold, counts for Turn
// and positions for Step; Tap and Toggle ignore it. COMNAV adds its base to the inputs, so 's'
// taps input 22 on COM/NAV 1 and 32 on COM/NAV 2. A second row with the same panel and key would
// never be found.
const KeyBinding bindings[] = {
    COMNAV(Panel::ComNav1, 20, 2, 3, 4, 5),
    COMNAV(Panel::ComNav2, 30, 6, 7, 8, 9),

    {Panel::Dme, ',', "inner ring -/+", "-", Act::Turn, 11, 1},
    {Panel::Dme, '.', "inner ring -/+", "+", Act::Turn, 11, -1},
    {Panel::Dme, '<', "outer ring -/+", "-", Act::Turn, 10, 1},
    {Panel::Dme, '>', "outer ring -/+", "+", Act::Turn, 10, -1},
    {Panel::Dme, '-', "selector", "previous", Act::Step, dmeSourceSwitch, -1},
    {Panel::Dme, '+', "selector", "next", Act::Step, dmeSourceSwitch, 1},
    {Panel::Dme, '5', "+50 kHz switch", "toggle", Act::Toggle, 64, 0},
    {Panel::Dme, 'd', "disable switch", "toggle", Act::Toggle, 65, 0},

    {Panel::Adf, ',', "inner ring -/+", "-", Act::Turn, 13, 1},
    {Panel::Adf, '.', "inner ring -/+", "+", Act::Turn, 13, -1},
    {Panel::Adf, '<', "outer ring -/+", "-", Act::Turn, 12, 1},
    {Panel::Adf, '>', "outer ring -/+", "+", Act::Turn, 12, -1},
    {Panel::Adf, 'f', "frequency button", "tap", Act::Tap, 74, 0},
    {Panel::Adf, 't', "time-mode button", "tap", Act::Tap, 75, 0},
    {Panel::Adf, 'e', "set/reset tap/hold", "tap", Act::Tap, 76, 0},
    {Panel::Adf, 'E', "set/reset tap/hold", "hold 2.5 s", Act::Hold, 76, longHoldMs},
    {Panel::Adf, 'r', "receive switch", "toggle", Act::Toggle, 72, 0},
    {Panel::Adf, 'i', "indicator switch", "toggle", Act::Toggle, 73, 0},
    {Panel::Adf, 'p', "step input", "toggle", Act::Toggle, 77, 0},
    {Panel::Adf, 'd', "disable switch", "toggle", Act::Toggle, 78, 0},

    {Panel::Autopilot, ',', "altitude inner -/+", "-", Act::Turn, 14, 1},
    {Panel::Autopilot, '.', "altitude inner -/+", "+", Act::Turn, 14, -1},
    {Panel::Autopilot, '<', "altitude outer -/+", "-", Act::Turn, 15, 1},
    {Panel::Autopilot, '>', "altitude outer -/+", "+", Act::Turn, 15, -1},
    {Panel::Autopilot, 'a', "master (held 0.5 s)", "hold 0.5 s", Act::Hold, 53, masterHoldMs},
    {Panel::Autopilot, 'h', "heading", "tap", Act::Tap, 54, 0},
    {Panel::Autopilot, 'n', "NAV", "tap", Act::Tap, 55, 0},
    {Panel::Autopilot, 'p', "approach", "tap", Act::Tap, 56, 0},
    {Panel::Autopilot, 'b', "back course", "tap", Act::Tap, 57, 0},
    {Panel::Autopilot, 'l', "altitude", "tap", Act::Tap, 58, 0},
    {Panel::Autopilot, 'u', "up / down", "up", Act::Tap, 59, 0},
    {Panel::Autopilot, 'd', "up / down", "down", Act::Tap, 60, 0},
    {Panel::Autopilot, 'r', "arm", "tap", Act::Tap, 61, 0},

    {Panel::Transponder, '0', "digit keys", "0", Act::Tap, 81, 0},
    {Panel::Transponder, '1', "digit keys", "1", Act::Tap, 82, 0},
    {Panel::Transponder, '2', "digit keys", "2", Act::Tap, 83, 0},
    {Panel::Transponder, '3', "digit keys", "3", Act::Tap, 84, 0},
    {Panel::Transponder, '4', "digit keys", "4", Act::Tap, 85, 0},
    {Panel::Transponder, '5', "digit keys", "5", Act::Tap, 86, 0},
    {Panel::Transponder, '6', "digit keys", "6", Act::Tap, 87, 0},
    {Panel::Transponder, '7', "digit keys", "7", Act::Tap, 88, 0},
    {Panel::Transponder, 'b', "back key", "tap", Act::Tap, 89, 0},
    {Panel::Transponder, keyBackspace, "back key", "tap", Act::Tap, 89, 0},
    {Panel::Transponder, 'v', "VFR key", "tap", Act::Tap, 90, 0},
    {Panel::Transponder, 's', "store key", "toggle", Act::Toggle, 80, 0},
    {Panel::Transponder, '-', "mode switch", "previous", Act::Step, transponderModeSwitch, -1},
    {Panel::Transponder, '+', "mode switch", "next", Act::Step, transponderModeSwitch, 1},

    {Panel::Audio, '0', "COM 1 mic", "tap", Act::Tap, 0, 0},
    {Panel::Audio, '1', "NAV 1", "tap", Act::Tap, 1, 0},
    {Panel::Audio, '2', "marker", "tap", Act::Tap, 2, 0},
    {Panel::Audio, '3', "ADF", "tap", Act::Tap, 3, 0},
    {Panel::Audio, '4', "DME", "tap", Act::Tap, 4, 0},
    {Panel::Audio, '5', "COM 2 mic", "tap", Act::Tap, 5, 0},
    {Panel::Audio, '6', "NAV 2", "tap", Act::Tap, 6, 0},
    {Panel::Audio, '7', "spare 7", "tap", Act::Tap, 7, 0},
    {Panel::Audio, '8', "spare 8", "tap", Act::Tap, 8, 0},
    {Panel::Audio, '9', "spare 9", "tap", Act::Tap, 9, 0},
    {Panel::Audio, 'y', "marker test 11", "toggle", Act::Toggle, 11, 0},
    {Panel::Audio, 't', "marker test 12", "toggle", Act::Toggle, 12, 0},
    {Panel::Audio, '-', "mic selector", "previous", Act::Step, audioSelectorSwitch, -1},
    {Panel::Audio, '+', "mic selector", "next", Act::Step, audioSelectorSwitch, 1},

    {Panel::Gauges, 'o', "NAV 1 course -/+", "-", Act::Turn, 23, 1},
    {Panel::Gauges, 'O', "NAV 1 course -/+", "+", Act::Turn, 23, -1},
    {Panel::Gauges, 'p', "NAV 2 course -/+", "-", Act::Turn, 22, 1},
    {Panel::Gauges, 'P', "NAV 2 course -/+", "+", Act::Turn, 22, -1},
    {Panel::Gauges, 'b', "altimeter -/+", "-", Act::Turn, 21, 1},
    {Panel::Gauges, 'B', "altimeter -/+", "+", Act::Turn, 21, -1},
    {Panel::Gauges, 'h', "AP heading -/+", "-", Act::Turn, 20, -1},
    {Panel::Gauges, 'H', "AP heading -/+", "+", Act::Turn, 20, 1},
    {Panel::Gauges, 'i', "heading ind. -/+", "-", Act::Turn, 19, 1},
    {Panel::Gauges, 'I', "heading ind. -/+", "+", Act::Turn, 19, -1},
    {Panel::Gauges, 'a', "ADF card -/+", "-", Act::Turn, 18, 1},
    {Panel::Gauges, 'A', "ADF card -/+", "+", Act::Turn, 18, -1},
};
#undef COMNAV

// The last field is the panel number and counts only for SelectPanel. The rows rely on the codes
// from keyF1 upwards being consecutive, as keyName does too.
const GlobalKey globals[] = {
    {'q', ViewKey::Quit, 0},
    {keyTab, ViewKey::NextPanel, 0},
    {keyBackTab, ViewKey::PreviousPanel, 0},
    {keyF1 + 0, ViewKey::SelectPanel, 0},
    {keyF1 + 1, ViewKey::SelectPanel, 1},
    {keyF1 + 2, ViewKey::SelectPanel, 2},
    {keyF1 + 3, ViewKey::SelectPanel, 3},
    {keyF1 + 4, ViewKey::SelectPanel, 4},
    {keyF1 + 5, ViewKey::SelectPanel, 5},
    {keyF1 + 6, ViewKey::SelectPanel, 6},
    {keyF1 + 7, ViewKey::SelectPanel, 7},
};

// Escape sequences of the keys above, as xterm, the Linux console and tmux send them.
struct Sequence {
    const char* bytes;
    int key;
};
// decodeKeys compares a whole sequence with these, so each spelling of a key needs its own row.
const Sequence sequences[] = {
    {"\x1b[Z", keyBackTab},
    {"\x1bOP", keyF1 + 0},    {"\x1bOQ", keyF1 + 1},    {"\x1bOR", keyF1 + 2},    {"\x1bOS", keyF1 + 3},
    {"\x1b[11~", keyF1 + 0},  {"\x1b[12~", keyF1 + 1},  {"\x1b[13~", keyF1 + 2},  {"\x1b[14~", keyF1 + 3},
    {"\x1b[[A", keyF1 + 0},   {"\x1b[[B", keyF1 + 1},   {"\x1b[[C", keyF1 + 2},   {"\x1b[[D", keyF1 + 3},
    {"\x1b[[E", keyF1 + 4},
    {"\x1b[15~", keyF1 + 4},  {"\x1b[17~", keyF1 + 5},  {"\x1b[18~", keyF1 + 6},  {"\x1b[19~", keyF1 + 7},
    {"\x1b[A", keyUp},        {"\x1b[B", keyDown},      {"\x1b[C", keyRight},     {"\x1b[D", keyLeft},
    {"\x1bOA", keyUp},        {"\x1bOB", keyDown},      {"\x1bOC", keyRight},     {"\x1bOD", keyLeft},
};

// Where an escape sequence starting at `from` ends: CSI sequences end with a byte 0x40..0x7E,
// SS3 sequences after one more byte. 0 when the bytes end first.
std::size_t sequenceEnd(const std::string& s, std::size_t from) {
    if (from + 1 >= s.size()) return 0;
    const char kind = s[from + 1];
    if (kind == 'O') return from + 2 < s.size() ? from + 3 : 0;
    if (kind != '[') return from + 1;  // ESC then an ordinary key (Alt+key): the ESC alone
    std::size_t i = from + 2;
    // The second '[' is itself in the range of final bytes. Without this skip "\x1b[[A" would end
    // there, and the 'A' would be taken for a typed key.
    if (i < s.size() && s[i] == '[') ++i;  // the Linux console's F1..F5
    for (; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        // Digits and ';' lie below 0x40 and are passed over: in "\x1b[15~" the '~' at index 4 is
        // the first final byte, so the end is 5.
        if (c >= 0x40 && c <= 0x7E) return i + 1;
    }
    return 0;
}

}  // namespace

const char* panelTitle(Panel panel) {
    const int i = static_cast<int>(panel);
    return (i >= 0 && i < panelCount) ? panelTitles[i] : "?";
}

std::string keyName(int key) {
    switch (key) {
        case keyTab: return "Tab";
        case keyBackTab: return "Shift-Tab";
        case keyBackspace: return "Bksp";
        case keyEscape: return "Esc";
        case keyUp: return "Up";
        case keyDown: return "Down";
        case keyLeft: return "Left";
        case keyRight: return "Right";
        case ' ': return "Space";
        default: break;
    }
    if (key >= keyF1 && key < keyF1 + panelCount) return "F" + std::to_string(key - keyF1 + 1);
    if (key > ' ' && key < 127) return std::string(1, static_cast<char>(key));
    return "key " + std::to_string(key);
}

// Takes the complete keys off the front of `bytes` and leaves an unfinished escape sequence there,
// so the caller must append later input to the same string. For "a\x1b[" without flush the result
// is 'a', and "\x1b[" stays; with flush the result is 'a' and Esc, and nothing stays.
std::vector<int> decodeKeys(std::string& bytes, bool flush) {
    std::vector<int> keys;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c != 0x1B) {
            // Each byte is a key of its own, so an "é" sent as UTF-8 comes out as the two keys 195
            // and 169.
            keys.push_back(c == 8 ? keyBackspace : c);
            ++i;
            continue;
        }
        const std::size_t end = sequenceEnd(bytes, i);
        if (end == 0) {
            if (!flush) break;  // the rest of it is still on its way
            keys.push_back(keyEscape);
            i = bytes.size();  // a cut-off sequence is dropped whole
            continue;
        }
        // Alt+x arrives as ESC and 'x': Esc is reported here, and the next round of the loop reads
        // the 'x' as an ordinary key.
        if (end == i + 1) {
            keys.push_back(keyEscape);
            ++i;
            continue;
        }
        const std::string sequence = bytes.substr(i, end - i);
        for (const Sequence& s : sequences)
            if (sequence == s.bytes) {
                keys.push_back(s.key);
                break;
            }
        // A sequence that is not in the table is skipped whole and gives no key. If only its ESC
        // were dropped, the rest of "\x1b[5~" would act as the keys '[', '5' and '~'.
        i = end;
    }
    bytes.erase(0, i);
    return keys;
}

// The id is not checked; it must be from 0 to switchCount - 1.
const PositionSwitch& positionSwitch(int id) { return positionSwitches[id]; }

// Works out the position from the inputs each time instead of remembering it, so a change made by
// someone else is followed. With input 67 open and 68 closed the mask is 2, which is position 1,
// "source 2"; with both open it is 0, which is position 2, "frequency".
int currentPosition(const PositionSwitch& s, const std::uint8_t* input) {
    const int count = static_cast<int>(s.positions.size());
    if (s.analogValue < 0) {
        int closed = 0;
        for (int c = 0; c < 2; ++c)
            if (!vhid::inputBit(input, s.contacts[static_cast<std::size_t>(c)])) closed |= 1 << c;
        if (closed == 3) closed = 1;  // the first contact wins
        for (int p = 0; p < count; ++p)
            if (s.positions[static_cast<std::size_t>(p)].value == closed) return p;
        return 0;
    }
    const int raw = vhid::analogRaw(input, s.analogValue);
    // The nearest listed reading wins. A raw 700 on the mode switch is 125 from 825, 5 from 695
    // and 148 from 552, so the result is position 2. On a tie the earlier position stays, because
    // only a smaller distance replaces it.
    int best = 0;
    for (int p = 1; p < count; ++p)
        if (std::abs(s.positions[static_cast<std::size_t>(p)].value - raw) <
            std::abs(s.positions[static_cast<std::size_t>(best)].value - raw))
            best = p;
    return best;
}

std::span<const KeyBinding> keyBindings() { return bindings; }

// The pointer leads into the static table and stays valid for the whole run; it is null when the
// panel has no such key.
const KeyBinding* findBinding(Panel panel, int key) {
    for (const KeyBinding& b : bindings)
        if (b.panel == panel && b.key == key) return &b;
    return nullptr;
}

std::span<const GlobalKey> globalKeys() { return globals; }

const GlobalKey* findGlobalKey(int key) {
    for (const GlobalKey& g : globals)
        if (g.key == key) return &g;
    return nullptr;
}

// Returns the text for the status line, such as "COM/NAV 1 COM swap tap/hold: tap (input 22)".
std::string ViewControls::apply(const KeyBinding& k, VirtualBlock& block, ViewClock::time_point now) {
    std::string what = std::string(panelTitle(k.panel)) + " " + k.line + ": " + k.what;
    switch (k.act) {
        case Act::Tap:
        case Act::Hold: {
            // Zero marks a tap, which service ends by counting frames, so the amount of a Hold
            // binding has to be above zero.
            const int holdMs = k.act == Act::Hold ? k.amount : 0;
            // An input has at most one entry in the list. Closing a contact that is already closed
            // would not be a new press, so a further one waits in the queue of the entry, which it
            // also does during the gap after a release. A tap and a hold of the same input, like
            // 's' and 'S', share that queue.
            auto running = std::find_if(buttons.begin(), buttons.end(), [&](const Button& b) { return b.bit == k.target; });
            if (running != buttons.end()) {
                running->queued.push_back(holdMs);
                return what + " (queued)";
            }
            buttons.push_back(Button{k.target, false, 0, now, holdMs, {}});
            press(buttons.back(), block, now);
            return what + " (input " + std::to_string(k.target) + ")";
        }
        case Act::Toggle: {
            bool closed;
            {
                // The bit is read and written under one lock, so no other holder of the lock can
                // change it in between. Toggled inputs are not entered in buttons, and releaseAll
                // therefore leaves them as they are.
                vhid::BlockLock hold(block);
                closed = vhid::inputBit(block.input, k.target);  // was open, so it closes now
                vhid::setInputBit(block.input, k.target, !closed);
            }
            return what + " (input " + std::to_string(k.target) + (closed ? " closed)" : " open)");
        }
        case Act::Turn: {
            int value;
            {
                vhid::BlockLock hold(block);
                vhid::addToCounter(block.input, k.target, k.amount);
                // Counter n is the byte at 14 + n, so counter 2 is input[16]. It is read back
                // under the same lock, so that the status line shows the result of this turn.
                value = block.input[14 + k.target];
            }
            return what + " (counter " + std::to_string(k.target) + (k.amount > 0 ? " +" : " ") +
                   std::to_string(k.amount) + " = " + std::to_string(value) + ")";
        }
        case Act::Step: {
            const PositionSwitch& s = positionSwitch(k.target);
            const int last = static_cast<int>(s.positions.size()) - 1;
            std::string name;
            {
                vhid::BlockLock hold(block);
                // The switch stops at its ends. From a reading of 552 on the mode switch, position
                // 3, one step up writes 300 for position 4, and another step stays at 4 and writes
                // 300 again.
                const int p = std::clamp(currentPosition(s, block.input) + k.amount, 0, last);
                const SwitchPosition& position = s.positions[static_cast<std::size_t>(p)];
                if (s.analogValue >= 0) {
                    vhid::setAnalogRaw(block.input, s.analogValue, position.value);
                } else {
                    // Both contacts are written, so a contact left closed by the old position is
                    // opened. For "source 2" the mask 2 gives true, open, for input 67 and false,
                    // closed, for input 68.
                    for (int c = 0; c < 2; ++c)
                        vhid::setInputBit(block.input, s.contacts[static_cast<std::size_t>(c)],
                                          (position.value & (1 << c)) == 0);
                }
                name = position.name;
            }
            return what + " (position " + name + ")";
        }
    }
    return what;
}

// Takes the lock itself; apply and service call it while holding none. The time and frame count
// stored here are what service measures the press from.
void ViewControls::press(Button& b, VirtualBlock& block, ViewClock::time_point now) {
    vhid::BlockLock hold(block);
    vhid::setInputBit(block.input, b.bit, false);
    b.pressed = true;
    b.since = now;
    b.sinceFrames = block.frames.load(std::memory_order_acquire);
}

// Moves each button one step at most: a due press is released, and a release that has lasted long
// enough is followed by the next queued press or by removal. With tapFrames at 3, a tap pressed at
// frame 100 opens at 103, and a queued one closes the input again at 106.
void ViewControls::service(VirtualBlock& block, ViewClock::time_point now) {
    const std::uint32_t frames = block.frames.load(std::memory_order_acquire);
    for (auto it = buttons.begin(); it != buttons.end();) {
        Button& b = *it;
        // The time limit ends the wait when the frame counter stands still. The unsigned
        // difference also holds across a wrap of the counter.
        const bool framesSeen = frames - b.sinceFrames >= tapFrames || now - b.since >= frameWaitLimit;
        if (b.pressed) {
            // A hold ends by the clock alone, however many frames have passed; a tap needs the
            // frames or the time limit.
            const bool due = b.holdMs > 0 ? now - b.since >= std::chrono::milliseconds(b.holdMs) : framesSeen;
            if (due) {
                {
                    vhid::BlockLock hold(block);
                    vhid::setInputBit(block.input, b.bit, true);
                }
                b.pressed = false;
                // Both measures start again at the release, so the input also stays open for
                // tapFrames frames or the time limit. Without that gap two queued taps could look
                // like one long press.
                b.since = now;
                b.sinceFrames = frames;
            }
            ++it;
        } else if (framesSeen) {
            // The release has been seen; the next press of the same button may follow.
            if (b.queued.empty()) {
                // erase already returns the following entry, so the loop must go on without
                // another ++it.
                it = buttons.erase(it);
                continue;
            }
            // Queued presses run in the order they were typed, each with its own hold time.
            b.holdMs = b.queued.front();
            b.queued.erase(b.queued.begin());
            press(b, block, now);
            ++it;
        } else {
            ++it;
        }
    }
}

void ViewControls::releaseAll(VirtualBlock& block) {
    vhid::BlockLock hold(block);
    // Only inputs still held are opened; queued presses are dropped without being made. With the
    // list cleared, a later service call has nothing left to do.
    for (const Button& b : buttons)
        if (b.pressed) vhid::setInputBit(block.input, b.bit, true);
    buttons.clear();
}

}  // namespace tolvane::panel
