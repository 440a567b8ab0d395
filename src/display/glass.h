#pragma once
// Reading a frame back: from the 320 segment bits of one display group, the characters at the
// positions of that group's maps and the states of the single segments its page drives. The
// inverse of the glyph tables and renderers, for tests and for the terminal view.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "display/glyphs.h"

namespace tolvane {

constexpr int SegmentRowsOffset = 2;  // where the 40 segment bytes start in an OutputReport
constexpr int SegmentRowsSize = 40;
constexpr int DisplayGroupCount = 6;

// The segment bits of one frame.
class Glass {
public:
    Glass() = default;
    // The 40 segment bytes (OutputReport bytes 2..41).
    explicit Glass(const std::uint8_t* segmentRows);
    static Glass fromReport(const std::uint8_t* outputReport);

    bool lit(SegmentCode code) const;
    int litCount() const;

    // The character drawn at a position: ' ' when every wired element is dark, '?' for a
    // pattern that no glyph gives. Where the wiring cannot tell glyphs apart (a position with
    // unwired or shared elements) the first of " 1-8" and then the table order is named.
    char digit(DigitMap map, int position) const;
    char letter(LetterMap map, int position) const;
    char wideLetter(WideLetterMap map, int position) const;
    // Positions first..last, left to right.
    std::string digits(DigitMap map, int first, int last) const;
    std::string letters(LetterMap map, int first, int last) const;
    std::string wideLetters(WideLetterMap map, int first, int last) const;

private:
    std::array<std::uint8_t, SegmentRowsSize> rows_{};
};

struct DecodedText {
    std::string name;
    std::string text;
};

// A named mark of one or more segments: on when all are lit, partial when only some are.
struct DecodedSegment {
    std::string name;
    std::vector<SegmentCode> codes;
    bool on = false;
    bool partial = false;
};

// What one display group shows. Text and segment names per group:
//  0, 1 COM/NAV: comActive comStandby navActive channel, then navStandby on the frequency
//        page, or obs navFlag cdiScale ("full", "half", "?") cdiNeedle (-15..15, "" or "?")
//        on the course page; comStandbyPoint navStandbyPoint obsMarks to from recall
//        channelProgram annunciator1 annunciator2 fixedMarks.
//  2 DME: distance, then frequency in the frequency layout or speed time otherwise;
//        distanceMark distanceShown freqMode speedTimeMode source1.
//  3 ADF: activeKhz, then timer ("mm:ss") when the timer colon is lit, else standbyKhz;
//        receiveSwitch receiveSwitchOff indicatorSwitch standby timerColon timerMark etMark
//        fltMark etAux.
//  4 autopilot: letters (all twelve) lateral navMode verticalWord number, and altitude or
//        verticalSpeed by the label that is lit; master altitudeArmed altitudeLabel vsLabel
//        alert.
//  5 transponder: squawk, flightLevel when its mark is lit; lampTest mode1 reply mode3
//        flightLevelMark mode4 cursor1..cursor4.
struct DecodedGroup {
    int group = -1;
    std::string title;  // "COM/NAV 1", "COM/NAV 2", "DME", "ADF", "Autopilot", "Transponder"
    std::vector<DecodedText> texts;
    std::vector<DecodedSegment> segments;

    bool hasText(std::string_view name) const;
    // "" for a name the group does not have.
    std::string text(std::string_view name) const;
    // false for a name the group does not have.
    bool on(std::string_view name) const;
    bool partial(std::string_view name) const;
};

// From a whole 50-byte OutputReport: the group in its byte 1 and the segments in bytes 2..41.
// A group byte outside 0..5 gives group -1 with no fields.
DecodedGroup decodeGroup(const std::uint8_t* outputReport);
DecodedGroup decodeGroup(int group, const Glass& glass);

const char* groupTitle(int group);

// One line: the title, each text as name="text", then the names of the marks that are on
// (a partial one followed by '?').
std::string describe(const DecodedGroup& decoded);

}  // namespace tolvane
