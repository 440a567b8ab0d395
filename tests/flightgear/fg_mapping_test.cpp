// Each mapped property value to its offset encoding and back, as a table of cases.
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

#include "fg_mapping.h"

#include <gtest/gtest.h>

using namespace tolvane::flightgear;
using tolvane::simmodule::OffsetTable;

namespace {

// Finds the first row with this offset and mask that serves the family; rows marked Family::Any
// match whatever family is asked for. Mask 0 selects a row that is not tied to bits. Throws when
// nothing matches, which GoogleTest reports as a failure of the running test.
const MappingRow& rowAt(std::uint16_t offset, std::uint8_t mask = 0, Family family = Family::C172p) {
    for (const MappingRow& r : mappingTable())
        if (r.offset == offset && r.mask == mask && (r.family == Family::Any || r.family == family)) return r;
    throw std::runtime_error("no row");
}

// Gives the number whose bytes in memory are these four characters, so an expected text can be
// compared with a raw field. On a little-endian machine "12.3" is 0x332E3231. The string must have
// four readable bytes, which is why the three-character texts are written with a \0 of their own.
std::uint32_t text4(const char* s) {
    std::uint32_t v = 0;
    std::memcpy(&v, s, 4);
    return v;
}

// One property text, the raw field it has to become and the number that field has to give back.
// The two directions differ where the encoding is coarser than the text: 110.52 is stored as
// 0x1050 and comes back as 110.5.
struct Case {
    std::uint16_t offset;
    std::uint8_t mask;
    Family family;
    std::string value;
    // For rows fed by two properties, such as the flag beside a DME text: 12.3 with "0" is stored
    // as four blanks.
    std::string second;
    // Negative values stand here as they sit in the field: 0x0C59 limits -12 to -10, scales that
    // to -127 and holds it as 0x81.
    std::uint32_t raw;
    std::optional<double> back;  // what the property gets from raw; none: not checked
    // Wider where the stored step is coarse: 29.9194 * 16 * 33.8638815789 is 16210.99, which is
    // stored as 16211 and comes back slightly above 29.9194.
    double tolerance = 1e-9;
};

// Many values sit at an edge of the rounding. 118.025 is 1802.5 steps of 10 kHz above 100 MHz and
// is stored as 1802; the way back restores the missing 5 kHz. 199.99999 has to be rounded before
// it is split, or the main field would say 199. Altitudes scale by 0.3048 * 65536: 3000 gives
// 59926118.4 and -200 gives -3995074.56, both cut toward zero, and the way back rounds to a whole
// number. Headings wrap, so 360 becomes 0 and -90 becomes 0xC000.
const Case cases[] = {
    // Radios: BCD of 10 kHz steps, snapped to the channel grid both ways.
    {0x034E, 0, Family::Any, "118.025", "", 0x1802, 118.025},
    {0x311A, 0, Family::Any, "121.5", "", 0x2150, 121.5},
    {0x311C, 0, Family::Any, "135.975", "", 0x3597, 135.975},
    {0x3118, 0, Family::Any, "118.008333", "", 0x1800, 118.0},  // an 8.33 kHz channel
    {0x3118, 0, Family::Any, "0", "", 0x0000, std::nullopt},    // before the radio is up
    {0x0350, 0, Family::Any, "113.9", "", 0x1390, 113.9},
    {0x311E, 0, Family::Any, "108.05", "", 0x0805, 108.05},
    {0x3120, 0, Family::Any, "117.95", "", 0x1795, 117.95},
    {0x0352, 0, Family::Any, "110.52", "", 0x1050, 110.5},
    // ADF: main and extension fields of one frequency.
    {0x034C, 0, Family::Any, "1234.5", "", 0x0234, std::nullopt},
    {0x0356, 0, Family::Any, "1234.5", "", 0x0105, std::nullopt},
    {0x034C, 0, Family::Any, "199.99999", "", 0x0200, std::nullopt},
    {0x0356, 0, Family::Any, "350", "", 0x0000, std::nullopt},
    {0x0354, 0, Family::Any, "7700", "", 0x7700, 7700},
    {0x0354, 0, Family::Any, "1200", "", 0x1200, 1200},
    {0x0330, 0, Family::Any, "29.92", "", 16211, 16211 / (16 * 33.8638815789)},
    {0x0330, 0, Family::Any, "29.9194", "", 16211, 29.9194, 1e-3},
    // Headings on the 65536-step circle, courses in whole degrees.
    {0x07CC, 0, Family::Any, "180", "", 0x8000, 180.0},
    {0x07CC, 0, Family::Any, "360", "", 0x0000, 0.0},
    {0x07CC, 0, Family::Any, "359.99", "", 65534, 65534 * 360.0 / 65536},
    {0x0C3E, 0, Family::Any, "-90", "", 0xC000, 270.0},
    {0x0C6A, 0, Family::Any, "45", "", 0x2000, 45.0},
    {0x0C4E, 0, Family::Any, "284", "", 284, 284},
    {0x0C5E, 0, Family::Any, "359.6", "", 0, 0},
    {0x0C6C, 0, Family::Any, "-5", "", 355, 355},
    // Autopilot, c172p (KAP140) and generic locks.
    {0x07BC, 0, Family::C172p, "1", "", 1, 1},
    {0x07BC, 0, Family::C172p, "false", "", 0, 0},
    {0x07C8, 0, Family::C172p, "true", "", 1, 1},
    {0x07C8, 0, Family::Generic, "dg-heading-hold", "", 1, 1},
    {0x07C4, 0, Family::Generic, "dg-heading-hold", "", 0, 0},
    {0x07C4, 0, Family::Generic, "nav1-hold", "", 1, 1},
    {0x07D0, 0, Family::Generic, "", "", 0, 0},
    {0x07D4, 0, Family::C172p, "3000", "", 59926118, 3000},
    {0x07D4, 0, Family::Generic, "-200", "", static_cast<std::uint32_t>(-3995074), -200},
    {0x07F2, 0, Family::C172p, "-0.00862069", "", 500, 500 / -58000.0, 1e-12},
    {0x07F2, 0, Family::C172p, "0.0172413793", "", static_cast<std::uint16_t>(-1000), 0.0172413793, 1e-9},
    {0x07F2, 0, Family::Generic, "-499.6", "", static_cast<std::uint16_t>(-500), -500},
    // Reads only.
    {0x02C8, 0, Family::Any, "8.333333", "", 650, 650 / (0.3048 * 256)},
    {0x3324, 0, Family::Any, "1500.6", "", 1501, 1501},
    {0x0BAC, 0, Family::Any, "true", "", 1, 1},
    {0x0BB0, 0, Family::Any, "false", "", 0, 0},
    {0x0C48, 0, Family::Any, "5", "", 64, 64 / 12.7},
    {0x0C59, 0, Family::Any, "-12", "", 0x81, -10},
    {0x0C4B, 0, Family::Any, "1", "0", 1, 1},
    {0x0C5B, 0, Family::Any, "0", "1", 2, 2},
    {0x0C5B, 0, Family::Any, "0", "0", 0, 0},
    {0x3102, 0, Family::Any, "0", "", 0, 0},
    {0x3103, 0, Family::Any, "1", "", 1, 1},
    // DME texts: what the program parses with %lf and %3lf; blank when out of range.
    {0x0C29, 0, Family::Any, "12.34", "1", text4("12.3"), 12.3},
    {0x0C33, 0, Family::Any, "5.6", "true", text4(" 5.6"), 5.6},
    {0x0C29, 0, Family::Any, "123.4", "1", text4(" 123"), 123},
    {0x0C29, 0, Family::Any, "12.3", "0", text4("    "), std::nullopt},
    {0x0C2E, 0, Family::Any, "140.4", "1", text4("140\0"), 140},
    {0x0C38, 0, Family::Any, "95", "1", text4(" 95\0"), 95},
    {0x0C38, 0, Family::Any, "95", "0", text4("   \0"), std::nullopt},
    {0x0378, 0, Family::Any, "/instrumentation/nav[1]/frequencies/selected-mhz", "", 2, 2},
    {0x0378, 0, Family::Any, "/instrumentation/nav[0]/frequencies/selected-mhz", "", 1, 1},
    // Audio selector bits.
    {0x3122, 0x10, Family::C172p, "1", "", 0x10, 1},
    {0x3122, 0x01, Family::Generic, "false", "", 0x00, 0},
};

TEST(FlightGearMapping, EveryCaseConvertsBothWays) {
    for (const Case& c : cases) {
        // int{c.mask} makes the mask print as a number; a uint8_t would be streamed as a
        // character.
        SCOPED_TRACE(testing::Message() << std::hex << "0x" << c.offset << " mask 0x" << int{c.mask} << " value "
                                        << c.value << " " << c.second);
        const MappingRow& row = rowAt(c.offset, c.mask, c.family == Family::Any ? Family::C172p : c.family);
        const std::uint32_t raw = toOffset(row, c.value, c.second);
        EXPECT_EQ(raw, c.raw);
        if (!c.back) continue;
        // A new table per case keeps fields of earlier cases out. The way back reads the table
        // instead of raw because some properties are joined from two fields; that is why the ADF
        // cases above have no back value.
        OffsetTable table;
        storeField(table, row, raw);
        EXPECT_NEAR(toProperty(row, table), *c.back, c.tolerance);
    }
}

TEST(FlightGearMapping, AdfPropertyComesFromBothFields) {
    const MappingRow& main = rowAt(0x034C);
    const MappingRow& extension = rowAt(0x0356);
    // 1234.5 is split into 0x0234 in the main field and 0x0105 in the extension, with the
    // thousands in the high byte and the tenths in the low one. 350 leaves the extension at 0,
    // 1799 uses just its thousands and 200.5 just its tenths.
    for (const char* khz : {"1234.5", "350", "1799", "200.5"}) {
        OffsetTable table;
        storeField(table, main, toOffset(main, khz));
        storeField(table, extension, toOffset(extension, khz));
        EXPECT_NEAR(toProperty(main, table), std::strtod(khz, nullptr), 1e-9) << khz;
        EXPECT_NEAR(toProperty(extension, table), std::strtod(khz, nullptr), 1e-9) << khz;
    }
}

TEST(FlightGearMapping, BitRowsShareTheirByte) {
    OffsetTable table;
    // Storing a bit row may change its own bit alone. 0x80 with 0x10 and 0x04 is 0x94, and
    // clearing 0x04 leaves 0x90.
    table.set(0x3122, 1, 0x80);  // COM 1 transmit, kept as written
    storeField(table, rowAt(0x3122, 0x10), 0x10);
    storeField(table, rowAt(0x3122, 0x04), 0x04);
    storeField(table, rowAt(0x3122, 0x04), 0x00);
    EXPECT_EQ(fieldAt(table, 0x3122, 1), 0x90u);
}

TEST(FlightGearMapping, OddTextsGiveRangeValuesNotGarbage) {
    // FlightGear prints nothing for a node that was never set; nan from a broken instrument.
    EXPECT_EQ(toOffset(rowAt(0x0330), ""), 0u);
    EXPECT_EQ(toOffset(rowAt(0x0330), "nan"), 0u);
    // Numbers beyond a field stop at its limit instead of wrapping: 65535 for this 16-bit field,
    // 0x7FFFFFFF for the signed 32-bit one, and 0 for a negative code.
    EXPECT_EQ(toOffset(rowAt(0x0330), "1e9"), 65535u);
    EXPECT_EQ(toOffset(rowAt(0x3324), "1e12"), 0x7FFFFFFFu);
    EXPECT_EQ(toOffset(rowAt(0x0354), "-3"), 0u);
    OffsetTable table;
    table.set(0x0354, 2, 0xFFFF);  // nibbles above 9 read as 9
    EXPECT_EQ(toProperty(rowAt(0x0354), table), 9999);
}

TEST(FlightGearMapping, EveryFamilyCoversEveryOffsetOnce) {
    // 0x3122 is not in this list because several rows share it, one per mask; its masks are
    // checked below.
    const std::uint16_t offsets[] = {0x02C8, 0x0330, 0x034C, 0x034E, 0x0350, 0x0352, 0x0354, 0x0356, 0x0378,
                                     0x07BC, 0x07C4, 0x07C8, 0x07CC, 0x07D0, 0x07D4, 0x07F2, 0x0800, 0x0804,
                                     0x0BAC, 0x0BAE, 0x0BB0, 0x0C29, 0x0C2E, 0x0C33, 0x0C38, 0x0C3E, 0x0C48,
                                     0x0C4B, 0x0C4E, 0x0C59, 0x0C5B, 0x0C5E, 0x0C6A, 0x0C6C, 0x3102, 0x3103,
                                     0x3118, 0x311A, 0x311C, 0x311E, 0x3120, 0x3324, 0x3F02};
    for (Family f : {Family::C172p, Family::Generic}) {
        const auto rows = rowsFor(f);
        for (std::uint16_t o : offsets) {
            int n = 0;
            // The comparison adds 1 per match, so n is 0 for a gap and 2 for an offset that has
            // both a shared row and a family row. Either fails.
            for (const MappingRow& r : rows) n += r.offset == o;
            EXPECT_EQ(n, 1) << familyName(f) << " 0x" << std::hex << o;
        }
        int bits = 0;
        // The masks joined with OR have to fill the byte, so a bit without a row shows up as a gap
        // in 0xFF.
        for (const MappingRow& r : rows) bits |= r.offset == 0x3122 ? r.mask : 0;
        EXPECT_EQ(bits, 0xFF) << familyName(f);
    }
}

}  // namespace
