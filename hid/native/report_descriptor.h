#pragma once
// Report lengths from an HID report descriptor, for systems that do not tell them (hidraw).
#include <cstddef>
#include <cstdint>

namespace tolvane::hid {

struct ReportLengths {
    bool numberedReports = false;  // the device puts a report ID before each report
    // The longest report of each kind in bytes, without the report-ID byte.
    std::uint32_t input = 0;
    std::uint32_t output = 0;
    std::uint32_t feature = 0;
};

// Sums Report Size x Report Count per main item and report ID. A descriptor cut short or
// malformed gives what was read up to the fault.
ReportLengths parseReportLengths(const std::uint8_t* descriptor, std::size_t length);

}  // namespace tolvane::hid
