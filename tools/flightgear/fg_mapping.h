#pragma once
// The one table between the program's offsets and FlightGear's properties, and the conversions
// of each row in both directions. Everything else of tolvane-fg (the protocol file FlightGear
// loads, the add-on that applies writes, the snapshot parser, the docs) follows this table.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim_module.h"

namespace tolvane::flightgear {

// How a property's value becomes the bytes at an offset, and back.
enum class Encoding {
    Com,               // MHz <-> four BCD digits of 10 kHz, snapped to the 25 kHz grid
    Nav,               // MHz <-> four BCD digits of 10 kHz, snapped to the 50 kHz grid
    AdfMain,           // kHz <-> hundreds, tens and units as three BCD digits
    AdfExtension,      // kHz <-> tenths in the low byte, thousands in the high byte
    Squawk,            // the code's four digits as a number <-> four BCD digits
    Whole,             // number <-> integer of the field's width, to the nearest
    Metres1616,        // feet <-> metres in 16.16 fixed point
    Circle16,          // degrees <-> 65536 steps a circle
    Degrees,           // degrees <-> whole degrees 0..359, to the nearest
    Altimeter,         // inHg <-> sixteenths of a millibar
    Flag,              // bool <-> 0 or 1
    Bit,               // bool <-> the row's mask in a byte shared with other rows
    Choice,            // text equal to the row's choice <-> 0 or 1
    VerticalSpeed,     // ft/s <-> m/s x 256
    PressureRate,      // inHg/s of the KAP140 pitch channel <-> ft/min (fpm = -58000 x rate)
    Needle,            // degrees of deflection, 10 full scale <-> -127..127
    ToFrom,            // to-flag, from-flag <-> 0 none, 1 TO, 2 FROM
    DistanceText,      // nm, in-range <-> four characters, blank when out of range
    SpeedText,         // kt, in-range <-> three characters and a zero, blank out of range
    DmeSource,         // the DME's frequency source path <-> 1 (NAV 1) or 2 (NAV 2)
    ChangeWatch,       // the add-on's count of FlightGear's resets <-> a count the adapter raises per reload
};

enum class PropertyType { Double, Int, Bool, Text };

// Which aircraft a row belongs to; rows of Any apply to all.
enum class Family { Any, C172p, Generic };

struct MappingRow {
    std::uint16_t offset;
    std::uint8_t size;      // bytes at the offset: 1, 2 or 4
    std::uint8_t mask;      // Bit rows: the row's bit; 0 otherwise
    bool written;           // the program writes this offset (and tolvane-fg passes it on)
    Encoding encoding;
    PropertyType type;      // of the property, as FlightGear holds it
    const char* property;   // nullptr: no FlightGear counterpart, the offset keeps what was written
    const char* second;     // ToFrom: the from-flag; DME texts: the in-range flag; else nullptr
    const char* choice;     // Choice: the property's text that means on
    const char* units;      // of the property
    Family family;
    const char* what;
};

// Every row, for every family (the table as the docs show it).
const std::vector<MappingRow>& mappingTable();
// The rows in effect for one family: Any and that family's own, in table order.
std::vector<MappingRow> rowsFor(Family family);
bool parseFamily(std::string_view text, Family& family);
const char* familyName(Family family);

// FlightGear's value(s), as the texts of its output line, to the bytes at the row's offset
// (little-endian in the low `size` bytes; a Bit row gives its mask or 0).
std::uint32_t toOffset(const MappingRow& row, const std::string& value, const std::string& second = "");
// The value to give the property from the table as the client left it (Choice and Flag rows 0
// or 1, DmeSource 1 or 2). ADF rows read both of their fields.
double toProperty(const MappingRow& row, const simmodule::OffsetTable& table);

// The bytes at an offset of the given size, little-endian.
std::uint32_t fieldAt(const simmodule::OffsetTable& table, std::uint16_t offset, std::uint8_t size);
void storeField(simmodule::OffsetTable& table, const MappingRow& row, std::uint32_t raw);

}  // namespace tolvane::flightgear
