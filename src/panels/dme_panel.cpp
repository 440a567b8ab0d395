// The DME panel: source selector, its own frequency knob and the +50 kHz switch.
#include <cstdint>
#include <optional>

#include "app/enable_flags.h"
#include "panels/cells.h"
#include "panels/page_records.h"
#include "panels/panel_inputs.h"
#include "panels/panel_reset.h"
#include "panels/panels.h"
#include "panels/truncate.h"

namespace tolvane {

namespace {

struct DmeInputs {
    PanelButton sourceContact1{67};
    PanelButton sourceContact2{68};
    PanelButton disableSwitch{65};
    PanelButton plus50Switch{64};
    RotaryEncoder knob{11, 10};  // fine, coarse
};

std::optional<DmeInputs> dmeInputs;

}  // namespace

bool dmePanel() {
    if (!dmeInputs) dmeInputs.emplace();
    DmeInputs& in = *dmeInputs;
    DmePage& page = DmePageRecord;
    bool changed = false;

    // 1. The knob works in 10 kHz units: 108.00 up to but not including 118.00 MHz.
    in.knob.minValue = 10800;
    in.knob.maxValue = 11800;
    in.knob.fineSpan = 100;

    // 2. and 3.
    in.sourceContact1.update();
    in.sourceContact2.update();
    in.disableSwitch.update();
    const bool enabled = !in.disableSwitch.pressed && DmePowerOff.value == 0 && panelEnabled(DmeTag);
    page.enabled = enabled ? 1 : 0;

    if (enabled) {
        // 4.1 Source 1 wins when both contacts are closed.
        if (in.sourceContact1.pressed) {
            DmeSource.set(1.0);
            page.freqMode = 0;
            page.source1 = 1;
        } else if (in.sourceContact2.pressed) {
            DmeSource.set(2.0);
            page.freqMode = 0;
            page.source1 = 0;
        } else {
            DmeSource.set(2.0);
            page.freqMode = 1;
            page.source1 = 0;
        }

        // 4.2 The last 10 kHz digit is dropped: the switch alone decides the 50 kHz.
        std::int32_t k = truncateToInt(DmeFrequency.value * 10 + 0.1) * 10;

        // 4.3 Closing the switch adds 50 kHz once, opening it takes them off once.
        if (in.plus50Switch.update()) {
            if (in.plus50Switch.pressed) k += 5;
            DmeFrequency.set(k * 0.01);
            changed = true;
        } else if (in.plus50Switch.pressed) {
            k += 5;
        }

        // 4.4
        in.knob.fineStep = 10;
        in.knob.value = k;
        if (page.freqMode == 1) {
            if (in.knob.update()) {
                DmeFrequency.set(in.knob.value * 0.01);
                changed = true;
            }
        } else {
            in.knob.track();
        }
    } else {
        // 5.
        in.knob.track();
    }

    // 6.
    page.distance = truncateToInt(DmeDistance.value * 10 + 0.5);
    page.speed = truncateToInt(DmeSpeed.value + 0.5);
    page.frequency = truncateToInt(DmeFrequency.value * 100 + 0.5);
    page.minutes = DmeSpeed.value > 0 ? truncateToInt(60 * DmeDistance.value / DmeSpeed.value + 0.5) : 0;

    return changed;
}

void resetDmePanel() {
    dmeInputs.reset();
    DmePageRecord = DmePage{};
}

}  // namespace tolvane
