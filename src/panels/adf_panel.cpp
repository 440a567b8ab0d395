// The ADF panel: receiver, flight-time clock, elapsed-time timer with count-down, and the
// half-kilohertz search while the needle rests at 90 degrees.
#include <cstdint>
#include <optional>

#include "app/enable_flags.h"
#include "controller/reports.h"
#include "panels/cells.h"
#include "panels/page_records.h"
#include "panels/panel_inputs.h"
#include "panels/panel_reset.h"
#include "panels/panels.h"
#include "panels/truncate.h"
#include "platform/clock.h"

namespace tolvane {

namespace {

constexpr int StepInput = 77;  // read directly: 0 = 1 kHz steps, 1 = 10 kHz steps
constexpr std::int32_t SetResetHoldMs = 2000;

struct AdfInputs {
    PanelButton disableSwitch{78};
    PanelButton indicatorSwitch{73};
    PanelButton receiveSwitch{72};
    PanelButton frequencyButton{74};
    PanelButton timeModeButton{75};
    PanelButton setResetButton{76};
    RotaryEncoder knob{13, 12};  // fine, coarse
};

std::optional<AdfInputs> adfInputs;

// Search offsets applied to AdfActive, by searchStep.
constexpr double searchOffset[3] = {0.0, +0.5, -0.5};
// A search step on every 82nd pass with the needle at 90 degrees.
constexpr std::int32_t SearchPasses = 80;

// Tick counts at which the elapsed-time timer and the flight time started; 0 = not started.
platform::Tick etStartTick = 0;
platform::Tick fltStartTick = 0;
std::int32_t countdownRunning = 0;
std::int32_t countdownMs = 0;
// 0, 1 or 2: the offset in searchOffset currently applied to AdfActive.
std::int32_t searchStep = 0;
std::int32_t searchCount = 0;

// Milliseconds from start to now; the tick difference survives the wrap.
std::int64_t elapsedMs(platform::Tick now, platform::Tick start) { return platform::tickDiff(now, start); }

void showTime(std::int64_t seconds, std::int32_t& minutes, std::int32_t& secs) {
    minutes = static_cast<std::int32_t>((seconds / 60) % 60);
    secs = static_cast<std::int32_t>(seconds % 60);
}

}  // namespace

bool adfPanel() {
    if (!adfInputs) adfInputs.emplace();
    AdfInputs& in = *adfInputs;
    AdfPage& page = AdfPageRecord;
    const platform::Tick now = platform::tickCount();
    bool changed = false;

    // 1. A disabled ADF does nothing at all, not even tracking the knob.
    in.setResetButton.holdMs = SetResetHoldMs;
    in.disableSwitch.update();
    const bool enabled = !in.disableSwitch.pressed && AdfPowerOff.value == 0 && panelEnabled(AdfTag);
    page.enabled = enabled ? 1 : 0;
    if (!enabled) return false;

    // 2.
    in.frequencyButton.update();
    in.timeModeButton.update();
    in.setResetButton.update();

    // 3.
    if (in.receiveSwitch.update()) {
        page.receiveSwitch = in.receiveSwitch.pressed;
        AdfSwitch.set(in.receiveSwitch.pressed);
        changed = true;
    }
    if (in.indicatorSwitch.update()) {
        page.indicatorSwitch = in.indicatorSwitch.pressed;
        AdfIndicator.set(in.indicatorSwitch.pressed);
        changed = true;
    }

    // 4. The panel works on the whole-kilohertz frequency.
    if (searchStep == 1) AdfActive.value -= 0.5;
    if (searchStep == 2) AdfActive.value += 0.5;

    // 5.
    if (in.timeModeButton.releaseEdge) {
        if (page.etMode == 0) {
            page.fltMode = 0;
            page.etMode = 1;
        } else {
            page.fltMode = 1;
            page.etMode = 0;
        }
        page.etSetting = 0;
        changed = true;
    }

    // 6.
    if (in.setResetButton.releaseEdge) {
        etStartTick = now;
        page.etAlarm = 0;
        countdownRunning = 0;
        changed = true;
        if (page.etSetting == 1) {
            page.etSetting = 0;
            page.fltMode = 0;
            page.etMode = 1;
            countdownMs = (page.etMinutes * 60 + page.etSeconds) * 1000;
            etStartTick = now;
            countdownRunning = 1;
        }
    }

    // 7.
    if (in.setResetButton.longPress) {
        countdownRunning = 1;
        page.fltMode = 0;
        page.etMode = 1;
        page.etSetting = 1;
        page.etMinutes = 59;
        page.etSeconds = 59;
        changed = true;
    }

    // 8.
    in.knob.minValue = 200;
    in.knob.maxValue = 1800;
    in.knob.coarseStep = 100;
    if (getInputBit(StepInput) == 0) {
        in.knob.fineSpan = 10;
        in.knob.fineStep = 1;
    } else {
        in.knob.fineSpan = 100;
        in.knob.fineStep = 10;
    }

    // 9. The knob sets what the right-hand display shows; with a clock shown it tunes the
    // active frequency instead.
    if (page.etSetting == 1) {
        in.knob.minValue = 0;
        in.knob.maxValue = 3600;
        in.knob.coarseStep = 60;
        in.knob.fineSpan = 60;
        in.knob.fineStep = 1;
        in.knob.value = page.etMinutes * 60 + page.etSeconds;
        if (in.knob.update()) {
            page.etMinutes = (in.knob.value / 60) % 60;
            page.etSeconds = in.knob.value % 60;
            changed = true;
        }
    } else if (page.etMode == 0 && page.fltMode == 0) {
        in.knob.value = truncateToInt(AdfStandby.value + 0.5);
        if (in.knob.update()) {
            AdfStandby.value = in.knob.value;
            changed = true;
        }
    } else {
        in.knob.value = truncateToInt(AdfActive.value + 0.5);
        if (in.knob.update()) {
            AdfActive.set(in.knob.value);
            searchStep = 0;
            searchCount = 0;
            changed = true;
        }
    }

    // 10.
    if (in.frequencyButton.releaseEdge) {
        changed = true;
        if (page.etMode || page.fltMode) {
            page.etMode = 0;
            page.fltMode = 0;
        } else {
            const double active = AdfActive.value;
            AdfActive.set(AdfStandby.value);
            AdfStandby.set(active);
            searchStep = 0;
        }
    }

    // 11. Elapsed-time timer; while the count-down is being set, it starts from now.
    if (etStartTick == 0 || page.etSetting == 1) {
        etStartTick = now;
    } else if (countdownRunning) {
        std::int64_t r = (countdownMs - elapsedMs(now, etStartTick)) / 1000;
        if (r < 0) {
            // The count-down is over: count up from its end, with the alarm.
            countdownRunning = 0;
            page.etAlarm = 1;
            etStartTick = etStartTick + static_cast<platform::Tick>(countdownMs);
            r = elapsedMs(now, etStartTick) / 1000;
        }
        showTime(r, page.etMinutes, page.etSeconds);
    } else {
        const std::int64_t e = elapsedMs(now, etStartTick) / 1000;
        if (page.etAlarm && e > 15) page.etAlarm = 0;
        showTime(e, page.etMinutes, page.etSeconds);
    }

    // 12.
    if (fltStartTick == 0) {
        fltStartTick = now;
    } else {
        showTime(elapsedMs(now, fltStartTick) / 1000, page.fltMinutes, page.fltSeconds);
    }

    // 13.
    page.activeKhz = truncateToInt(AdfActive.value + 0.5);
    page.standbyKhz = truncateToInt(AdfStandby.value + 0.5);

    // 14. The step is written in this pass: only the mark is set here.
    if (AdfBearing.value >= 89.9 && AdfBearing.value <= 90.1) {
        if (searchCount++ > SearchPasses) {
            searchCount = 0;
            searchStep = (searchStep + 1) % 3;
            AdfActive.pending = 1;
        }
    }

    // 15. A half kilohertz from the simulator is cut to the whole number below.
    const double x = truncateToInt(AdfActive.value + 0.1);
    AdfActive.value = x + searchOffset[searchStep];

    return changed;
}

void resetAdfPanel() {
    adfInputs.reset();
    AdfPageRecord = AdfPage{};
    etStartTick = 0;
    fltStartTick = 0;
    countdownRunning = 0;
    countdownMs = 0;
    searchStep = 0;
    searchCount = 0;
}

}  // namespace tolvane
