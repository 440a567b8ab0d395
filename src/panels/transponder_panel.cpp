// Transponder: mode switch, keypad entry of the squawk code, and the stored VFR code.
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "app/enable_flags.h"
#include "app/settings.h"
#include "controller/reports.h"
#include "panels/cells.h"
#include "panels/page_records.h"
#include "panels/panel_inputs.h"
#include "panels/panel_reset.h"
#include "panels/panels.h"
#include "panels/truncate.h"
#include "platform/application.h"
#include "platform/clock.h"

namespace tolvane {

namespace {

constexpr int FirstDigitInput = 81;  // digit d on input 81 + d
constexpr int DigitKeyCount = 8;     // no keys for 8 and 9
constexpr int BackKeyInput = 89;
constexpr int VfrKeyInput = 90;
constexpr int StoreKeyInput = 80;
constexpr int ModeSwitchAnalog = 8;
constexpr std::int32_t EntryTimeoutMs = 4000;

struct ModeRow {
    int belowReading;  // the row holds readings below this one
    std::int32_t modePosition;
    double transponderMode;
};

// Mode switch readings, lowest first; a reading equal to a threshold belongs to the next row.
constexpr ModeRow modeRows[] = {
    {470, 4, 1.0},
    {615, 3, 2.0},
    {755, 2, 3.0},
    {875, 1, 4.0},
};
constexpr ModeRow offRow = {0, 0, 6.0};
constexpr double ModeOff = 6.0;
constexpr double ModeStorePosition = 4.0;  // position 1: the only one that may store a VFR code

ModeRow modeFor(int reading) {
    for (const ModeRow& row : modeRows)
        if (reading < row.belowReading) return row;
    return offRow;
}

struct TransponderKeys {
    PanelButton digits[DigitKeyCount] = {
        PanelButton(FirstDigitInput + 0), PanelButton(FirstDigitInput + 1), PanelButton(FirstDigitInput + 2),
        PanelButton(FirstDigitInput + 3), PanelButton(FirstDigitInput + 4), PanelButton(FirstDigitInput + 5),
        PanelButton(FirstDigitInput + 6), PanelButton(FirstDigitInput + 7),
    };
    PanelButton back{BackKeyInput};
    PanelButton vfr{VfrKeyInput};
    PanelButton store{StoreKeyInput};
};

std::optional<TransponderKeys> keys;

std::int32_t lastModePosition = 3;  // 3, so a switch found elsewhere at start shows the group
std::int32_t keyEntry = 0;
std::int32_t entryIndex = 0;  // 0 is the thousands digit
platform::Tick lastKeyTick = 0;


}  // namespace

bool transponderPanel() {
    if (!keys) keys.emplace();
    TransponderPage& page = TransponderPageRecord;
    bool changed = false;

    const platform::Tick now = platform::tickCount();
    const int a = getAnalogValue(ModeSwitchAnalog);

    // The mode follows the switch even while the panel is disabled.
    const ModeRow mode = modeFor(a);
    TransponderMode.set(mode.transponderMode);
    page.modePosition = mode.modePosition;

    platform::showText(platform::Control::Label23,
                       "ana=" + std::to_string(a) + " / mode=" + std::to_string(mode.modePosition));

    if (mode.modePosition != lastModePosition) {
        // Leaving the off position brings the VFR code back.
        if (lastModePosition == 0) TransponderCode.set(TransponderVfrCode.value);
        changed = true;
        lastModePosition = mode.modePosition;
    }

    page.enabled = (TransponderPowerOff.value == 0 && panelEnabled(TransponderTag) &&
                    TransponderMode.value != ModeOff)
                       ? 1
                       : 0;
    if (!page.enabled) {
        keyEntry = 0;
        return changed;
    }

    bool keyEvent = false;
    for (PanelButton& key : keys->digits)
        if (key.update()) keyEvent = true;
    if (keys->back.update()) keyEvent = true;

    if (keyEntry == 0) page.squawk = truncateToInt(TransponderCode.value + 0.5);

    page.flightLevel = Altitude.value >= 0 ? truncateToInt(Altitude.value * 0.01) : 0;

    if (keyEvent) {
        changed = true;
        lastKeyTick = now;
        if (keyEntry == 0) {
            keyEntry = 1;
            entryIndex = 0;
        }
        // Two digits released in one pass: the higher one wins.
        int digit = -1;
        for (int d = 0; d < DigitKeyCount; ++d)
            if (keys->digits[d].releaseEdge) digit = d;
        if (keys->back.releaseEdge && entryIndex > 0) --entryIndex;
        if (digit >= 0) {
            std::int32_t code = 0;
            for (int i = 0; i < 4; ++i) {
                std::int32_t place = 1;
                for (int k = i; k < 3; ++k) place *= 10;
                const std::int32_t old = page.squawk / place % 10;
                code = code * 10 + (i == entryIndex ? digit : old);
            }
            page.squawk = code;
            ++entryIndex;
            if (entryIndex > 3) {
                keyEntry = 0;
                TransponderCode.set(code);
            }
        }
    } else if (platform::tickDiff(now, lastKeyTick) > EntryTimeoutMs) {
        // An unfinished entry is dropped; the code itself never changed.
        keyEntry = 0;
    }

    keys->store.update();
    if (keys->vfr.update()) {
        changed = true;
        if (keys->vfr.releaseEdge) {
            if (keys->store.pressed && keyEntry == 0 && TransponderMode.value == ModeStorePosition) {
                TransponderVfrCode.set(TransponderCode.value);
                writeVfrCode(TransponderVfrCode.value);
            } else {
                TransponderCode.set(TransponderVfrCode.value);
                keyEntry = 0;
            }
        }
    }

    if (keyEntry == 1) {
        page.entryCursor = entryIndex + 1;
    } else {
        page.squawk = truncateToInt(TransponderCode.value);
        page.entryCursor = 0;
    }
    return changed;
}

void resetTransponderPanel() {
    keys.reset();
    lastModePosition = 3;
    keyEntry = 0;
    entryIndex = 0;
    lastKeyTick = 0;
    TransponderPageRecord = TransponderPage{};
}

}  // namespace tolvane
