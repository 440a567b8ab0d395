/*
 * Draws single characters through the digit and letter maps and checks which segments of the glass
 * change. A case pairs one draw call with the codes it must light and the codes it must darken.
 * The parameterized test runs that call on an empty and on a full glass and compares whole sets,
 * so a stray write anywhere in the four rows fails too. A plain test then asks the pattern
 * functions directly about characters without an entry.
 */
#include <functional>
#include <ostream>
#include <set>
#include <string>

#include "display/glyphs.h"
#include "display_fixture.h"

namespace tolvane::testing {
namespace {

// A segment the glyph writes belongs in one of the two sets; a code in neither is expected to be
// left alone.
struct DrawCase {
    const char* name;
    std::function<void()> draw;
    std::set<SegmentCode> lit;   // the segments a dark glass shows afterwards
    std::set<SegmentCode> dark;  // the segments a lit glass shows dark afterwards
};

// A code is row * 100 + segment, so segment 79 of row 3 is 379. The set holds 320 codes, with gaps
// such as 80 to 99 between the rows.
std::set<SegmentCode> allSegments() {
    std::set<SegmentCode> all;
    for (int row = 0; row < 4; ++row)
        for (int segment = 0; segment < 80; ++segment)
            all.insert(row * 100 + segment);
    return all;
}

// Works on its own copy of a, so the shared constants stay whole; codes of b that a lacks are
// ignored.
std::set<SegmentCode> minus(std::set<SegmentCode> a, const std::set<SegmentCode>& b) {
    for (SegmentCode c : b)
        a.erase(c);
    return a;
}

// GoogleTest finds this by the argument's namespace, so a failed case prints its name instead of
// the bytes of the struct.
void PrintTo(const DrawCase& c, std::ostream* os) { *os << c.name; }

class GlyphDrawing : public DisplayTest, public ::testing::WithParamInterface<DrawCase> {};

// Drawn once on a dark and once on a lit glass: the first shows what the glyph lights, the
// second what it darkens; every segment outside the two sets must keep its state.
TEST_P(GlyphDrawing, WritesExactlyTheWiredElements) {
    const DrawCase& c = GetParam();

    // Here only the writes that light a segment can be seen; darkening one that is already dark
    // leaves no trace.
    fillSegments(0);
    c.draw();
    EXPECT_EQ(litSegments(), c.lit) << "on a dark glass";

    fillSegments(1);
    c.draw();
    EXPECT_EQ(litSegments(), minus(allSegments(), c.dark)) << "on a lit glass";
}

// The same seven codes serve as the lit set for '8' and as the dark set for a blank.
const std::set<SegmentCode> comNavPosition1{370, 371, 271, 270, 171, 71, 170};
const std::set<SegmentCode> dmePosition0{378, 379, 279, 278, 179, 79, 178};

// Where elements of a glyph share a segment, the last write decides, so the order inside a map
// matters. The half digit shows it: '0' ends with 362 lit like '1', while '2' ends with 279 lit
// like '-'.
INSTANTIATE_TEST_SUITE_P(
    Cases, GlyphDrawing,
    ::testing::Values(
        DrawCase{"EightLightsAllSeven", [] { drawDigit(1, '8', comNavDigitMap); }, comNavPosition1, {}},
        DrawCase{"SpaceDarkensAllSeven", [] { drawDigit(1, ' ', comNavDigitMap); }, {}, comNavPosition1},
        DrawCase{"OutOfRangeValueIsBlank", [] { drawDigit(1, '0' + 300, comNavDigitMap); }, {}, comNavPosition1},
        DrawCase{"LeadingOneLit", [] { drawDigit(0, '1', comNavDigitMap); }, {70}, {}},
        DrawCase{"LeadingOneDarkForTwo", [] { drawDigit(0, '2', comNavDigitMap); }, {}, {70}},
        DrawCase{"HalfDigitOne", [] { drawDigit(0, '1', adfDigitMap); }, {362}, {279}},
        DrawCase{"HalfDigitMinus", [] { drawDigit(0, '-', adfDigitMap); }, {279}, {362}},
        DrawCase{"HalfDigitZeroLooksLikeOne", [] { drawDigit(0, '0', adfDigitMap); }, {362}, {279}},
        DrawCase{"HalfDigitTwoLastElementWins", [] { drawDigit(0, '2', adfDigitMap); }, {279}, {362}},
        DrawCase{"MinusOnlyMiddle", [] { drawDigit(0, '-', dmeDigitMap); }, {279},
                 minus(dmePosition0, {279})},
        DrawCase{"ColonBlanks", [] { drawDigit(0, ':', dmeDigitMap); }, {}, dmePosition0},
        DrawCase{"LetterGSharedMiddleLaterWins", [] { drawLetter(0, 'g', autopilotLetterMap); },
                 {337, 335, 236, 235, 137, 135}, {336, 237, 136}},
        DrawCase{"LetterVSkipsUnwired", [] { drawLetter(4, 'v', autopilotLetterMap); }, {175, 375},
                 {75, 76, 176, 275, 276, 376}},
        DrawCase{"WideLetterL", [] { drawWideLetter(1, 'l', navFlagMap); }, {10, 210, 310, 312},
                 {11, 13, 111, 12, 112, 113, 110, 213, 211, 311, 212, 313}}),
    [](const ::testing::TestParamInfo<DrawCase>& info) { return std::string(info.param.name); });

// Pattern 0 means no element is lit. Letters are listed in lower case: 'g' and 'v' are drawn
// above, while 'A' yields 0. '1' + 256 is 305, whose low 8 bits are '1' again, so a lookup that
// cut the code to a byte would find a pattern.
TEST(GlyphTables, UnlistedCharactersHaveNoPattern) {
    EXPECT_EQ(digitPattern('a'), 0);
    EXPECT_EQ(digitPattern(' '), 0);
    EXPECT_EQ(letterPattern('A'), 0);
    EXPECT_EQ(letterPattern(' '), 0);
    EXPECT_EQ(wideLetterPattern('d'), 0);
    // A character code beyond 8 bits must not alias a listed one.
    EXPECT_EQ(digitPattern('1' + 256), 0);
}

}  // namespace
}  // namespace tolvane::testing
