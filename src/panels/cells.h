#pragma once
// Every value the panels share with the simulator: statically allocated globals, never created
// or destroyed at run time. Only the I/O thread touches them.
#include "panels/sim_value.h"

namespace tolvane {

constexpr int PresetCount = 32;

// COM/NAV 1
extern SimValue Com1PowerOff, Com1Active, Com1Standby, Nav1KnobMode, Nav1Active, Nav1Standby,
    Nav1Cdi, Nav1ToFrom, Nav1Obs;
extern SimValue Com1Presets[PresetCount];
// COM/NAV 2
extern SimValue Com2PowerOff, Com2Active, Com2Standby, Nav2KnobMode, Nav2Active, Nav2Standby,
    Nav2Cdi, Nav2ToFrom, Nav2Obs;
extern SimValue Com2Presets[PresetCount];
// DME
extern SimValue DmePowerOff, DmeSource, DmeFrequency, DmeSpeed, DmeDistance;
// ADF
extern SimValue AdfPowerOff, AdfActive, AdfStandby, AdfSwitch, AdfIndicator, AdfBearing;
// Rotary-encoder gauges
extern SimValue GaugeObs1, GaugeObs2, GaugeAdfCard, GaugeHeadingIndicator, GaugeApHeading,
    GaugeAltimeter;
// Autopilot
extern SimValue AutopilotPowerOff, ApMaster, ApHeadingHold, ApNavHold, ApApproachHold,
    ApBackCourseHold, ApAltitudeHold, ApAltitude, ApVerticalSpeed, Altitude, VerticalSpeed;
// Transponder
extern SimValue TransponderPowerOff, TransponderCode, TransponderVfrCode, TransponderMode;
// Audio panel
extern SimValue AudioPowerOff, AudioCom1Mic, AudioCom2Mic, AudioNav1, AudioNav2, AudioMarker,
    AudioDme, AudioAdf, AudioSpare7, AudioSpare8, AudioSpare9, AudioSelector, MarkerOuter,
    MarkerMiddle, MarkerInner;
// Simulator scheduling
extern SimValue SimChangeWatch, SimChangeWatchPrev;

// Tests only: every cell back to 0.0 and not pending, as at program start.
void resetAllCells();

}  // namespace tolvane
