// The two COM/NAV radios: one procedure, run on the bindings of panel 1 and of panel 2.
#include <cstdint>
#include <optional>

#include "app/enable_flags.h"
#include "app/settings.h"
#include "controller/reports.h"
#include "panels/cells.h"
#include "panels/page_records.h"
#include "panels/panel_inputs.h"
#include "panels/panel_reset.h"
#include "panels/panels.h"
#include "panels/truncate.h"

namespace tolvane {

namespace {

// What differs between the two panels: inputs, counters, check box, cells and page.
struct ComNavBinding {
    int panel;  // 1 or 2, as writeComPreset knows them
    int comFineCounter, comCoarseCounter;
    int navFineCounter, navCoarseCounter;
    int comSwapInput, channelInput, navSwapInput, navModeInput, disableInput;
    int comStepInput, navKnobInput;  // read directly
    int enableTag;
    // The cells and the page are references, so although the bindings are const, the shared
    // procedure changes the global objects through them.
    SimValue& powerOff;
    SimValue& comActive;
    SimValue& comStandby;
    SimValue (&presets)[PresetCount];
    SimValue& navKnobMode;
    SimValue& navActive;
    SimValue& navStandby;
    SimValue& cdi;
    SimValue& toFrom;
    SimValue& obs;
    ComNavPage& page;
};

// Values are matched to members by position. The counters go in fine, coarse pairs: 2 and 4 for
// COM, 3 and 5 for NAV.
const ComNavBinding comNav1Binding{
    1,  2, 4,  3, 5,  22, 23, 24, 25, 26,  20, 21,  Com1Tag,
    Com1PowerOff, Com1Active, Com1Standby, Com1Presets, Nav1KnobMode, Nav1Active, Nav1Standby,
    Nav1Cdi, Nav1ToFrom, Nav1Obs, ComNav1Page,
};

const ComNavBinding comNav2Binding{
    2,  6, 8,  7, 9,  32, 33, 34, 35, 36,  30, 31,  Com2Tag,
    Com2PowerOff, Com2Active, Com2Standby, Com2Presets, Nav2KnobMode, Nav2Active, Nav2Standby,
    Nav2Cdi, Nav2ToFrom, Nav2Obs, ComNav2Page,
};

constexpr std::int32_t LongPressMs = 2000;

// userState of the COM swap button.
constexpr std::int32_t SwapNormal = 0;
// Entered by holding the swap button; its next release edge returns to normal without exchanging.
constexpr std::int32_t SwapDirect = 1;
// The swap button moves between choosing a channel and tuning the frequency stored in it.
constexpr std::int32_t SwapProgramming = 2;

// comMode of the page.
constexpr std::int32_t ComFrequency = 0;
// The knob picks a stored channel and its frequency is copied to the standby.
constexpr std::int32_t ComRecall = 1;
constexpr std::int32_t ComChooseChannel = 2;
// The knob tunes the standby, and each change is stored in the chosen channel.
constexpr std::int32_t ComChannelFrequency = 3;

// One panel's input objects and mode flags, created at the handler's first call.
struct ComNavState {
    RotaryEncoder comKnob;
    RotaryEncoder navKnob;
    PanelButton comSwap;
    PanelButton channelButton;
    PanelButton navSwap;
    PanelButton navModeButton;
    PanelButton disableSwitch;
    // While set, the knob tunes the active frequency in the plain frequency mode and the page
    // shows 0 as standby.
    std::int32_t comDirect = 0;
    // The NAV counterpart: set by holding the NAV swap button, cleared by its next release edge.
    std::int32_t navDirect = 0;

    explicit ComNavState(const ComNavBinding& b)
        : comKnob(b.comFineCounter, b.comCoarseCounter),
          navKnob(b.navFineCounter, b.navCoarseCounter),
          comSwap(b.comSwapInput),
          channelButton(b.channelInput),
          navSwap(b.navSwapInput),
          navModeButton(b.navModeInput),
          disableSwitch(b.disableInput) {}
};

std::optional<ComNavState> comNav1State;
std::optional<ComNavState> comNav2State;

// The added half absorbs floating-point error: 121.475 gives 121475 even if the product lands just
// below it.
std::int32_t toKhz(const SimValue& mhz) { return truncateToInt(mhz.value * 1000 + 0.5); }
std::int32_t toDegrees(const SimValue& degrees) { return truncateToInt(degrees.value + 0.5); }
// Two decimals are kept and the third is dropped, not rounded: 121.475 gives 12147.5, plus 0.1 is
// 12147.6, cut to 12147. The 0.1 covers floating-point error only.
std::int32_t toPageUnits(const SimValue& mhz) { return truncateToInt(mhz.value * 100 + 0.1); }

void exchange(SimValue& a, SimValue& b) {
    const double av = a.value;
    a.set(b.value);
    b.set(av);
}

// The knob edits cell as kilohertz; true when it changed the value.
bool tuneFrequency(RotaryEncoder& knob, SimValue& cell) {
    // Loaded from the cell on every pass, so an exchange or a new simulator value becomes the
    // knob's starting point. The caller must have set the limits and steps.
    knob.value = toKhz(cell);
    if (!knob.update()) return false;
    cell.set(knob.value * 0.001);
    return true;
}

// Channel recall and channel choice: the knob counts channels 1..32 and the standby follows.
bool chooseChannel(RotaryEncoder& knob, const ComNavBinding& b) {
    // These settings replace the frequency limits in the same knob object; step 1 of the next pass
    // puts them back.
    knob.minValue = 1;
    knob.maxValue = PresetCount + 1;
    knob.coarseStep = -1;
    knob.fineStep = 1;
    knob.fineSpan = 0;
    // The page must hold a valid channel by now; steps 8 and 10 set it to 1 whenever they enter a
    // channel mode.
    knob.value = b.page.channel;
    const bool changed = knob.update();
    // Channel 1 is presets[0]. The standby is set on every pass, turned or not, so after a swap in
    // recall mode the active frequency gets the preset and the standby shows the preset again at
    // once.
    b.comStandby.set(b.presets[knob.value - 1].value);
    b.page.channel = knob.value;
    return changed;
}

// Buttons are handled before the knobs, so a mode changed in this pass already decides what the
// knobs tune in it. The result is true when a button action or a knob turn changed something.
bool runComNavPanel(const ComNavBinding& b, std::optional<ComNavState>& state) {
    if (!state) state.emplace(b);
    ComNavState& s = *state;
    ComNavPage& page = b.page;

    // 1. Fixed settings, every pass: the course and channel modes change them within a pass.
    s.comKnob.minValue = 118000;
    s.comKnob.maxValue = 136000;
    s.comKnob.coarseStep = -1000;
    s.comKnob.fineSpan = 1000;
    s.navKnob.minValue = 108000;
    s.navKnob.maxValue = 118000;
    s.navKnob.coarseStep = -1000;
    s.navKnob.fineStep = 50;
    s.navKnob.fineSpan = 1000;
    s.navSwap.holdMs = LongPressMs;
    s.channelButton.holdMs = LongPressMs;

    // 2. and 3.
    s.disableSwitch.update();
    const bool enabled = !s.disableSwitch.pressed && b.powerOff.value == 0 && panelEnabled(b.enableTag);
    page.enabled = enabled ? 1 : 0;
    if (!enabled) {
        // Turns made while the panel is off are dropped.
        s.comKnob.track();
        s.navKnob.track();
        // Apart from the enabled flag, the page keeps its last contents while the panel is off.
        return false;
    }

    // 4.
    s.navSwap.update();
    s.navModeButton.update();
    s.channelButton.update();

    bool changed = false;

    // 5. The COM swap button's meaning depends on its userState; only in the normal state
    // does holding it mean anything.
    s.comSwap.holdMs = 0;
    // A release exchanges the frequencies, leaves direct tuning or moves on in programming,
    // depending on the state that earlier presses left behind.
    switch (s.comSwap.userState) {
    case SwapNormal:
        s.comSwap.holdMs = LongPressMs;
        s.comSwap.update();
        if (s.comSwap.releaseEdge) {
            exchange(b.comActive, b.comStandby);
            changed = true;
        }
        if (s.comSwap.longPress) {
            s.comDirect = 1;
            s.comSwap.userState = SwapDirect;
            changed = true;
        }
        s.comSwap.holdMs = 0;
        break;
    case SwapDirect:
        // This relies on the button swallowing the release that ends the hold; otherwise direct
        // tuning would end as soon as the finger was lifted.
        s.comSwap.update();
        if (s.comSwap.releaseEdge) {
            s.comSwap.userState = SwapNormal;
            s.comDirect = 0;
            changed = true;
        }
        break;
    case SwapProgramming:
        s.comSwap.update();
        if (s.comSwap.releaseEdge) {
            // Restarting the blink phase makes the newly edited field begin its blink cycle from
            // the start.
            page.blinkPhase = 0;
            page.comMode = page.comMode == ComChooseChannel ? ComChannelFrequency : ComChooseChannel;
            changed = true;
        }
        break;
    default:
        break;
    }

    // 6. Without input 21 the NAV swap does not exchange, but the press still shows the panel.
    if (s.navSwap.releaseEdge) {
        // The first release after direct tuning only ends it; the frequencies are exchanged by a
        // later one.
        if (s.navDirect)
            s.navDirect = 0;
        else if (getInputBit(b.navKnobInput) == 1)
            exchange(b.navActive, b.navStandby);
        changed = true;
    }

    // 7.
    if (s.navModeButton.releaseEdge) {
        // Counts on from the cell and not from the page, so a mode changed elsewhere is respected:
        // 0 becomes 1, and 1 becomes 2, which wraps to 0.
        page.navKnobMode = truncateToInt(b.navKnobMode.value + 0.5) + 1;
        if (page.navKnobMode > 1) page.navKnobMode = 0;
        b.navKnobMode.set(page.navKnobMode);
        changed = true;
    }

    // 8.
    if (s.channelButton.releaseEdge) {
        // A short press enters recall from the frequency mode and leaves any other mode,
        // programming included, which is why the swap button goes back to normal too.
        page.comMode = page.comMode == ComFrequency ? ComRecall : ComFrequency;
        s.comSwap.userState = SwapNormal;
        page.channel = 1;
        changed = true;
    }

    // 9.
    if (s.navSwap.longPress) {
        s.navDirect = 1;
        changed = true;
    }

    // 10.
    if (s.channelButton.longPress) {
        page.blinkPhase = 0;
        // A long press starts programming only from the frequency mode; from recall or programming
        // it returns to plain tuning.
        if (page.comMode != ComFrequency) {
            page.comMode = ComFrequency;
            s.comSwap.userState = SwapNormal;
        } else {
            page.comMode = ComChooseChannel;
            s.comSwap.userState = SwapProgramming;
            page.channel = 1;
        }
        changed = true;
    }

    // 11.
    s.comKnob.fineStep = getInputBit(b.comStepInput) == 1 ? 50 : 25;

    // 12.
    switch (page.comMode) {
    case ComFrequency:
        if (tuneFrequency(s.comKnob, s.comDirect ? b.comActive : b.comStandby)) changed = true;
        break;
    case ComRecall:
        if (chooseChannel(s.comKnob, b)) changed = true;
        break;
    case ComChooseChannel:
        // The blink restarts only when the knob moved; doing it on every pass would hold the phase
        // at 0.
        if (chooseChannel(s.comKnob, b)) {
            page.blinkPhase = 0;
            changed = true;
        }
        break;
    case ComChannelFrequency:
        // Storing happens only on a knob change, so a preset is not written on every pass. Channel
        // 5 goes to presets[4], while writeComPreset gets the number 5.
        if (tuneFrequency(s.comKnob, b.comStandby)) {
            SimValue& preset = b.presets[page.channel - 1];
            preset.set(b.comStandby.value);
            page.blinkPhase = 0;
            writeComPreset(b.panel, page.channel, preset.value);
            changed = true;
        }
        break;
    default:
        break;
    }

    // 13.
    page.obsEditing = 0;
    // Knob mode 0 tunes the standby, or the active frequency in direct tuning. Knob mode 1 tunes
    // the active frequency if the knob input reads 1, and otherwise the course, even when direct
    // tuning is set.
    if (!s.navDirect && !page.navKnobMode) {
        if (tuneFrequency(s.navKnob, b.navStandby)) changed = true;
    } else if (getInputBit(b.navKnobInput) == 1 || page.navKnobMode == 0) {
        if (tuneFrequency(s.navKnob, b.navActive)) changed = true;
    } else {
        page.obsEditing = 1;
        // The course needs its own limits and steps before update() runs; step 1 restores the
        // frequency settings in the next pass.
        s.navKnob.minValue = 0;
        s.navKnob.maxValue = 360;
        s.navKnob.coarseStep = -10;
        s.navKnob.fineStep = 1;
        s.navKnob.fineSpan = 10;
        s.navKnob.value = toDegrees(b.obs);
        if (s.navKnob.update()) {
            b.obs.set(s.navKnob.value);
            changed = true;
        }
    }

    // 14.
    page.comActive = toPageUnits(b.comActive);
    page.comStandby = toPageUnits(b.comStandby);
    page.navActive = toPageUnits(b.navActive);
    page.navStandby = toPageUnits(b.navStandby);
    // Scaled down by nine and rounded: 45 gives 5.5, cut to 5.
    page.cdi = truncateToInt(b.cdi.value / 9 + 0.5);
    page.toFrom = truncateToInt(b.toFrom.value + 0.5);
    page.obs = truncateToInt(b.obs.value + 0.5);
    // Must follow the copies above, which would overwrite the 0. Only the page is blanked; the
    // cell keeps its frequency.
    if (s.comDirect) page.comStandby = 0;
    if (s.navDirect) page.navStandby = 0;
    page.annunciator1 = 0;
    page.annunciator2 = 0;

    return changed;
}

}  // namespace

// Each panel has its own state object, so modes and button edges of one never affect the other.
bool comNav1Panel() { return runComNavPanel(comNav1Binding, comNav1State); }
bool comNav2Panel() { return runComNavPanel(comNav2Binding, comNav2State); }

// The input objects are built anew at each handler's next call. The cells, presets included, are
// left alone.
void resetComNavPanels() {
    comNav1State.reset();
    comNav2State.reset();
    ComNav1Page = ComNavPage{};
    ComNav2Page = ComNavPage{};
}

}  // namespace tolvane
