/*
 * Draws characters and pages into OutputReport and reads them back through Glass, so the drawing
 * and decoding sides check each other. roundTrip() takes each character through each wired
 * position of a map; the later tests cover patterns with no glyph of their own and the decoding of
 * whole pages. All drawing goes to the one global report, so a test has to clear the segments
 * itself when earlier drawing would disturb it.
 */
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "display/glass.h"
#include "display/glyphs.h"
#include "display/pages.h"
#include "display_fixture.h"

namespace tolvane::testing {
namespace {

// Whether every wired element of a position has a segment of its own, so that each glyph must
// read back as itself.
template <std::size_t N>
bool fullyWired(const std::array<SegmentCode, N>& codes) {
    // A negative code stands for an element without a segment, and a code found twice means that
    // two elements light together. Either can make two glyphs look the same, so one case is enough
    // to say no.
    for (std::size_t i = 0; i < N; ++i) {
        if (codes[i] < 0)
            return false;
        if (std::count(codes.begin(), codes.end(), codes[i]) > 1)
            return false;
    }
    return true;
}

template <std::size_t N>
bool wired(const std::array<SegmentCode, N>& codes) {
    // A single usable segment is enough here, so a position can be wired without being fully
    // wired.
    return std::any_of(codes.begin(), codes.end(), [](SegmentCode c) { return c >= 0; });
}

std::vector<std::uint8_t> segmentBytes() {
    // Pointers do not convert to bytes, so the braces pick the constructor that copies a range.
    // The result is a snapshot that later drawing does not change.
    return {OutputReport + SegmentRowsOffset, OutputReport + SegmentRowsOffset + SegmentRowsSize};
}

// Draws every character of the table at every wired position and reads it back. Where the
// wiring cannot tell two glyphs apart, the character read must draw the very same segments.
template <typename Map, std::size_t G, typename Draw, typename Read>
void roundTrip(const char* mapName, Map map, const std::array<Glyph, G>& table, Draw draw, Read read) {
    // The braces make one element, the blank, and not a list of 32. It is added by hand so that an
    // empty position is tested whatever the table holds.
    std::vector<int> characters{' '};
    for (const Glyph& g : table)
        characters.push_back(g.character);
    for (std::size_t position = 0; position < map.size(); ++position) {
        if (!wired(map[position]))
            continue;
        const int p = static_cast<int>(position);
        for (int c : characters) {
            // Clearing first keeps segments of the previous character or position out of the
            // snapshot.
            fillSegments(0);
            draw(p, c);
            const std::vector<std::uint8_t> drawn = segmentBytes();
            const char back = read(glass(), p);
            SCOPED_TRACE(std::string(mapName) + " position " + std::to_string(p) + " character '" +
                         static_cast<char>(c) + "' read as '" + back + "'");
            // A question mark means that no glyph matched. As a fatal check it ends this
            // roundTrip() call, but the test goes on with its next map.
            ASSERT_NE(back, '?');
            if (fullyWired(map[position])) {
                EXPECT_EQ(back, c);
            } else {
                // The character read may differ from the one drawn if both light the same segments
                // here. For example, a 7 at comNav position 0 reads as 1, and drawing the 1 must
                // give the same bytes.
                fillSegments(0);
                draw(p, back);
                EXPECT_EQ(segmentBytes(), drawn);
            }
        }
    }
}

TEST_F(DisplayTest, EveryDigitOfEveryMapReadsBack) {
    // Each factory returns a function that holds its own map, because the factory's parameter is
    // gone by the time roundTrip() calls it.
    const auto draw = [](DigitMap map) { return [map](int p, int c) { drawDigit(p, c, map); }; };
    const auto read = [](DigitMap map) { return [map](const Glass& g, int p) { return g.digit(map, p); }; };
    roundTrip("comNavDigitMap", DigitMap(comNavDigitMap), digitGlyphs, draw(comNavDigitMap), read(comNavDigitMap));
    roundTrip("dmeDigitMap", DigitMap(dmeDigitMap), digitGlyphs, draw(dmeDigitMap), read(dmeDigitMap));
    roundTrip("adfDigitMap", DigitMap(adfDigitMap), digitGlyphs, draw(adfDigitMap), read(adfDigitMap));
    roundTrip("autopilotDigitMap", DigitMap(autopilotDigitMap), digitGlyphs, draw(autopilotDigitMap),
              read(autopilotDigitMap));
}

TEST_F(DisplayTest, EveryLetterOfEveryMapReadsBack) {
    roundTrip(
        "autopilotLetterMap", LetterMap(autopilotLetterMap), letterGlyphs,
        [](int p, int c) { drawLetter(p, c, autopilotLetterMap); },
        [](const Glass& g, int p) { return g.letter(autopilotLetterMap, p); });
    roundTrip(
        "navFlagMap", WideLetterMap(navFlagMap), wideLetterGlyphs,
        [](int p, int c) { drawWideLetter(p, c, navFlagMap); },
        [](const Glass& g, int p) { return g.wideLetter(navFlagMap, p); });
}

// The leading positions read as what the pages mean by them.
TEST_F(DisplayTest, PartialPositionsReadAsTheirUsualCharacter) {
    // This leading position lacks the elements that tell a 7 from a 1, so the reader settles on 1.
    drawDigit(0, '7', comNavDigitMap);
    EXPECT_EQ(glass().digit(comNavDigitMap, 0), '1');
    drawDigit(0, '0', adfDigitMap);
    EXPECT_EQ(glass().digit(adfDigitMap, 0), '1');
    // Nothing is cleared between the draws at this position, so drawing must also switch off the
    // elements that the new character does not use.
    drawDigit(0, '2', adfDigitMap);
    EXPECT_EQ(glass().digit(adfDigitMap, 0), '-');
    drawDigit(0, '5', adfDigitMap);
    EXPECT_EQ(glass().digit(adfDigitMap, 0), '8');
}

TEST_F(DisplayTest, PatternWithoutGlyphReadsAsQuestionMark) {
    // A code is the row times 100 plus the segment, so 370 is segment 70 of row 3.
    segmentOn(370);  // the top element of comNav position 1 alone
    EXPECT_EQ(glass().digit(comNavDigitMap, 1), '?');
    segmentOn(7);  // the first element of flag position 0 alone
    EXPECT_EQ(glass().wideLetter(navFlagMap, 0), '?');
}

TEST_F(DisplayTest, DecodesAWholeReportByItsGroupByte) {
    TransponderPageRecord.enabled = 1;
    TransponderPageRecord.squawk = 7000;
    TransponderPageRecord.modePosition = 1;
    TransponderPageRecord.entryCursor = 2;
    renderTransponderPage();
    // The page drawing sets the segments; the group byte has to be set as well, since
    // decodeGroup() gets just the report here and picks the page by that byte.
    setDisplayGroup(5);

    const DecodedGroup d = decodeGroup(OutputReport);
    EXPECT_EQ(d.group, 5);
    EXPECT_EQ(d.title, "Transponder");
    EXPECT_EQ(d.text("squawk"), "7000");
    EXPECT_EQ(describe(d), "Transponder: squawk=\"7000\" mode1 cursor2");
}

TEST_F(DisplayTest, DescribeMarksPartialSegments) {
    AdfPageRecord.enabled = 1;
    AdfPageRecord.activeKhz = 1750;
    AdfPageRecord.standbyKhz = 350;
    renderAdfPage();
    // The group is passed in with the glass, so the report's group byte plays no part. The standby
    // value 350 fills three of four places and reads back with a leading blank.
    DecodedGroup d = decodeGroup(3, glass());
    EXPECT_EQ(describe(d), "ADF: activeKhz=\"1750\" standbyKhz=\" 350\" receiveSwitchOff standby");

    ComNav1Page.enabled = 1;
    renderComNavPage(ComNav1Page);
    // Segment 47 of row 0 is one of several under fixedMarks. With it dark the group is neither
    // fully on nor off: partial() holds, on() does not, and the description adds a question mark.
    segmentOff(47);
    d = decodeGroup(0, glass());
    EXPECT_TRUE(d.partial("fixedMarks"));
    EXPECT_FALSE(d.on("fixedMarks"));
    EXPECT_NE(describe(d).find(" fixedMarks?"), std::string::npos) << describe(d);
}

TEST_F(DisplayTest, UnknownGroupDecodesToNothing) {
    // All segments are lit so that the empty result comes from the unknown group and not from a
    // dark glass.
    fillSegments(1);
    setDisplayGroup(6);
    const DecodedGroup d = decodeGroup(OutputReport);
    EXPECT_EQ(d.group, -1);
    EXPECT_TRUE(d.texts.empty());
    EXPECT_TRUE(d.segments.empty());
    // Names that were not decoded give an empty text or false, so callers can ask without checking
    // the group first.
    EXPECT_EQ(d.text("squawk"), "");
    EXPECT_FALSE(d.on("lampTest"));
}

}  // namespace
}  // namespace tolvane::testing
