/*
 * Translates between the text of FlightGear's properties and the raw fields of the offset table,
 * driven by one list of rows. rowsFor picks the rows for an aircraft family; for these, toOffset
 * turns property text into a raw field, storeField puts it into the offset table, and toProperty
 * reads a field back as a number for FlightGear. The row's encoding selects the arithmetic in both
 * directions, so a change to a case in toOffset usually needs the matching change in toProperty.
 * The functions keep no state between calls. Numbers that cannot be read count as 0.
 */
#include "fg_mapping.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tolvane::flightgear {

namespace {

using E = Encoding;
using T = PropertyType;
using F = Family;
// A W row with a null property sends nothing: the adapter passes over it when the program writes
// the offset.
constexpr bool W = true;   // the program writes the offset
constexpr bool R = false;  // the program only reads it

// clang-format off
const std::vector<MappingRow> table = {
    // offset  size mask  program  encoding          type      property                                                   second                                      choice            units       family      what
    {0x02C8, 4, 0,    R, E::VerticalSpeed, T::Double, "/velocities/vertical-speed-fps",                       nullptr,                                    nullptr,          "ft/s",     F::Any,     "vertical speed"},
    {0x0330, 2, 0,    W, E::Altimeter,     T::Double, "/instrumentation/altimeter/setting-inhg",              nullptr,                                    nullptr,          "inHg",     F::Any,     "altimeter setting"},
    {0x034C, 2, 0,    W, E::AdfMain,       T::Double, "/instrumentation/adf[0]/frequencies/selected-khz",     nullptr,                                    nullptr,          "kHz",      F::Any,     "ADF frequency, main field"},
    {0x0356, 2, 0,    W, E::AdfExtension,  T::Double, "/instrumentation/adf[0]/frequencies/selected-khz",     nullptr,                                    nullptr,          "kHz",      F::Any,     "ADF frequency, extension field"},
    {0x034E, 2, 0,    W, E::Com,           T::Double, "/instrumentation/comm[0]/frequencies/selected-mhz",    nullptr,                                    nullptr,          "MHz",      F::Any,     "COM 1 active"},
    {0x0350, 2, 0,    W, E::Nav,           T::Double, "/instrumentation/nav[0]/frequencies/selected-mhz",     nullptr,                                    nullptr,          "MHz",      F::Any,     "NAV 1 active"},
    {0x0352, 2, 0,    W, E::Nav,           T::Double, "/instrumentation/nav[1]/frequencies/selected-mhz",     nullptr,                                    nullptr,          "MHz",      F::Any,     "NAV 2 active"},
    {0x0354, 2, 0,    W, E::Squawk,        T::Int,    "/instrumentation/transponder/id-code",                 nullptr,                                    nullptr,          "code",     F::Any,     "transponder code"},
    {0x0378, 2, 0,    W, E::DmeSource,     T::Text,   "/instrumentation/dme/frequencies/source",              nullptr,                                    nullptr,          "path",     F::Any,     "DME source, NAV 1 or 2"},
    {0x07BC, 4, 0,    W, E::Flag,          T::Bool,   "/autopilot/KAP140/locks/roll-axis",                    nullptr,                                    nullptr,          "on/off",   F::C172p,   "autopilot master"},
    {0x07BC, 4, 0,    W, E::Flag,          T::Bool,   nullptr,                                                nullptr,                                    nullptr,          "",         F::Generic, "autopilot master"},
    {0x07C4, 4, 0,    W, E::Flag,          T::Bool,   "/autopilot/KAP140/locks/nav-hold",                     nullptr,                                    nullptr,          "on/off",   F::C172p,   "NAV hold"},
    {0x07C4, 4, 0,    W, E::Choice,        T::Text,   "/autopilot/locks/heading",                             nullptr,                                    "nav1-hold",      "lock",     F::Generic, "NAV hold"},
    {0x07C8, 4, 0,    W, E::Flag,          T::Bool,   "/autopilot/KAP140/locks/hdg-hold",                     nullptr,                                    nullptr,          "on/off",   F::C172p,   "heading hold"},
    {0x07C8, 4, 0,    W, E::Choice,        T::Text,   "/autopilot/locks/heading",                             nullptr,                                    "dg-heading-hold","lock",     F::Generic, "heading hold"},
    {0x07CC, 2, 0,    W, E::Circle16,      T::Double, "/autopilot/settings/heading-bug-deg",                  nullptr,                                    nullptr,          "deg",      F::Any,     "autopilot heading bug"},
    {0x07D0, 4, 0,    W, E::Flag,          T::Bool,   "/autopilot/KAP140/locks/alt-hold",                     nullptr,                                    nullptr,          "on/off",   F::C172p,   "altitude hold"},
    {0x07D0, 4, 0,    W, E::Choice,        T::Text,   "/autopilot/locks/altitude",                            nullptr,                                    "altitude-hold",  "lock",     F::Generic, "altitude hold"},
    {0x07D4, 4, 0,    W, E::Metres1616,    T::Double, "/autopilot/KAP140/settings/target-alt-ft",             nullptr,                                    nullptr,          "ft",       F::C172p,   "autopilot altitude"},
    {0x07D4, 4, 0,    W, E::Metres1616,    T::Double, "/autopilot/settings/target-altitude-ft",               nullptr,                                    nullptr,          "ft",       F::Generic, "autopilot altitude"},
    {0x07F2, 2, 0,    W, E::PressureRate,  T::Double, "/autopilot/KAP140/settings/target-pressure-rate",      nullptr,                                    nullptr,          "inHg/s",   F::C172p,   "autopilot vertical speed"},
    {0x07F2, 2, 0,    W, E::Whole,         T::Double, "/autopilot/settings/vertical-speed-fpm",               nullptr,                                    nullptr,          "ft/min",   F::Generic, "autopilot vertical speed"},
    {0x0800, 4, 0,    W, E::Flag,          T::Bool,   "/autopilot/KAP140/locks/apr-hold",                     nullptr,                                    nullptr,          "on/off",   F::C172p,   "approach hold"},
    {0x0800, 4, 0,    W, E::Choice,        T::Text,   "/autopilot/locks/altitude",                            nullptr,                                    "gs1-hold",       "lock",     F::Generic, "approach hold (glide slope)"},
    {0x0804, 4, 0,    W, E::Flag,          T::Bool,   "/autopilot/KAP140/locks/rev-hold",                     nullptr,                                    nullptr,          "on/off",   F::C172p,   "back-course hold"},
    {0x0804, 4, 0,    W, E::Flag,          T::Bool,   nullptr,                                                nullptr,                                    nullptr,          "",         F::Generic, "back-course hold"},
    {0x0BAC, 2, 0,    R, E::Flag,          T::Bool,   "/instrumentation/marker-beacon/outer",                 nullptr,                                    nullptr,          "on/off",   F::Any,     "outer marker"},
    {0x0BAE, 2, 0,    R, E::Flag,          T::Bool,   "/instrumentation/marker-beacon/middle",                nullptr,                                    nullptr,          "on/off",   F::Any,     "middle marker"},
    {0x0BB0, 2, 0,    R, E::Flag,          T::Bool,   "/instrumentation/marker-beacon/inner",                 nullptr,                                    nullptr,          "on/off",   F::Any,     "inner marker"},
    // FlightGear has one DME; it answers for both DME texts, on whichever NAV it is tuned by.
    {0x0C29, 4, 0,    R, E::DistanceText,  T::Double, "/instrumentation/dme/indicated-distance-nm",           "/instrumentation/dme/in-range",            nullptr,          "nm",       F::Any,     "DME 1 distance text"},
    {0x0C2E, 4, 0,    R, E::SpeedText,     T::Double, "/instrumentation/dme/indicated-ground-speed-kt",        "/instrumentation/dme/in-range",            nullptr,          "kt",       F::Any,     "DME 1 speed text"},
    {0x0C33, 4, 0,    R, E::DistanceText,  T::Double, "/instrumentation/dme/indicated-distance-nm",           "/instrumentation/dme/in-range",            nullptr,          "nm",       F::Any,     "DME 2 distance text"},
    {0x0C38, 4, 0,    R, E::SpeedText,     T::Double, "/instrumentation/dme/indicated-ground-speed-kt",        "/instrumentation/dme/in-range",            nullptr,          "kt",       F::Any,     "DME 2 speed text"},
    {0x0C3E, 2, 0,    W, E::Circle16,      T::Double, "/instrumentation/heading-indicator/offset-deg",        nullptr,                                    nullptr,          "deg",      F::Any,     "heading indicator adjustment"},
    {0x0C48, 1, 0,    R, E::Needle,        T::Double, "/instrumentation/nav[0]/heading-needle-deflection",    nullptr,                                    nullptr,          "deg",      F::Any,     "NAV 1 needle"},
    {0x0C4B, 1, 0,    R, E::ToFrom,        T::Bool,   "/instrumentation/nav[0]/to-flag",                      "/instrumentation/nav[0]/from-flag",        nullptr,          "flags",    F::Any,     "NAV 1 TO/FROM"},
    {0x0C4E, 2, 0,    W, E::Degrees,       T::Double, "/instrumentation/nav[0]/radials/selected-deg",         nullptr,                                    nullptr,          "deg",      F::Any,     "NAV 1 course"},
    {0x0C59, 1, 0,    R, E::Needle,        T::Double, "/instrumentation/nav[1]/heading-needle-deflection",    nullptr,                                    nullptr,          "deg",      F::Any,     "NAV 2 needle"},
    {0x0C5B, 1, 0,    R, E::ToFrom,        T::Bool,   "/instrumentation/nav[1]/to-flag",                      "/instrumentation/nav[1]/from-flag",        nullptr,          "flags",    F::Any,     "NAV 2 TO/FROM"},
    {0x0C5E, 2, 0,    W, E::Degrees,       T::Double, "/instrumentation/nav[1]/radials/selected-deg",         nullptr,                                    nullptr,          "deg",      F::Any,     "NAV 2 course"},
    {0x0C6A, 2, 0,    R, E::Circle16,      T::Double, "/instrumentation/adf[0]/indicated-bearing-deg",        nullptr,                                    nullptr,          "deg",      F::Any,     "ADF bearing"},
    {0x0C6C, 2, 0,    W, E::Degrees,       T::Double, "/instrumentation/adf[0]/rotation-deg",                 nullptr,                                    nullptr,          "deg",      F::Any,     "ADF card"},
    {0x3102, 1, 0,    R, E::Flag,          T::Bool,   "/controls/switches/master-avionics",                   nullptr,                                    nullptr,          "on/off",   F::Any,     "avionics master (switch byte A)"},
    {0x3103, 1, 0,    R, E::Flag,          T::Bool,   "/controls/switches/master-bat",                        nullptr,                                    nullptr,          "on/off",   F::Any,     "battery master (switch byte B)"},
    {0x3118, 2, 0,    W, E::Com,           T::Double, "/instrumentation/comm[1]/frequencies/selected-mhz",    nullptr,                                    nullptr,          "MHz",      F::Any,     "COM 2 active"},
    {0x311A, 2, 0,    W, E::Com,           T::Double, "/instrumentation/comm[0]/frequencies/standby-mhz",     nullptr,                                    nullptr,          "MHz",      F::Any,     "COM 1 standby"},
    {0x311C, 2, 0,    W, E::Com,           T::Double, "/instrumentation/comm[1]/frequencies/standby-mhz",     nullptr,                                    nullptr,          "MHz",      F::Any,     "COM 2 standby"},
    {0x311E, 2, 0,    W, E::Nav,           T::Double, "/instrumentation/nav[0]/frequencies/standby-mhz",      nullptr,                                    nullptr,          "MHz",      F::Any,     "NAV 1 standby"},
    {0x3120, 2, 0,    W, E::Nav,           T::Double, "/instrumentation/nav[1]/frequencies/standby-mhz",      nullptr,                                    nullptr,          "MHz",      F::Any,     "NAV 2 standby"},
    // Neither audio panel models a microphone selector: the transmit bits stay as written.
    {0x3122, 1, 0x80, W, E::Bit,           T::Bool,   nullptr,                                                nullptr,                                    nullptr,          "",         F::Any,     "audio: COM 1 transmit"},
    {0x3122, 1, 0x40, W, E::Bit,           T::Bool,   nullptr,                                                nullptr,                                    nullptr,          "",         F::Any,     "audio: COM 2 transmit"},
    {0x3122, 1, 0x20, W, E::Bit,           T::Bool,   nullptr,                                                nullptr,                                    nullptr,          "",         F::Any,     "audio: both transmit"},
    {0x3122, 1, 0x10, W, E::Bit,           T::Int,    "/instrumentation/kma20/nav1",                          nullptr,                                    nullptr,          "0/1",      F::C172p,   "audio: NAV 1"},
    {0x3122, 1, 0x08, W, E::Bit,           T::Int,    "/instrumentation/kma20/nav2",                          nullptr,                                    nullptr,          "0/1",      F::C172p,   "audio: NAV 2"},
    {0x3122, 1, 0x04, W, E::Bit,           T::Int,    "/instrumentation/kma20/mkr",                           nullptr,                                    nullptr,          "0/1",      F::C172p,   "audio: marker"},
    {0x3122, 1, 0x02, W, E::Bit,           T::Int,    "/instrumentation/kma20/dme",                           nullptr,                                    nullptr,          "0/1",      F::C172p,   "audio: DME"},
    {0x3122, 1, 0x01, W, E::Bit,           T::Int,    "/instrumentation/kma20/adf",                           nullptr,                                    nullptr,          "0/1",      F::C172p,   "audio: ADF"},
    {0x3122, 1, 0x10, W, E::Bit,           T::Bool,   "/instrumentation/nav[0]/audio-btn",                    nullptr,                                    nullptr,          "on/off",   F::Generic, "audio: NAV 1"},
    {0x3122, 1, 0x08, W, E::Bit,           T::Bool,   "/instrumentation/nav[1]/audio-btn",                    nullptr,                                    nullptr,          "on/off",   F::Generic, "audio: NAV 2"},
    {0x3122, 1, 0x04, W, E::Bit,           T::Bool,   "/instrumentation/marker-beacon/audio-btn",             nullptr,                                    nullptr,          "on/off",   F::Generic, "audio: marker"},
    {0x3122, 1, 0x02, W, E::Bit,           T::Bool,   "/instrumentation/dme/ident",                           nullptr,                                    nullptr,          "on/off",   F::Generic, "audio: DME"},
    {0x3122, 1, 0x01, W, E::Bit,           T::Bool,   "/instrumentation/adf[0]/ident-audible",                nullptr,                                    nullptr,          "on/off",   F::Generic, "audio: ADF"},
    {0x3324, 4, 0,    R, E::Whole,         T::Double, "/position/altitude-ft",                                nullptr,                                    nullptr,          "ft",       F::Any,     "altitude"},
    // Counted by the add-on's listeners, which see a reset even when it is over within a frame.
    {0x3F02, 2, 0,    R, E::ChangeWatch,   T::Int,    "/tolvane/out/reloads",                                 nullptr,                                    nullptr,          "count",    F::Any,     "reload count"},
};
// clang-format on

constexpr double MillibarPerInHg = 33.8638815789;
constexpr double MetresPerFoot = 0.3048;
constexpr double KapFpmPerRate = -58000.0;  // the KAP140's own scale from pressure rate to ft/min
// The deflection that fills the needle field to 127; larger ones are clamped to it.
constexpr double NeedleFullScaleDeg = 10.0;

// Packs decimal digits into nibbles, the last digit lowest: 1830 with 4 digits becomes 0x1830.
// Digits beyond the count are dropped, so 1234 with 3 digits becomes 0x234; the ADF main field
// relies on a width of exactly three.
std::uint32_t bcd(std::uint32_t n, int digits) {
    std::uint32_t out = 0;
    for (int i = 0; i < digits; ++i, n /= 10) out |= (n % 10) << (4 * i);
    return out;
}

// Nibbles above 9 count as 9: a mangled field gives a value in range, not garbage.
std::uint32_t fromBcd(std::uint32_t raw, int digits) {
    std::uint32_t n = 0;
    // Goes from the highest nibble down, so 0x1830 gives 1, 18, 183, 1830. With the limit of 9 per
    // nibble, 0x1A30 reads as 1930.
    for (int i = digits - 1; i >= 0; --i) n = n * 10 + std::min<std::uint32_t>((raw >> (4 * i)) & 0xF, 9);
    return n;
}

// FlightGear writes a number, a bool as 0/1 or true/false, or nothing for a node without value.
double number(const std::string& text) {
    // strtod does not know these two words and would stop at the first letter, which would turn
    // true into 0.
    if (text == "true") return 1;
    if (text == "false") return 0;
    const char* begin = text.c_str();
    char* end = nullptr;
    const double v = std::strtod(begin, &end);
    // end == begin means that no digits were found, as with an empty field. Infinity and NaN also
    // become 0, because the conversions to integers further down are undefined for them.
    return end == begin || !std::isfinite(v) ? 0.0 : v;
}

bool flag(const std::string& text) { return number(text) != 0; }

// The integer of a size-byte signed field nearest to v, clamped to the field.
std::uint32_t signedField(double v, std::uint8_t size) {
    // For a 2-byte field the limit is 32768, so the range is -32768 to 32767 and 40000 is stored
    // as 32767. Clamping comes before the cast to an integer, since a double too large for the
    // type has no defined result.
    const double limit = std::ldexp(1.0, 8 * size - 1);
    const double r = std::clamp(std::round(v), -limit, limit - 1);
    const auto n = static_cast<std::int64_t>(r);
    // The span is 64 bits wide because a 4-byte field needs a shift by 32, which a 32-bit type
    // does not allow. The mask then leaves the two's complement bits of the field: -500 in 2 bytes
    // becomes 0xFE0C.
    const std::uint64_t span = std::uint64_t{1} << (8 * size);
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(n) & (span - 1));
}

// Undoes signedField: values from the upper half of the span are negative. In 2 bytes 0xFE0C is
// 65036, which is at least 32768, so 65536 is taken off and -500 remains.
double signedValue(std::uint32_t raw, std::uint8_t size) {
    const std::uint64_t span = std::uint64_t{1} << (8 * size);
    const auto v = static_cast<std::int64_t>(raw & (span - 1));
    return static_cast<double>(v >= static_cast<std::int64_t>(span / 2) ? v - static_cast<std::int64_t>(span) : v);
}

// fmod keeps the sign of its first argument, so -10 stays -10 and needs the added turn to become
// 350. For a tiny negative angle the sum can round to exactly 360, which is why the callers still
// wrap their integer result.
double normalizedDegrees(double v) {
    const double d = std::fmod(v, 360.0);
    return d < 0 ? d + 360.0 : d;
}

// n = 10 kHz steps above 100 MHz on the channel grid (steps per MHz: 40 for COM, 20 for NAV).
std::uint32_t radioBcd(double mhz, double perMhz) {
    // Snaps to the nearest channel before any digit is dropped, so a value a little off, such as
    // 118.2999 MHz, becomes 118.3 on the COM grid.
    const double snapped = std::trunc(mhz * perMhz + 0.5) / perMhz;
    // The 0.05 makes up for floating point: 18.3 times 100 can come out just under 1830, and trunc
    // would then give 1829. It is too small to lift a half step, so 122.725 MHz gives 2272.5 and
    // is stored as 0x2272.
    const double n = std::trunc((snapped - 100.0) * 100.0 + 0.05);
    // Frequencies below 100 MHz or from 200 MHz up have no 4-digit form and give 0. That includes
    // an empty property, which arrives here as 0 MHz.
    if (!(n >= 0 && n <= 9999)) return 0;
    return bcd(static_cast<std::uint32_t>(n), 4);
}

// Restores the digit that radioBcd cuts off by snapping to the same grid: 0x2272 is 22.72 above
// 100 MHz, times 40 is 908.8, which rounds to step 909 and gives 122.725. perMhz must therefore
// match the one used for packing.
double radioMhz(std::uint32_t raw, double perMhz) {
    const double n = fromBcd(raw, 4);
    return std::trunc(n * 0.01 * perMhz + 0.5) / perMhz + 100.0;
}

// The first character goes into the lowest byte, so "12.3" becomes 0x332E3231. Shorter text leaves
// the upper bytes 0, and anything after four characters is cut off. The cast to unsigned char
// keeps a character above 127 from spreading its sign over the other bytes.
std::uint32_t text4(const char* s) {
    std::uint32_t out = 0;
    for (int i = 0; i < 4 && s[i]; ++i) out |= static_cast<std::uint32_t>(static_cast<unsigned char>(s[i])) << (8 * i);
    return out;
}

// Reverse of text4. A zero byte ends the text, so three characters in a 4-byte field come back as
// three.
std::string textOf(std::uint32_t raw) {
    std::string s;
    for (int i = 0; i < 4; ++i) {
        const char c = static_cast<char>(raw >> (8 * i));
        if (!c) break;
        s += c;
    }
    return s;
}

}  // namespace

const std::vector<MappingRow>& mappingTable() { return table; }

// Returns copies in table order. The adapter uses the position in this list as the row's index for
// its holds, the output layout and the input lines, so reordering or filtering the result
// afterwards would mix up rows. Asking for Any returns just the shared rows.
std::vector<MappingRow> rowsFor(Family family) {
    std::vector<MappingRow> rows;
    for (const MappingRow& r : table)
        if (r.family == Family::Any || r.family == family) rows.push_back(r);
    return rows;
}

// Accepts exactly these two spellings and leaves family untouched when it returns false. The name
// "all" that familyName gives for Any is not accepted here.
bool parseFamily(std::string_view text, Family& family) {
    if (text == "c172p") family = Family::C172p;
    else if (text == "generic") family = Family::Generic;
    else return false;
    return true;
}

const char* familyName(Family family) {
    switch (family) {
        case Family::C172p: return "c172p";
        case Family::Generic: return "generic";
        case Family::Any: break;
    }
    return "all";
}

// Gives the raw field for a property's text, ready for storeField. The number is parsed once for
// all encodings; those that compare text, such as Choice and DmeSource, use value itself. second
// matters only for ToFrom and the two DME texts.
std::uint32_t toOffset(const MappingRow& row, const std::string& value, const std::string& second) {
    const double v = number(value);
    switch (row.encoding) {
        case Encoding::Com: return radioBcd(v, 40);
        case Encoding::Nav: return radioBcd(v, 20);
        case Encoding::AdfMain: {
            // Rounds to a tenth before the digits are split, the same way as in the extension
            // case, so that the two fields agree. Without it 399.96 kHz would give 399 here and a
            // tenths digit of 0 there, which reads as 399.0 instead of 400.0.
            const double khz = std::round(std::max(v, 0.0) * 10) / 10;
            // Keeps the last three whole digits: 1234.5 kHz gives 0x234, and the 1 goes into the
            // extension field.
            return bcd(static_cast<std::uint32_t>(std::fmod(std::trunc(khz), 1000.0)), 3);
        }
        case Encoding::AdfExtension: {
            const double khz = std::round(std::max(v, 0.0) * 10) / 10;
            const auto tenths = static_cast<std::uint32_t>(std::fmod(std::round(khz * 10), 10.0));
            // The small addition keeps an exact thousand from falling short after the
            // multiplication, and is too small to push 999.9 kHz over. The fmod by 256 keeps the
            // count within the upper byte.
            const auto thousands = static_cast<std::uint32_t>(std::fmod(std::trunc((khz + 0.05) * 0.001), 256.0));
            // Tenths sit in the low byte and thousands in the high byte: 1234.5 kHz gives 5 + 256
            // * 1, or 0x0105.
            return tenths + 256 * thousands;
        }
        // The code's decimal digits become nibbles, so 1200 is stored as 0x1200. Negative numbers
        // are raised to 0 first, because casting them to an unsigned type is undefined.
        case Encoding::Squawk: return bcd(static_cast<std::uint32_t>(std::fmod(std::trunc(std::max(v, 0.0)), 10000.0)), 4);
        case Encoding::Whole: return signedField(v, row.size);
        // Metres with 16 fraction bits. 1000 ft is 304.8 m, times 65536 is 19975372.8, stored as
        // 19975372; toProperty makes up for the lost fraction by rounding to whole feet.
        case Encoding::Metres1616: return signedField(std::trunc(v * MetresPerFoot * 65536), row.size);
        case Encoding::Circle16:
            // A full circle is 65536 steps, so 90 degrees is 16384. An angle just under 360 can
            // round up to 65536, and the mask turns that into 0, the same direction.
            return static_cast<std::uint32_t>(std::trunc(normalizedDegrees(v) * 65536 / 360 + 0.5)) & 0xFFFF;
        // The remainder comes after the rounding because 359.6 rounds to 360, which has to be
        // stored as 0.
        case Encoding::Degrees: return static_cast<std::uint32_t>(std::trunc(normalizedDegrees(v) + 0.5)) % 360;
        case Encoding::Altimeter: {
            // Sixteenths of a millibar: 29.92 inHg is about 1013.21 mb and becomes 16211. The way
            // back gives about 29.919, within half a step of the original.
            const double sixteenths = std::trunc(v * 16 * MillibarPerInHg + 0.5);
            return static_cast<std::uint32_t>(std::clamp(sixteenths, 0.0, 65535.0));
        }
        case Encoding::Flag: return flag(value) ? 1 : 0;
        case Encoding::Bit: return flag(value) ? row.mask : 0;
        // The Generic rows share one lock property, so each compares the whole text with its own
        // name. With the heading lock at "dg-heading-hold", 0x07C8 becomes 1 and 0x07C4 becomes 0.
        case Encoding::Choice: return row.choice && value == row.choice ? 1 : 0;
        case Encoding::VerticalSpeed: return signedField(std::trunc(v * MetresPerFoot * 256), row.size);
        // The factor is negative because pressure falls in a climb: -0.01 inHg/s becomes +580
        // ft/min.
        case Encoding::PressureRate: return signedField(v * KapFpmPerRate, row.size);
        // Symmetric on purpose of the scale: -10 degrees gives -127 (0x81), and -128 does not
        // occur. 5 degrees is 63.5 and rounds to 64.
        case Encoding::Needle: return signedField(std::clamp(v / NeedleFullScaleDeg * 127, -127.0, 127.0), row.size);
        // The TO flag is tested first and wins if both are set; with neither flag the field is 0.
        case Encoding::ToFrom: return flag(value) ? 1 : flag(second) ? 2 : 0;
        case Encoding::DistanceText: {
            // second is the in-range property. Out of range the field is filled with spaces rather
            // than zero bytes, so it holds a blank text of full width.
            if (!flag(second)) return text4("    ");
            const double nm = std::max(v, 0.0);
            char s[16];
            // From 99.95 on, one decimal could round to "100.0", which is five characters, and
            // text4 would cut it to "100.". The longer distances are printed without decimals and
            // capped at 9999, so both forms stay within four characters: 12.34 gives "12.3" and
            // 120 gives " 120".
            if (nm < 99.95) std::snprintf(s, sizeof s, "%4.1f", nm);
            else std::snprintf(s, sizeof s, "%4.0f", std::min(nm, 9999.0));
            return text4(s);
        }
        case Encoding::SpeedText: {
            if (!flag(second)) return text4("   ");
            char s[16];
            // Three characters, padded on the left, so 95 kt becomes " 95" and the fourth byte of
            // the field stays 0. The clamp to 999 keeps the width.
            std::snprintf(s, sizeof s, "%3.0f", std::clamp(v, 0.0, 999.0));
            return text4(s);
        }
        // The property holds a path as text. One that contains nav[1] gives 2; other text, even an
        // empty one, gives 1.
        case Encoding::DmeSource: return value.find("nav[1]") != std::string::npos ? 2 : 1;
        case Encoding::ChangeWatch: return 0;  // counted by the adapter, not read from a property
    }
    // Reached only when no case matches. A new encoding needs a case here and in toProperty, or
    // its field would be stored as 0.
    return 0;
}

// raw starts at 0, so the result is defined even if get stores nothing in it.
std::uint32_t fieldAt(const simmodule::OffsetTable& t, std::uint16_t offset, std::uint8_t size) {
    std::uint32_t raw = 0;
    t.get(offset, size, raw);
    return raw;
}

void storeField(simmodule::OffsetTable& t, const MappingRow& row, std::uint32_t raw) {
    if (row.encoding == Encoding::Bit) {
        // Several rows share the byte at 0x3122, each with its own mask, so only this row's bit
        // may change. With the byte at 0x90, storing 0 for mask 0x10 leaves 0x80 and keeps the COM
        // 1 transmit bit. The read and the write belong together, so the caller needs the table to
        // itself between them.
        const std::uint32_t byte = fieldAt(t, row.offset, 1);
        t.set(row.offset, 1, (byte & ~std::uint32_t{row.mask}) | (raw & row.mask));
    } else {
        t.set(row.offset, row.size, raw);
    }
}

// Reads the field as it now stands in the table and gives the number to send. The result is a
// number even for Text properties: a Choice gives 1 or 0, not the lock's name, and DmeSource gives
// 1 or 2, not a path.
double toProperty(const MappingRow& row, const simmodule::OffsetTable& t) {
    const std::uint32_t raw = fieldAt(t, row.offset, row.size);
    switch (row.encoding) {
        case Encoding::Com: return radioMhz(raw, 40);
        case Encoding::Nav: return radioMhz(raw, 20);
        case Encoding::AdfMain:
        case Encoding::AdfExtension: {
            // Either ADF row gives the whole frequency from both fields, whatever its own offset.
            // Main 0x234 with extension 0x0105 is 234 + 0.5 + 1000, or 1234.5 kHz. Only the low
            // three nibbles of the main field count.
            const std::uint32_t main = fieldAt(t, 0x034C, 2), extension = fieldAt(t, 0x0356, 2);
            return fromBcd(main & 0xFFF, 3) + (extension & 0x0F) * 0.1 + (extension >> 8) * 1000.0;
        }
        case Encoding::Squawk: return fromBcd(raw, 4);
        case Encoding::Whole: return signedValue(raw, row.size);
        // To the nearest foot: the 16.16 metres of a whole number of feet come back a hair short.
        case Encoding::Metres1616: return std::round(signedValue(raw, row.size) / (MetresPerFoot * 65536));
        // Not rounded, so a step of the field stays exact: 16384 gives 90 degrees, and the largest
        // value, 65535, stays just below 360.
        case Encoding::Circle16: return raw * 360.0 / 65536;
        // The program may write 360 or more; 360 is sent as 0 and 370 as 10.
        case Encoding::Degrees: return raw % 360;
        case Encoding::Altimeter: return raw / (16 * MillibarPerInHg);
        // Any nonzero value counts as on, although toOffset itself stores only 0 or 1 for these.
        case Encoding::Flag:
        case Encoding::Choice: return raw != 0 ? 1 : 0;
        case Encoding::Bit: return (raw & row.mask) != 0 ? 1 : 0;
        case Encoding::VerticalSpeed: return signedValue(raw, row.size) / (MetresPerFoot * 256);
        // Dividing by the same negative factor restores the sign: a selected climb of 580 ft/min
        // is sent as -0.01 inHg/s.
        case Encoding::PressureRate: return signedValue(raw, row.size) / KapFpmPerRate;
        case Encoding::Needle: return signedValue(raw, row.size) / 127 * NeedleFullScaleDeg;
        case Encoding::ToFrom: return raw;
        case Encoding::DistanceText:
        // A blank text, as stored while the DME is out of range, has no digits and gives 0.
        // Leading spaces are skipped, so " 5.0" gives 5.
        case Encoding::SpeedText: return number(textOf(raw));
        // Only 2 selects NAV 2; 0 and all other values fall back to NAV 1, which matches the
        // default in toOffset.
        case Encoding::DmeSource: return raw == 2 ? 2 : 1;
        case Encoding::ChangeWatch: return raw;
    }
    return 0;
}

}  // namespace tolvane::flightgear
