#pragma once
// What each display group shows: plain records of 32-bit integers, filled by the panel
// handlers every pass and rendered by the display pages. One instance each, zero at start.
#include <cstdint>

namespace tolvane {

struct ComNavPage {
    std::int32_t enabled;
    std::int32_t comActive;   // 10 kHz units: 11897 is 118.97 MHz
    std::int32_t comStandby;  // 0 = blank
    std::int32_t navActive;
    std::int32_t navStandby;  // 0 = blank
    std::int32_t navKnobMode;  // 0 standby frequency, 1 course page
    std::int32_t cdi;
    std::int32_t toFrom;  // 0 no signal, 1 TO, 2 FROM
    std::int32_t annunciator1;
    std::int32_t annunciator2;
    std::int32_t obs;
    std::int32_t obsEditing;
    std::int32_t comMode;  // 0 frequency, 1 recall, 2 channel choice, 3 channel frequency
    std::int32_t channel;
    std::int32_t blinkPhase;
    std::int32_t blinkTick;
};

struct DmePage {
    std::int32_t enabled;
    std::int32_t distance;
    std::int32_t speed;
    std::int32_t frequency;
    std::int32_t minutes;
    std::int32_t freqMode;
    std::int32_t source1;
};

struct AdfPage {
    std::int32_t enabled;
    std::int32_t activeKhz;
    std::int32_t standbyKhz;
    std::int32_t receiveSwitch;
    std::int32_t indicatorSwitch;
    std::int32_t etMode;
    std::int32_t etSetting;
    std::int32_t etAlarm;
    std::int32_t fltMode;
    std::int32_t fltMinutes;
    std::int32_t fltSeconds;
    std::int32_t etMinutes;
    std::int32_t etSeconds;
};

struct TransponderPage {
    std::int32_t enabled;
    std::int32_t squawk;
    std::int32_t entryCursor;
    std::int32_t flightLevel;
    std::int32_t modePosition;
};

struct AutopilotPage {
    std::int32_t enabled;
    std::int32_t master;
    std::int32_t headingHold;
    std::int32_t navHold;
    std::int32_t approachHold;
    std::int32_t backCourseHold;
    std::int32_t altitudeMode;
    std::int32_t vsMode;
    std::int32_t armedShown;
    std::int32_t headingBlink;
    std::int32_t alertSteady;
    std::int32_t alertBlink;
    std::int32_t altitudeArmed;
    std::int32_t selectedAltitude;
    std::int32_t selectedVs;
};

// The records themselves; each belongs to the handler that fills it.
extern ComNavPage ComNav1Page;
extern ComNavPage ComNav2Page;
extern DmePage DmePageRecord;
extern AdfPage AdfPageRecord;
extern TransponderPage TransponderPageRecord;
extern AutopilotPage AutopilotPageRecord;

}  // namespace tolvane
