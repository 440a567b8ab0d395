#pragma once
// radio.ini (panel-enable flags, channel presets, VFR code) and radio.cfg (selector calibration).
#include <cstdint>
#include <string>

namespace tolvane {

// The audio selector's readings at its six positions, file order (position 6 first).
extern std::int32_t micCalibration[6];

// First controller pass: presets, VFR code and start values into the cells.
void loadChannelLists();
// Creation of the cycle: 1 when the calibration was reached, 0 otherwise.
int readRadioCfg();

// "enable" section, by check-box Tag.
bool readEnableFlag(int tag);
void writeEnableFlag(int tag, bool checked);

// A programmed preset: COM 1 as fixed-point with two decimals, COM 2 in the general form.
void writeComPreset(int panel, int channel, double mhz);
// The stored VFR code, fixed-point with two decimals (7000 is written 7000.00).
void writeVfrCode(double code);

// The longest leading decimal number with a point, whatever the locale; 0 when none.
double convertNumber(const std::string& text);
std::string formatFixed2(double value);
std::string formatGeneral15(double value);

}  // namespace tolvane
