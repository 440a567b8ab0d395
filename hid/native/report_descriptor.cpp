/*
 * Walks an HID report descriptor item by item and adds up the bits of its input, output and
 * feature fields. Size, count and report ID persist from item to item in globals until changed or
 * popped, and each main item adds size times count to its report's total. The longest report of
 * each kind is then rounded up to bytes.
 */
#include "report_descriptor.h"

#include <algorithm>
#include <map>
#include <vector>

namespace tolvane::hid {

namespace {

// Short-item tags (prefix byte with its size bits masked off).
constexpr std::uint8_t tagInput = 0x80;
constexpr std::uint8_t tagOutput = 0x90;
constexpr std::uint8_t tagFeature = 0xB0;
constexpr std::uint8_t tagReportSize = 0x74;
constexpr std::uint8_t tagReportId = 0x84;
constexpr std::uint8_t tagReportCount = 0x94;
constexpr std::uint8_t tagPush = 0xA4;
constexpr std::uint8_t tagPop = 0xB4;
// Must be tested before the size bits are used: 0xFE would otherwise pass for a short item with
// two data bytes.
constexpr std::uint8_t longItem = 0xFE;
constexpr std::size_t maxPushDepth = 32;

struct Globals {
    std::uint32_t reportSize = 0;
    std::uint32_t reportCount = 0;
    std::uint32_t reportId = 0;
};

struct Bits {
    std::uint64_t input = 0, output = 0, feature = 0;
};

// Rounds up, so 12 bits take 2 bytes, and caps the result at the largest 32-bit value.
std::uint32_t bytesOf(std::uint64_t bits) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>((bits + 7) / 8, 0xFFFFFFFFu));
}

}  // namespace

ReportLengths parseReportLengths(const std::uint8_t* descriptor, std::size_t length) {
    ReportLengths result;
    if (!descriptor) return result;
    Globals globals;
    std::vector<Globals> stack;
    // Totals are kept by report ID because the fields of one report may be spread over several
    // main items.
    std::map<std::uint32_t, Bits> reports;

    std::size_t at = 0;
    while (at < length) {
        const std::uint8_t prefix = descriptor[at];
        if (prefix == longItem) {
            if (at + 1 >= length) break;
            // Skips the prefix, the length byte, the tag byte and the data.
            at += 3 + static_cast<std::size_t>(descriptor[at + 1]);
            continue;
        }
        // The size code 3 stands for four bytes, not three.
        static constexpr std::size_t sizes[4] = {0, 1, 2, 4};
        const std::size_t size = sizes[prefix & 3];
        // An item whose data would run past the end stops the walk; the totals so far still count.
        if (at + 1 + size > length) break;
        std::uint32_t value = 0;
        // Data is little-endian: the bytes 00 02 give 512.
        for (std::size_t i = 0; i < size; ++i) value |= static_cast<std::uint32_t>(descriptor[at + 1 + i]) << (8 * i);
        at += 1 + size;

        const std::uint64_t bits = static_cast<std::uint64_t>(globals.reportSize) * globals.reportCount;
        // For example, 75 08 sets size 8, 95 32 sets count 50, and 91 02 then adds 400 output
        // bits, which is 50 bytes.
        switch (prefix & 0xFC) {
            case tagInput: reports[globals.reportId].input += bits; break;
            case tagOutput: reports[globals.reportId].output += bits; break;
            case tagFeature: reports[globals.reportId].feature += bits; break;
            case tagReportSize: globals.reportSize = value; break;
            case tagReportCount: globals.reportCount = value; break;
            case tagReportId:
                globals.reportId = value;
                result.numberedReports = true;
                break;
            case tagPush:
                // The limit bounds the memory that a descriptor full of pushes can take.
                if (stack.size() < maxPushDepth) stack.push_back(globals);
                break;
            case tagPop:
                if (!stack.empty()) {
                    globals = stack.back();
                    stack.pop_back();
                }
                break;
            default: break;
        }
    }
    for (const auto& [id, b] : reports) {
        result.input = std::max(result.input, bytesOf(b.input));
        result.output = std::max(result.output, bytesOf(b.output));
        result.feature = std::max(result.feature, bytesOf(b.feature));
    }
    return result;
}

}  // namespace tolvane::hid
