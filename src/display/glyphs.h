#pragma once
// The LCD glass: which elements a character lights (glyph tables) and which segment bit each
// element of each position is wired to (segment maps), and the drawing that joins the two.
#include <array>
#include <cstdint>
#include <span>

namespace tolvane {

// A segment named as row * 100 + segment; negative marks an element that is not wired.
using SegmentCode = int;
constexpr SegmentCode NotWired = -1;

// Element 0 first; element i is driven by bit N - 1 - i of the glyph's pattern.
using DigitCodes = std::array<SegmentCode, 7>;        // a, f, g, b, e, d, c
using LetterCodes = std::array<SegmentCode, 10>;
using WideLetterCodes = std::array<SegmentCode, 16>;

using DigitMap = std::span<const DigitCodes>;
using LetterMap = std::span<const LetterCodes>;
using WideLetterMap = std::span<const WideLetterCodes>;

struct Glyph {
    int character;
    std::uint16_t pattern;
};

extern const std::array<Glyph, 11> digitGlyphs;
extern const std::array<Glyph, 13> letterGlyphs;
extern const std::array<Glyph, 4> wideLetterGlyphs;

// Positions 5 and 11 are never drawn; their rows are all NotWired.
extern const std::array<DigitCodes, 24> comNavDigitMap;
extern const std::array<DigitCodes, 8> dmeDigitMap;
extern const std::array<DigitCodes, 8> adfDigitMap;  // shared by the ADF and transponder groups
extern const std::array<DigitCodes, 5> autopilotDigitMap;
extern const std::array<LetterCodes, 12> autopilotLetterMap;
extern const std::array<WideLetterCodes, 4> navFlagMap;

// The pattern of a character, 0 for one the table does not list.
std::uint16_t digitPattern(int character);
std::uint16_t letterPattern(int character);
std::uint16_t wideLetterPattern(int character);

// Characters are 8-bit codes passed as int, so '0' + 300 stays a character without a glyph.
void drawDigit(int position, int character, DigitMap map);
void drawLetter(int position, int character, LetterMap map);
void drawWideLetter(int position, int character, WideLetterMap map);

// setSegment by code: on when the flag is non-zero.
void setSegmentCode(SegmentCode code, int on);
inline void segmentOn(SegmentCode code) { setSegmentCode(code, 1); }
inline void segmentOff(SegmentCode code) { setSegmentCode(code, 0); }

}  // namespace tolvane
