#include "app/settings.h"

#include <charconv>
#include <string_view>
#include <system_error>

#include "panels/cells.h"
#include "platform/paths.h"
#include "platform/profile.h"

namespace tolvane {

std::int32_t micCalibration[6] = {631, 490, 385, 296, 184, 104};

namespace {

// Values of radio.ini are read into a buffer of 256 characters; radio.cfg into one of 510.
constexpr std::size_t IniBufferSize = 256;
constexpr std::size_t CfgBufferSize = 510;

struct EnableKey {
    const char* key;
    const char* defaultValue;
};
// The "enable" section, in check-box Tag order.
constexpr EnableKey enableKeys[8] = {
    {"gauges", "0"},      {"audiopanel", "1"},  {"com1/nav1", "1"}, {"com2/nav2", "1"},
    {"dme", "1"},         {"transponder", "1"}, {"adf", "1"},       {"autopilot", "1"},
};

const char* const comSections[2] = {"comm1_channels", "comm2_channels"};

std::string iniPath() { return platform::settingsPath(platform::SettingsFile::RadioIni); }

std::string readIni(const char* section, const char* key, const char* defaultValue) {
    return platform::getProfileString(iniPath(), section, key, defaultValue, IniBufferSize);
}

std::string channelKey(int channel) { return "channel" + std::to_string(channel); }

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// Length of the decimal number at the start of text (sign, digits, point, digits, exponent),
// or 0 when there is none. Only a point is a decimal separator: the files are the same in
// every locale.
std::size_t numberLength(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < text.size() && isDigit(text[i])) ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i])) ++i, ++digits;
    }
    if (digits == 0) return 0;
    // An exponent counts only when digits follow it; "1e" is the number 1 and a stray "e".
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
        if (j < text.size() && isDigit(text[j])) {
            while (j < text.size() && isDigit(text[j])) ++j;
            i = j;
        }
    }
    return i;
}

// from_chars takes no leading plus sign.
template <typename T>
bool parseNumber(std::string_view number, T& out) {
    if (!number.empty() && number.front() == '+') number.remove_prefix(1);
    const auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), out);
    return ec == std::errc() && ptr == number.data() + number.size();
}

// The whole value must be one number (a version such as "1.0x" fails).
bool parseWholeFloat(const std::string& text, float& out) {
    if (text.empty() || numberLength(text) != text.size()) return false;
    return parseNumber(std::string_view(text), out);
}

// Up to six comma-separated integers; blanks may stand before a number but not before a comma.
// Stops at the first field that does not match; later values keep what they held.
void parseMic(const std::string& text, std::int32_t (&values)[6]) {
    std::size_t pos = 0;
    for (int i = 0; i < 6; ++i) {
        if (i > 0) {
            if (pos >= text.size() || text[pos] != ',') return;
            ++pos;
        }
        while (pos < text.size() && isBlank(text[pos])) ++pos;
        std::size_t end = pos;
        if (end < text.size() && (text[end] == '+' || text[end] == '-')) ++end;
        const std::size_t digitsStart = end;
        while (end < text.size() && isDigit(text[end])) ++end;
        if (end == digitsStart) return;
        std::int32_t value = 0;
        // A number too large for 32 bits is a field that does not match.
        if (!parseNumber(std::string_view(text).substr(pos, end - pos), value)) return;
        values[i] = value;
        pos = end;
    }
}

}  // namespace

double convertNumber(const std::string& text) {
    std::size_t start = 0;
    while (start < text.size() && isBlank(text[start])) ++start;
    const std::string_view rest = std::string_view(text).substr(start);
    const std::size_t length = numberLength(rest);
    double value = 0.0;
    if (length == 0 || !parseNumber(rest.substr(0, length), value)) {
        // Out of range gives 0 as well: from_chars leaves the value unchanged then.
        return 0.0;
    }
    return value;
}

std::string formatFixed2(double value) {
    char buffer[64];
    std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    if (r.ec != std::errc()) return "0.00";
    return std::string(buffer, r.ptr);
}

std::string formatGeneral15(double value) {
    // General form with 15 significant digits and no trailing zeros: the shortest text for
    // every value that has one within 15 digits (121.5, 121, 118.025).
    char buffer[64];
    std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    if (r.ec != std::errc()) return "0";
    return std::string(buffer, r.ptr);
}

void loadChannelLists() {
    for (int n = 1; n <= PresetCount; ++n) {
        const std::string key = channelKey(n);
        Com1Presets[n - 1].value = convertNumber(readIni(comSections[0], key.c_str(), "118.0"));
        Com2Presets[n - 1].value = convertNumber(readIni(comSections[1], key.c_str(), "118.0"));
    }
    TransponderVfrCode.value = convertNumber(readIni("vfr", "default", "1200"));

    // Start values, by plain store; the squawk code starts as the stored VFR code.
    for (SimValue* cell : {&Com1Active, &Com1Standby, &Com2Active, &Com2Standby}) cell->value = 118.0;
    for (SimValue* cell : {&Nav1Active, &Nav1Standby, &Nav2Active, &Nav2Standby, &DmeFrequency})
        cell->value = 108.0;
    for (SimValue* cell : {&AdfActive, &AdfStandby}) cell->value = 200.0;
    AudioCom1Mic.value = 1.0;
    TransponderCode.value = TransponderVfrCode.value;
}

int readRadioCfg() {
    const std::string path = platform::settingsPath(platform::SettingsFile::RadioCfg);
    if (!platform::canOpenForReading(path)) return 0;
    auto readCfg = [&path](const char* section, const char* key) {
        return platform::getProfileString(path, section, key, "", CfgBufferSize);
    };

    float currentVersion = 0.0f;
    if (!parseWholeFloat(readCfg("Version", "Current Version"), currentVersion)) return 0;
    float minimumVersion = 0.0f;
    if (!parseWholeFloat(readCfg("Version", "Minimum Version"), minimumVersion)) return 0;
    // Compared in double precision against the single-precision value: 1.11 itself fails,
    // because its float lies just above the double 1.11.
    if (!(1.11 >= static_cast<double>(minimumVersion))) return 0;

    const std::string mic = readCfg("Audiopanel", "mic");
    if (!mic.empty()) parseMic(mic, micCalibration);
    return 1;
}

bool readEnableFlag(int tag) {
    if (tag < 0 || tag >= 8) return false;
    const std::string value = readIni("enable", enableKeys[tag].key, enableKeys[tag].defaultValue);
    return !value.empty() && value[0] == '1';
}

void writeEnableFlag(int tag, bool checked) {
    if (tag < 0 || tag >= 8) return;
    platform::writeProfileString(iniPath(), "enable", enableKeys[tag].key, checked ? "1" : "0");
}

void writeComPreset(int panel, int channel, double mhz) {
    if (panel != 1 && panel != 2) return;
    const std::string key = channelKey(channel);
    const std::string value = panel == 1 ? formatFixed2(mhz) : formatGeneral15(mhz);
    platform::writeProfileString(iniPath(), comSections[panel - 1], key.c_str(), value.c_str());
}

void writeVfrCode(double code) {
    platform::writeProfileString(iniPath(), "vfr", "default", formatFixed2(code).c_str());
}

}  // namespace tolvane
