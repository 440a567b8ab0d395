/*
 * Draws characters on the LCD by joining two kinds of table: glyphs, which say which elements a
 * character lights, and maps, which say which segment each element of a position is wired to. A
 * draw call looks up the pattern, walks the position's elements and sets each wired segment in the
 * OutputReport through setSegment. Drawing replaces what the position showed before, so a caller
 * can overwrite a character without clearing it. The glass decoder reads the same tables, so the
 * order of entries and elements matters to both.
 */
#include "display/glyphs.h"

#include "controller/reports.h"

namespace tolvane {

namespace {
constexpr SegmentCode X = NotWired;
}  // namespace

// Patterns use seven bits, element 0 in bit 6. '1' is 0x09, bits 3 and 0, which are elements 3 and
// 6, the two right-hand ones.
const std::array<Glyph, 11> digitGlyphs{{
    {'-', 0x10},
    {'0', 0x6F},
    {'1', 0x09},
    {'2', 0x5E},
    {'3', 0x5B},
    {'4', 0x39},
    {'5', 0x73},
    {'6', 0x77},
    {'7', 0x49},
    {'8', 0x7F},
    {'9', 0x7B},
}};

// Holds just the letters of the words the autopilot page writes. A new word with another letter
// needs an entry here, or that letter stays blank.
const std::array<Glyph, 13> letterGlyphs{{
    {'a', 0x37A},
    {'d', 0x18C},
    {'e', 0x339},
    {'g', 0x31B},
    {'h', 0x17A},
    {'l', 0x109},
    {'n', 0x1CE},
    {'o', 0x34B},
    {'p', 0x378},
    {'r', 0x37C},
    {'s', 0x333},
    {'t', 0x284},
    {'v', 0x0C6},
}};

const std::array<Glyph, 4> wideLetterGlyphs{{
    {'a', 0xE3C4},
    {'f', 0xE140},
    {'g', 0xE0C7},
    {'l', 0x2043},
}};

// Positions 0, 6, 12 and 17 wire only the lower-right element: a leading one.
const std::array<DigitCodes, 24> comNavDigitMap{{
    /*  0 */ {X, X, X, X, X, X, 70},
    /*  1 */ {370, 371, 271, 270, 171, 71, 170},
    /*  2 */ {368, 369, 269, 268, 169, 69, 168},
    /*  3 */ {366, 367, 267, 266, 167, 67, 166},
    /*  4 */ {364, 365, 265, 264, 165, 65, 164},
    /*  5 */ {X, X, X, X, X, X, X},
    /*  6 */ {X, X, X, X, X, X, 60},
    /*  7 */ {360, 361, 261, 260, 161, 61, 160},
    /*  8 */ {358, 359, 259, 258, 159, 59, 158},
    /*  9 */ {356, 357, 257, 256, 157, 57, 156},
    /* 10 */ {354, 355, 255, 254, 155, 55, 154},
    /* 11 */ {X, X, X, X, X, X, X},
    /* 12 */ {X, X, X, X, X, X, 49},
    /* 13 */ {349, 350, 250, 249, 150, 50, 149},
    /* 14 */ {347, 348, 248, 247, 148, 48, 147},
    /* 15 */ {345, 346, 246, 245, 146, 46, 145},
    /* 16 */ {343, 344, 244, 243, 144, 44, 143},
    /* 17 */ {X, X, X, X, X, X, 41},
    /* 18 */ {341, 342, 242, 241, 142, 42, 141},
    /* 19 */ {339, 340, 240, 239, 140, 40, 139},
    /* 20 */ {337, 338, 238, 237, 138, 38, 137},
    /* 21 */ {335, 336, 236, 235, 136, 36, 135},
    /* 22 */ {2, 101, 201, 102, 301, 302, 202},
    /* 23 */ {4, 103, 203, 104, 303, 304, 204},
}};

// Positions 0 to 2 list each pair of elements in the opposite number order from positions 3 to 7,
// so a row cannot be derived from its neighbour by adding a fixed step.
const std::array<DigitCodes, 8> dmeDigitMap{{
    /* 0 */ {378, 379, 279, 278, 179, 79, 178},
    /* 1 */ {376, 377, 277, 276, 177, 77, 176},
    /* 2 */ {374, 375, 275, 274, 175, 75, 174},
    /* 3 */ {365, 364, 264, 265, 164, 64, 165},
    /* 4 */ {367, 366, 266, 267, 166, 66, 167},
    /* 5 */ {369, 368, 268, 269, 168, 68, 169},
    /* 6 */ {371, 370, 270, 271, 170, 70, 171},
    /* 7 */ {373, 372, 272, 273, 172, 72, 173},
}};

// Position 0 is a leading half digit: the middle element on 279, both right-hand ones on 362.
const std::array<DigitCodes, 8> adfDigitMap{{
    /* 0 */ {X, X, 279, 362, X, X, 362},
    /* 1 */ {377, 378, 278, 277, 178, 78, 177},
    /* 2 */ {375, 376, 276, 275, 176, 76, 175},
    /* 3 */ {373, 374, 274, 273, 174, 74, 173},
    /* 4 */ {365, 364, 264, 265, 164, 64, 165},
    /* 5 */ {367, 366, 266, 267, 166, 66, 167},
    /* 6 */ {369, 368, 268, 269, 168, 68, 169},
    /* 7 */ {371, 370, 270, 271, 170, 70, 171},
}};

const std::array<DigitCodes, 5> autopilotDigitMap{{
    /* 0 */ {353, 352, 252, 253, 152, 52, 153},
    /* 1 */ {355, 354, 254, 255, 154, 54, 155},
    /* 2 */ {357, 356, 256, 257, 156, 56, 157},
    /* 3 */ {359, 358, 258, 259, 158, 58, 159},
    /* 4 */ {361, 360, 260, 261, 160, 60, 161},
}};

// At several positions elements 4 and 5, the halves of the middle bar, share one segment.
const std::array<LetterCodes, 12> autopilotLetterMap{{
    /*  0 */ {337, 335, 336, 237, 236, 236, 235, 136, 137, 135},
    /*  1 */ {340, 338, 339, 240, 239, 239, 238, 139, 140, 138},
    /*  2 */ {343, 341, 342, 243, 241, 242, 141, 142, 143, 41},
    /*  3 */ {177, 179, 178, 277, 278, 278, 279, 378, 377, 379},
    /*  4 */ {75, 76, X, 175, 176, 275, 276, X, 375, 376},
    /*  5 */ {73, 174, 173, 272, 273, 273, 274, 373, 372, 374},
    /*  6 */ {345, 344, X, 245, 244, 244, 144, X, 145, 45},
    /*  7 */ {348, 346, 347, 248, 246, 247, 146, 147, 148, 46},
    /*  8 */ {351, 349, 350, 251, 250, 250, 249, 150, 151, 149},
    /*  9 */ {169, 171, 170, 269, 270, 270, 271, 370, 369, 371},
    /* 10 */ {67, 68, X, 167, 168, 267, 268, X, 367, 368},
    /* 11 */ {65, 166, 165, 264, 265, 265, 266, 365, 364, 366},
}};

// Many of these segments also serve the course page's scale and needle, so letters and a full
// scale cannot be shown together.
const std::array<WideLetterCodes, 4> navFlagMap{{
    /* 0 */ {7, 9, 6, 107, 8, 108, 109, 106, 209, 206, 207, 307, 208, 309, 306, 308},
    /* 1 */ {11, 13, 10, 111, 12, 112, 113, 110, 213, 210, 211, 311, 212, 313, 310, 312},
    /* 2 */ {15, 17, 14, 115, 16, 116, 117, 114, 217, 214, 215, 315, 216, 317, 314, 316},
    /* 3 */ {19, 21, 18, 119, 20, 120, 121, 118, 221, 218, 219, 319, 220, 321, 318, 320},
}};

namespace {

// Returns 0 for a character not in the table, which draws as a blank. This is how ' ' erases a
// position without having an entry.
template <std::size_t N>
std::uint16_t lookUp(const std::array<Glyph, N>& table, int character) {
    for (const Glyph& g : table)
        if (g.character == character)
            return g.pattern;
    return 0;
}

// Every wired element is written, lit or dark, in list order, so a later element that shares
// a segment with an earlier one decides that segment.
template <std::size_t N>
void drawGlyph(const std::array<SegmentCode, N>& codes, std::uint16_t pattern) {
    for (std::size_t i = 0; i < N; ++i) {
        const SegmentCode code = codes[i];
        if (code < 0)
            continue;
        // The shift takes the highest of the N bits for element 0. At autopilot letter position 0,
        // elements 4 and 5 share 236: for 'g', 0x31B, bit 5 is 0 and bit 4 is 1, so 236 is first
        // cleared and then lit. Walking the list backwards would leave it dark.
        setSegmentCode(code, (pattern >> (N - 1 - i)) & 1);
    }
}

}  // namespace

std::uint16_t digitPattern(int character) { return lookUp(digitGlyphs, character); }
std::uint16_t letterPattern(int character) { return lookUp(letterGlyphs, character); }
std::uint16_t wideLetterPattern(int character) { return lookUp(wideLetterGlyphs, character); }

// The position indexes the map unchecked and must be below its size; the same holds for the two
// letter versions.
void drawDigit(int position, int character, DigitMap map) {
    drawGlyph(map[static_cast<std::size_t>(position)], digitPattern(character));
}

void drawLetter(int position, int character, LetterMap map) {
    drawGlyph(map[static_cast<std::size_t>(position)], letterPattern(character));
}

void drawWideLetter(int position, int character, WideLetterMap map) {
    drawGlyph(map[static_cast<std::size_t>(position)], wideLetterPattern(character));
}

// Splits the code into its parts: 323 is row 3, segment 23. Negative codes must be filtered out
// beforehand, as drawGlyph does.
void setSegmentCode(SegmentCode code, int on) { setSegment(code % 100, code / 100, on); }

}  // namespace tolvane
