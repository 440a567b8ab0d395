// Audio panel: receiver selections, the microphone selector and the marker lamps. No display
// group; its outputs are lamps and one diagnostic text.
#include <cstdint>
#include <optional>
#include <string>

#include "app/enable_flags.h"
#include "app/settings.h"
#include "controller/reports.h"
#include "panels/cells.h"
#include "panels/panel_inputs.h"
#include "panels/panel_reset.h"
#include "panels/panels.h"
#include "panels/truncate.h"
#include "platform/application.h"

namespace tolvane {

namespace {

constexpr int ButtonCount = 10;   // inputs 0..9
constexpr int LampCount = 13;     // outputs 0..12
constexpr int Com1MicInput = 0;   // lamp 0
constexpr int Com2MicInput = 5;   // lamp 5
constexpr int MarkerTestOpen = 11;    // must read 1 (open) ...
constexpr int MarkerTestClosed = 12;  // ... while this one reads 0 (closed)
constexpr int SelectorAnalog = 1;
constexpr int PositionCount = 6;

struct ToggleButton {
    int input;  // also its lamp
    SimValue& cell;
};

// Toggled on release, in this order; each lamp shows its cell.
const ToggleButton toggleButtons[] = {
    {1, AudioNav1}, {6, AudioNav2}, {2, AudioMarker}, {4, AudioDme},
    {3, AudioAdf},  {7, AudioSpare7}, {8, AudioSpare8}, {9, AudioSpare9},
};

struct MarkerLamp {
    int output;
    SimValue& cell;
};

const MarkerLamp markerLamps[] = {
    {12, MarkerOuter},
    {11, MarkerMiddle},
    {10, MarkerInner},
};

struct MicRow {
    double com1Mic;
    double com2Mic;
};

// Selector position 1..6 (index position - 1).
constexpr MicRow micRows[PositionCount] = {
    {0, 0}, {0, 1}, {1, 0}, {1, 0}, {0, 1}, {0, 0},
};

struct AudioButtons {
    PanelButton buttons[ButtonCount] = {
        PanelButton(0), PanelButton(1), PanelButton(2), PanelButton(3), PanelButton(4),
        PanelButton(5), PanelButton(6), PanelButton(7), PanelButton(8), PanelButton(9),
    };
};

std::optional<AudioButtons> audioButtons;


// The calibration is stored with position 6 first.
std::int32_t selectorReading(int position) { return micCalibration[PositionCount - position]; }

int selectorPosition(int g) {
    for (int p = 1; p < PositionCount; ++p) {
        // Wide sum: the readings come from a file.
        const std::int64_t threshold =
            (static_cast<std::int64_t>(selectorReading(p)) + selectorReading(p + 1)) / 2;
        if (g < threshold) return p;
    }
    return PositionCount;
}

}  // namespace

void audioPanel() {
    if (!audioButtons) audioButtons.emplace();
    PanelButton* buttons = audioButtons->buttons;

    if (!(AudioPowerOff.value == 0 && panelEnabled(AudioTag))) {
        for (int n = 0; n < LampCount; ++n) setOutputBit(n, 0);
        return;
    }

    for (PanelButton& b : audioButtons->buttons) b.update();

    for (const ToggleButton& t : toggleButtons)
        if (buttons[t.input].releaseEdge) t.cell.toggleValue();

    // The read cycle stores the switch weights (16, 8, ...), so any non-zero value lights.
    for (const ToggleButton& t : toggleButtons) setOutputBit(t.input, truncateToInt(t.cell.value));

    if (getInputBit(MarkerTestOpen) == 1 && getInputBit(MarkerTestClosed) == 0) {
        // Lamp test only: the read cycle brings the real markers back.
        for (const MarkerLamp& m : markerLamps) m.cell.value = 1.0;
    }

    const int position = selectorPosition(getAnalogValue(SelectorAnalog));
    AudioSelector.set(position);
    AudioCom1Mic.set(micRows[position - 1].com1Mic);
    AudioCom2Mic.set(micRows[position - 1].com2Mic);

    for (const MarkerLamp& m : markerLamps) setOutputBit(m.output, truncateToInt(m.cell.value));

    // Push to select: both microphones may be on at once.
    if (buttons[Com1MicInput].pressed) AudioCom1Mic.set(1.0);
    if (buttons[Com2MicInput].pressed) AudioCom2Mic.set(1.0);

    setOutputBit(Com1MicInput, truncateToInt(AudioCom1Mic.value));
    setOutputBit(Com2MicInput, truncateToInt(AudioCom2Mic.value));

    platform::showText(platform::Control::Label20, std::to_string(position) + " - " +
                                                       std::to_string(truncateToInt(AudioCom1Mic.value)) + "/" +
                                                       std::to_string(truncateToInt(AudioCom2Mic.value)));
}

void resetAudioPanel() { audioButtons.reset(); }

}  // namespace tolvane
