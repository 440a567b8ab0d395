// Autopilot: master, lateral holds, the two vertical modes, the altitude alerter and the height
// callouts.
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "app/enable_flags.h"
#include "app/sound_cue.h"
#include "panels/cells.h"
#include "panels/page_records.h"
#include "panels/panel_inputs.h"
#include "panels/panel_reset.h"
#include "panels/panels.h"
#include "panels/truncate.h"
#include "platform/clock.h"

namespace tolvane {

namespace {

// Turns nine buttons, one knob and the simulator's altitude and vertical speed into autopilot cell
// writes, AutopilotPageRecord and sound cues. A pass runs in a fixed order: power check, engaging,
// knob and arm button, altitude alerter, then, with the master on, the mode buttons, callouts and
// page fields. The alerter and the callouts find crossings by comparing this pass with values kept
// from an earlier one, so those values may be stored only after the comparisons. The
// vertical-speed hold comes last because it moves the selected altitude according to the modes
// settled earlier in the pass.
constexpr std::int32_t EngageHoldMs = 250;
constexpr std::int32_t HeadingBlinkMs = 5000;
constexpr std::int32_t AlertAtAltitudeMs = 3000;
constexpr double MaxAltitude = 100000;
constexpr double AltitudeStep = 20;
constexpr double MaxVerticalSpeed = 30000;
constexpr double MinVerticalSpeed = -9999;
constexpr double VerticalSpeedStep = 100;
constexpr double VsLeadFeet = 500;  // the target runs this far ahead so the hold never captures it
constexpr std::int32_t DartHeight = 180;

// Height callouts while descending, each the name of its cue, in the order they are checked.
constexpr int calloutHeights[] = {100, 90, 80, 70, 60, 50, 40, 30, 20, 10};

struct AutopilotInputs {
    PanelButton master{53};
    PanelButton heading{54};
    PanelButton nav{55};
    PanelButton approach{56};
    PanelButton backCourse{57};
    PanelButton altitude{58};
    PanelButton up{59};
    PanelButton down{60};
    PanelButton arm{61};
    RotaryEncoder knob{14, 15};
};

std::optional<AutopilotInputs> inputs;

platform::Tick headingBlinkUntil = 0;  // 0 = no blink running
platform::Tick alertStartTick = 0;     // 0 = not at the selected altitude
// Distance to the selected altitude at the last enabled pass; whether it shrank or grew tells the
// alerter if the aircraft is closing in or leaving.
double previousDistance = 0;
// Written only while the master is on. The starting 0 is below every callout height, so the first
// pass after a reset calls nothing.
std::int32_t lastAltitude = 0;

std::function<void(const std::string&)> cueHook;

void cue(const std::string& name) {
    if (cueHook)
        cueHook(name);
    else
        playSoundCue(name);
}


void storeKnobSettings(RotaryEncoder& knob) {
    knob.minValue = 0;
    knob.maxValue = 100000;
    knob.coarseStep = 1000;
    knob.fineStep = 100;
    knob.fineSpan = 0;
    knob.wrap = 0;  // steps that would leave 0..100000 are refused
}

// Closing in from 1040 to 990 sounds "alert_to" and lights the steady lamp; 190 puts it out;
// reaching 0 lights it again for the timed hold. Leaving from 150 to 210 sounds "alert_from" and
// blinks until the distance passes 1000.
void runAlertRules(AutopilotPage& page, double distance, platform::Tick now) {
    // Returning here keeps the direction rules away during the hold, so small drifts below 200
    // neither change the lamp nor restart the timer.
    if (distance < 200 && alertStartTick != 0) {
        page.alertSteady = 1;
        if (platform::tickDiff(now, alertStartTick) > AlertAtAltitudeMs) {
            alertStartTick = 0;
            page.alertSteady = 0;
        }
        return;
    }
    // With no movement there is no direction, so the lamps stay as they were and no cue repeats.
    if (distance == previousDistance) return;
    if (previousDistance > distance) {
        // Testing both sides of the limit sounds the cue once per inbound crossing: 1040 to 990
        // triggers it, 990 to 980 does not.
        if (previousDistance > 1000 && distance <= 1000) cue("alert_to");
        page.alertSteady = (distance >= 200 && distance <= 1000) ? 1 : 0;
        // The caller passes whole numbers, so this is true just when the distance drops to 0 from
        // 1 or more.
        if (previousDistance > 0.2 && distance <= 0.2) {
            alertStartTick = now;
            page.alertSteady = 1;
        }
        page.alertBlink = 0;
    } else {
        if (previousDistance < 200 && distance >= 200) cue("alert_from");
        page.alertSteady = 0;
        page.alertBlink = (distance >= 200 && distance <= 1000) ? 1 : 0;
    }
}

// NAV, approach and back course exclude each other.
void toggleLateral(PanelButton& button, SimValue& own, SimValue& otherA, SimValue& otherB, bool& lateralOn,
                   bool& lateralOff) {
    button.update();
    if (!button.releaseEdge) return;
    own.toggleValue();
    // The value read here is the one after the toggle. Switching one hold on clears the other two;
    // switching it off leaves them alone.
    if (own.value != 0) {
        otherA.set(0.0);
        otherB.set(0.0);
        lateralOn = true;
    } else {
        lateralOff = true;
    }
}

}  // namespace

// The result follows the knob and the up and down buttons; the other buttons change cells and page
// fields without setting it.
bool autopilotPanel() {
    if (!inputs) inputs.emplace();
    AutopilotInputs& in = *inputs;
    AutopilotPage& page = AutopilotPageRecord;
    storeKnobSettings(in.knob);
    bool lateralOn = false;
    bool lateralOff = false;
    bool changed = false;
    const platform::Tick now = platform::tickCount();

    page.enabled = (AutopilotPowerOff.value == 0 && panelEnabled(AutopilotTag)) ? 1 : 0;
    if (!page.enabled) {
        // Turns made while disabled are dropped, and a disabled panel never leaves the master on.
        in.knob.track();
        // The test keeps a disabled panel from setting the cell again on every pass.
        if (ApMaster.value != 0) ApMaster.set(0.0);
        return false;
    }

    // Engaging: hold the master button; the current vertical speed becomes the selected one.
    if (ApMaster.value == 0) {
        in.master.holdMs = EngageHoldMs;
        in.master.update();
        if (in.master.longPress) {
            // Cut to whole hundreds, the unit the up and down buttons step in: 730 gives 7.3, then
            // 7, then 700.
            ApVerticalSpeed.set(truncateToInt(VerticalSpeed.value * 0.01) * 100.0);
            if (ApMaster.value == 0) ApMaster.set(1.0);
        }
    }

    // Reloading from the cell on every pass makes the knob start from whatever the buttons, the
    // vertical-speed hold or the simulator last put there. This runs before the master check, so
    // an altitude can be preselected with the autopilot off.
    in.knob.value = truncateToInt(ApAltitude.value + 0.5);
    if (in.knob.update()) {
        page.altitudeMode = 1;
        page.altitudeArmed = 1;
        ApAltitude.set(in.knob.value);
        changed = true;
    }

    in.arm.update();
    if (in.arm.releaseEdge) page.altitudeArmed = 1 - page.altitudeArmed;

    // The difference is negative until the end tick is reached, after which the blink is written
    // as 0.
    if (headingBlinkUntil != 0) page.headingBlink = platform::tickDiff(now, headingBlinkUntil) < 0 ? 1 : 0;

    // Cut to whole units, so 0.7 off the selected altitude counts as 0. Turning the knob changes
    // this distance too, so the alerter treats a new selection like a movement of the aircraft.
    const double distance = std::fabs(std::trunc(Altitude.value - ApAltitude.value));
    runAlertRules(page, distance, now);

    // Altitude hold follows the master. When the master is released further down, the hold drops
    // at this line in the next enabled pass.
    if (ApAltitudeHold.value != ApMaster.value) ApAltitudeHold.set(ApMaster.value);

    // With the master off the pass ends here, before the mode buttons and callouts. The distance
    // must still be stored, or the alerter would compare the next pass with an old value.
    if (ApMaster.value == 0) {
        page.selectedAltitude = truncateToInt(ApAltitude.value + 0.5);
        previousDistance = distance;
        return changed;
    }

    // Disengaging: the release that ended the engaging hold was swallowed by the button.
    in.master.holdMs = 0;
    in.master.update();
    if (in.master.releaseEdge) {
        ApMaster.set(0.0);
        cue("autopilot");
        page.master = 0;
        // The pass does not stop after disengaging; the page fields filled further down pick up
        // these zeros in the same pass.
        ApHeadingHold.value = 0.0;
        ApNavHold.value = 0.0;
        ApApproachHold.value = 0.0;
        ApBackCourseHold.value = 0.0;
    }

    in.heading.update();
    // Heading hold is independent of the three exclusive holds: it neither clears them nor is
    // cleared by them.
    if (in.heading.releaseEdge) ApHeadingHold.set(ApHeadingHold.value == 0.0 ? 1.0 : 0.0);

    // The calls run in this order on shared cells, so if two of these holds are switched on in one
    // pass, the later call wins by clearing the earlier one.
    toggleLateral(in.nav, ApNavHold, ApApproachHold, ApBackCourseHold, lateralOn, lateralOff);
    toggleLateral(in.approach, ApApproachHold, ApNavHold, ApBackCourseHold, lateralOn, lateralOff);
    toggleLateral(in.backCourse, ApBackCourseHold, ApNavHold, ApApproachHold, lateralOn, lateralOff);

    in.altitude.update();
    if (in.altitude.releaseEdge) {
        if (page.altitudeMode == 1) {
            page.altitudeMode = 0;
        } else {
            page.altitudeMode = 1;
            // An unarmed vertical-speed hold keeps moving ApAltitude ahead of the aircraft, so
            // altitude mode must take a fresh target, cut to a multiple of 20: 5230 gives 261.5,
            // then 261, then 5220. An armed selection is kept.
            if (page.altitudeArmed == 0) ApAltitude.set(truncateToInt(Altitude.value * 0.05) * 20.0);
        }
    }

    if (in.up.update()) changed = true;
    if (in.down.update()) changed = true;
    // The same two buttons step the altitude or the vertical speed, depending on the mode. A step
    // past a limit is refused, not clamped: from 99990 another 20 does nothing.
    if (page.altitudeMode == 1) {
        if (in.up.releaseEdge && ApAltitude.value + AltitudeStep <= MaxAltitude)
            ApAltitude.set(ApAltitude.value + AltitudeStep);
        if (in.down.releaseEdge && ApAltitude.value - AltitudeStep >= 0)
            ApAltitude.set(ApAltitude.value - AltitudeStep);
    } else {
        if (in.up.releaseEdge && ApVerticalSpeed.value + VerticalSpeedStep <= MaxVerticalSpeed)
            ApVerticalSpeed.set(ApVerticalSpeed.value + VerticalSpeedStep);
        // In steps of 100 from a whole hundred the lowest reachable value is -9900, as -10000
        // would be below the limit.
        if (in.down.releaseEdge && ApVerticalSpeed.value - VerticalSpeedStep >= MinVerticalSpeed)
            ApVerticalSpeed.set(ApVerticalSpeed.value - VerticalSpeedStep);
    }

    // Placed after the alerter so that it overrides the steady lamp whenever a vertical speed is
    // selected.
    if (ApVerticalSpeed.value != 0) page.alertSteady = 0;

    page.vsMode = 1 - page.altitudeMode;
    page.armedShown = page.altitudeArmed;

    if (VerticalSpeed.value < 0) {
        // A height is called when it lies below the last altitude and not below the present one:
        // going from 64 to 47 calls 60, then 50.
        for (int h : calloutHeights)
            if (h < lastAltitude && h >= Altitude.value) cue(std::to_string(h));
    }
    if (lastAltitude > DartHeight && Altitude.value <= DartHeight) cue("dart");
    // Must follow both checks above, which need the altitude of the earlier pass.
    lastAltitude = truncateToInt(Altitude.value);

    page.master = truncateToInt(ApMaster.value);
    page.headingHold = truncateToInt(ApHeadingHold.value);
    page.navHold = truncateToInt(ApNavHold.value);
    page.approachHold = truncateToInt(ApApproachHold.value);
    page.backCourseHold = truncateToInt(ApBackCourseHold.value);

    // Measured before the buttons ran, so a target they changed in this pass shows up as a
    // movement in the next one.
    previousDistance = distance;

    page.selectedAltitude = truncateToInt(ApAltitude.value + 0.5);
    // Rounding away from zero needs the half subtracted for negative values: -700 + 0.5 would be
    // cut to -699.
    page.selectedVs = ApVerticalSpeed.value >= 0 ? truncateToInt(ApVerticalSpeed.value + 0.5)
                                                 : truncateToInt(ApVerticalSpeed.value - 0.5);

    if (lateralOn) {
        // Set directly because the blink check has already run in this pass; from the next pass on
        // the end tick decides.
        page.headingBlink = 1;
        headingBlinkUntil = now + HeadingBlinkMs;
    }
    if (lateralOff) {
        // Both in one pass: stopping wins.
        page.headingBlink = 0;
        headingBlinkUntil = 0;
    }

    // Vertical-speed hold: keep the target ahead of the aircraft until the capture is armed.
    if (page.vsMode == 1 && page.armedShown == 0) {
        // Repeated on every pass, so the target moves along: climbing through 5000 it is 5500, at
        // 5100 it is 5600. With no vertical speed selected the target is the present altitude.
        if (ApVerticalSpeed.value > 0)
            ApAltitude.set(Altitude.value + VsLeadFeet);
        else if (ApVerticalSpeed.value < 0)
            ApAltitude.set(Altitude.value - VsLeadFeet);
        else
            ApAltitude.set(Altitude.value);
        if (ApAltitudeHold.value == 0) ApAltitudeHold.set(1.0);
    }
    return changed;
}

// Also removes the cue hook, so a caller that wants one must install it after the reset.
void resetAutopilotPanel() {
    inputs.reset();
    headingBlinkUntil = 0;
    alertStartTick = 0;
    previousDistance = 0;
    lastAltitude = 0;
    cueHook = nullptr;
    AutopilotPageRecord = AutopilotPage{};
}

// An empty function restores playSoundCue.
void setAutopilotCueHook(std::function<void(const std::string&)> hook) { cueHook = std::move(hook); }

}  // namespace tolvane
