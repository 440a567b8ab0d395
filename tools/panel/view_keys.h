#pragma once
// The keys of the panel view: which key plays which control of which panel, as one table, and
// the small state machine that turns a key into changes of the virtual controller's input
// report (a tap presses and releases again a few frames later).
#include <array>
#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "virtual_block.h"

namespace tolvane::panel {

// The panels as the view pages through them; F1..F8 in this order.
enum class Panel { ComNav1, ComNav2, Dme, Adf, Autopilot, Transponder, Audio, Gauges };
constexpr int panelCount = 8;
const char* panelTitle(Panel panel);

// Keys: a character, or one of these for keys that arrive as escape sequences.
constexpr int keyBackspace = 127;
constexpr int keyTab = '\t';
constexpr int keyBackTab = 0x100;
constexpr int keyF1 = 0x101;  // F1..F8 follow
constexpr int keyUp = 0x111, keyDown = 0x112, keyRight = 0x113, keyLeft = 0x114;
constexpr int keyEscape = 0x1B;
std::string keyName(int key);

// Splits the bytes typed so far into keys. An escape sequence cut off at the end of `bytes`
// stays in `bytes` for the next call unless `flush` is set (then a lone ESC is the Esc key).
// Sequences the view does not know are dropped whole.
std::vector<int> decodeKeys(std::string& bytes, bool flush);

enum class Act {
    Tap,      // press, release after 3 frames
    Hold,     // press, release after `amount` milliseconds
    Toggle,   // a switch: flip between closed and open
    Turn,     // add `amount` to a counter byte
    Step,     // move a position switch by `amount` positions
};

// A multi-position switch: read by the program either as one analog value (raw reading per
// position) or as contacts (bit 0 of a position's value: first contact closed, bit 1: second).
struct SwitchPosition {
    const char* name;
    int value;
};
struct PositionSwitch {
    const char* name;
    int analogValue;  // -1 for a switch of contacts
    std::array<int, 2> contacts;
    std::span<const SwitchPosition> positions;
};
enum SwitchId { dmeSourceSwitch, transponderModeSwitch, audioSelectorSwitch, switchCount };
const PositionSwitch& positionSwitch(int id);
// The position the input report shows: for an analog switch the one nearest the raw reading.
int currentPosition(const PositionSwitch& s, const std::uint8_t* input);

struct KeyBinding {
    Panel panel;
    int key;
    const char* line;  // the key map's line; bindings with the same line are shown together
    const char* what;  // what this key of the line does
    Act act;
    int target;  // input bit, counter or SwitchId
    int amount;  // milliseconds (Hold), counter step (Turn), positions (Step)
};
std::span<const KeyBinding> keyBindings();
// The binding of a key on a panel, or nullptr.
const KeyBinding* findBinding(Panel panel, int key);

// Keys that work on every panel.
enum class ViewKey { None, Quit, NextPanel, PreviousPanel, SelectPanel };
struct GlobalKey {
    int key;
    ViewKey action;
    int panel;  // for SelectPanel
};
std::span<const GlobalKey> globalKeys();
const GlobalKey* findGlobalKey(int key);

using ViewClock = std::chrono::steady_clock;

// Presses and releases on the block. Taps and holds run alongside each other and the screen;
// service() ends them when they are due.
class ViewControls {
public:
    // How long a tap waits for its frames when the program writes none.
    static constexpr std::chrono::milliseconds frameWaitLimit{2000};
    static constexpr std::uint32_t tapFrames = 3;

    // Performs the binding; returns what happened, for the view's status line.
    std::string apply(const KeyBinding& binding, vhid::VirtualBlock& block, ViewClock::time_point now);
    void service(vhid::VirtualBlock& block, ViewClock::time_point now);
    // Lets go of every button still held, so that leaving the view never leaves one pressed.
    void releaseAll(vhid::VirtualBlock& block);
    bool busy() const { return !buttons.empty(); }

private:
    struct Button {
        int bit;
        bool pressed;  // false: released, waiting out the frames before the next press
        std::uint32_t sinceFrames;
        ViewClock::time_point since;
        int holdMs;  // 0 for a tap
        std::vector<int> queued;  // further presses (their hold times) asked for meanwhile
    };
    void press(Button& b, vhid::VirtualBlock& block, ViewClock::time_point now);
    std::vector<Button> buttons;
};

}  // namespace tolvane::panel
