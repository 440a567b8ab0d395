// Report lengths read from HID report descriptors: the controller's own, numbered reports,
// the global-item stack, and descriptors that are cut short or carry long items.
#include <gtest/gtest.h>

#include <vector>

#include "report_descriptor.h"

using tolvane::hid::parseReportLengths;
using tolvane::hid::ReportLengths;

namespace {

using Bytes = std::vector<std::uint8_t>;

// A vendor-defined device with one unnumbered 52-byte input and 50-byte output report.
const Bytes controllerDescriptor = {
    0x06, 0x00, 0xFF,        // Usage Page (vendor)
    0x09, 0x01,              // Usage
    0xA1, 0x01,              // Collection (Application)
    0x15, 0x00,              //   Logical Minimum 0
    0x26, 0xFF, 0x00,        //   Logical Maximum 255
    0x75, 0x08,              //   Report Size 8
    0x95, 0x34,              //   Report Count 52
    0x09, 0x01, 0x81, 0x02,  //   Input
    0x95, 0x32,              //   Report Count 50
    0x09, 0x01, 0x91, 0x02,  //   Output
    0xC0,                    // End Collection
};

struct Case {
    const char* what;
    Bytes descriptor;
    bool numbered;
    std::uint32_t input, output, feature;
};

TEST(NativeReportDescriptor, LengthsOfEachKindOfReport) {
    const std::vector<Case> cases = {
        {"the controller", controllerDescriptor, false, 52, 50, 0},
        {"numbered reports: the longest of each kind",
         {0x85, 0x01, 0x75, 0x08, 0x95, 0x03, 0x81, 0x02,    // ID 1: 3 input bytes
          0x85, 0x02, 0x95, 0x07, 0x81, 0x02,                // ID 2: 7 input bytes
          0x75, 0x10, 0x95, 0x02, 0x91, 0x02,                // ID 2: 4 output bytes
          0x85, 0x03, 0x75, 0x08, 0x95, 0x05, 0xB1, 0x02},   // ID 3: 5 feature bytes
         true, 7, 4, 5},
        {"bits add up within a report and round up to bytes",
         {0x75, 0x01, 0x95, 0x03, 0x81, 0x02, 0x75, 0x05, 0x95, 0x01, 0x81, 0x03, 0x75, 0x08, 0x95, 0x02, 0x81,
          0x02, 0x75, 0x01, 0x95, 0x01, 0x81, 0x02},
         false, 4, 0, 0},
        {"push and pop keep the global items",
         {0x75, 0x08, 0x95, 0x04, 0xA4, 0x75, 0x01, 0x95, 0x03, 0x81, 0x02, 0xB4, 0x81, 0x02}, false, 5, 0, 0},
        {"a pop without a push changes nothing", {0xB4, 0x75, 0x08, 0x95, 0x02, 0xB4, 0x91, 0x02}, false, 0, 2, 0},
        {"four-byte items", {0x77, 0x08, 0x00, 0x00, 0x00, 0x97, 0x10, 0x00, 0x00, 0x00, 0x81, 0x02}, false, 16, 0, 0},
        {"a long item is skipped whole",
         {0x75, 0x08, 0xFE, 0x03, 0x10, 0x95, 0x7F, 0x81, 0x95, 0x02, 0x81, 0x02}, false, 2, 0, 0},
        {"cut short inside an item: what came before counts",
         Bytes(controllerDescriptor.begin(), controllerDescriptor.begin() + 21), false, 52, 0, 0},
        {"cut short inside a long item", {0x75, 0x08, 0x95, 0x01, 0x81, 0x02, 0xFE}, false, 1, 0, 0},
        {"empty", {}, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ReportLengths got = parseReportLengths(c.descriptor.data(), c.descriptor.size());
        EXPECT_EQ(got.numberedReports, c.numbered);
        EXPECT_EQ(got.input, c.input);
        EXPECT_EQ(got.output, c.output);
        EXPECT_EQ(got.feature, c.feature);
    }
    EXPECT_EQ(parseReportLengths(nullptr, 10).input, 0u);
}

TEST(NativeReportDescriptor, ADeepPushStackStaysBounded) {
    Bytes descriptor(10000, 0xA4);  // push after push
    descriptor.insert(descriptor.end(), {0x75, 0x08, 0x95, 0x03, 0x81, 0x02});
    descriptor.insert(descriptor.end(), 10000, 0xB4);
    descriptor.insert(descriptor.end(), {0x91, 0x02});
    const ReportLengths got = parseReportLengths(descriptor.data(), descriptor.size());
    EXPECT_EQ(got.input, 3u);
    EXPECT_EQ(got.output, 0u) << "popped back to the empty globals";
}

}  // namespace
