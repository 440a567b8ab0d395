#pragma once
// What FlightGear loads to talk to tolvane-fg, generated from the mapping table: the generic
// protocol file (its output line carries every mapped property, its input line one write) and
// the add-on whose listener gives a written value to its property. Also the parser of the
// output line.
#include <cstddef>
#include <string>
#include <vector>

#include "fg_mapping.h"

namespace tolvane::flightgear {

constexpr const char* ProtocolName = "tolvane";
// Where the add-on's listener takes a write from, and what the output line echoes first.
constexpr const char* InputKey = "/tolvane/in/key";
constexpr const char* InputValue = "/tolvane/in/value";
constexpr const char* InputSerial = "/tolvane/in/serial";
// The add-on counts FlightGear's resets and repositions here.
constexpr const char* ReloadCount = "/tolvane/out/reloads";
constexpr int DefaultListenPort = 5561;  // FlightGear's output line arrives here
constexpr int DefaultSendPort = 5562;    // writes go to FlightGear here
constexpr double OutputHz = 40;          // above the program's 27 exchanges a second
constexpr double InputHz = 60;

// The fields of one output line: the echoed write serial first, then per row with a property
// its value and, where it has one, its second property.
struct OutputLayout {
    std::size_t fieldCount = 1;
    std::vector<int> first;   // per row: field index, or -1 without a property
    std::vector<int> second;  // per row: field index, or -1
};
OutputLayout outputLayout(const std::vector<MappingRow>& rows);

std::string protocolXml(const std::vector<MappingRow>& rows);
std::string addonMetadataXml();
// The add-on's listener: the key of a write is the row's index in rows.
std::string addonMainNas(const std::vector<MappingRow>& rows);
// One input line: row index, value, serial.
std::string inputLine(std::size_t key, double value, std::uint32_t serial);

// Splits an output line at its tabs (a trailing newline is dropped); false when the number of
// fields is not the layout's.
bool splitOutputLine(const std::string& line, const OutputLayout& layout, std::vector<std::string>& fields);

// Writes dir/Protocol/tolvane.xml and dir/addon/ (addon-metadata.xml, addon-main.nas).
bool writeFlightGearFiles(const std::string& dir, const std::vector<MappingRow>& rows, std::string& error);
// The fgfs options that load those files and open both channels on the loopback interface.
std::vector<std::string> flightGearOptions(const std::string& dir, int listenPort, int sendPort);

}  // namespace tolvane::flightgear
