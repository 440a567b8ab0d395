/*
 * Renders the display pages into the OutputReport from their page records. Each renderer draws
 * from the current record and tick count; most clear all segments first and stop there when the
 * page is disabled, while the DME page overwrites its segments in place. Values are drawn digit by
 * digit through the glyph maps, and marks are set by segment code. Blinking comes from the tick
 * count, except on the COM/NAV pages, where the radio fields follow a phase kept in the page
 * itself. The segment lists at the top are shared with the glass decoder.
 */
#include "display/pages.h"

#include <cstdint>
#include <cstdlib>

#include "controller/reports.h"
#include "display/glyphs.h"
#include "display/page_segments.h"
#include "platform/clock.h"

namespace tolvane {

// Order matters: the first entry, 105, belongs to no flag letter and identifies the full scale
// when decoding, and the entries from index 9 on form the half that can appear beside the letters.
const std::array<SegmentCode, 18> cdiScaleMap{
    105, 106, 209, 110, 213, 114, 217, 118, 221,  // shares segments with the flag letters
    124, 225, 126, 227, 128, 229, 130, 231, 132,
};

// Indexed by needle position + 15, so there must be one row per position in ascending order. The
// centre has a single segment, listed twice to keep the rows uniform.
const std::array<std::array<SegmentCode, 2>, 31> cdiNeedleMap{{
    /* -15 */ {251, 305},
    /* -14 */ {5, 205},
    /* -13 */ {6, 206},
    /* -12 */ {8, 307},
    /* -11 */ {109, 309},
    /* -10 */ {10, 210},
    /*  -9 */ {12, 311},
    /*  -8 */ {113, 313},
    /*  -7 */ {14, 214},
    /*  -6 */ {16, 315},
    /*  -5 */ {117, 317},
    /*  -4 */ {18, 218},
    /*  -3 */ {20, 319},
    /*  -2 */ {121, 321},
    /*  -1 */ {22, 322},
    /*   0 */ {151, 151},
    /*   1 */ {23, 223},
    /*   2 */ {24, 224},
    /*   3 */ {125, 324},
    /*   4 */ {25, 325},
    /*   5 */ {26, 226},
    /*   6 */ {127, 326},
    /*   7 */ {27, 327},
    /*   8 */ {28, 228},
    /*   9 */ {129, 328},
    /*  10 */ {29, 329},
    /*  11 */ {30, 230},
    /*  12 */ {131, 330},
    /*  13 */ {31, 331},
    /*  14 */ {32, 232},
    /*  15 */ {51, 332},
}};

// The decoder subtracts the size of this list from 320, so a code may appear only once.
const std::array<SegmentCode, 10> lampTestDark{379, 179, 363, 262, 162, 69, 72, 372, 272, 362};

void clearSegments() {
    for (int row = 0; row < 4; ++row)
        for (int segment = 0; segment < 80; ++segment)
            setSegment(segment, row, 0);
}

namespace {

// v at positions from..downTo, units rightmost, leading zeros kept; truncating division.
void drawNumber(std::int64_t v, int from, int downTo, DigitMap map) {
    // Digits beyond the last position are dropped. With positions 4 to 0, 11850 puts '0' at 4 and
    // '1' at 0, and 700 becomes 00700. v must not be negative, or the remainder would select a
    // character below '0'.
    for (int position = from; position >= downTo; --position) {
        drawDigit(position, '0' + static_cast<int>(v % 10), map);
        v /= 10;
    }
}

// Lit for ticks 501 to 999 of each 1000. It depends on the tick alone, so everything using it
// blinks in step.
bool blinkOn(platform::Tick now) { return now % 1000 > 500; }

// Keeps the page's blink phase between 0 and 999. A stored phase of 0 starts again at 1 whatever
// time has passed; otherwise the elapsed ticks are added, so 900 and 250 ms later gives 1150, then
// 150.
void advanceBlinkClock(ComNavPage& p, platform::Tick now) {
    std::int64_t phase = 1;
    if (p.blinkPhase != 0)
        phase = std::int64_t{p.blinkPhase} +
                platform::tickDiff(now, static_cast<platform::Tick>(p.blinkTick));
    p.blinkTick = static_cast<std::int32_t>(now);
    // A clock that stepped back must not leave a negative phase behind.
    phase %= 1000;
    // The remainder keeps the sign of its operand: -300 becomes 700.
    if (phase < 0)
        phase += 1000;
    p.blinkPhase = static_cast<std::int32_t>(phase);
}

void drawCoursePage(const ComNavPage& p, platform::Tick now) {
    if (p.obsEditing != 0 && blinkOn(now)) {
        segmentOn(43);
        segmentOn(45);
        segmentOn(35);
    }
    drawNumber(p.obs, 21, 19, comNavDigitMap);
    // Value 0 shows the flag letters, 1 and 2 light their own mark. Another non-zero value lights
    // neither but still gets the scale and needle below.
    if (p.toFrom == 0) {
        drawWideLetter(0, 'f', navFlagMap);
        drawWideLetter(1, 'l', navFlagMap);
        drawWideLetter(2, 'a', navFlagMap);
        drawWideLetter(3, 'g', navFlagMap);
    } else if (p.toFrom == 1) {
        segmentOn(122);
    } else if (p.toFrom == 2) {
        segmentOn(323);
    }
    if (p.toFrom != 0) {
        for (SegmentCode code : cdiScaleMap)
            segmentOn(code);
        // The handler keeps the needle on the scale; a stray value pins it to the end.
        int index = p.cdi;
        if (index < CdiNeedleMin)
            index = CdiNeedleMin;
        if (index > CdiNeedleMax)
            index = CdiNeedleMax;
        for (SegmentCode code : cdiNeedle(index))
            segmentOn(code);
    } else {
        // These segments are used by no flag letter, so the word stays readable beside them.
        for (std::size_t i = CdiHalfScaleFirst; i < cdiScaleMap.size(); ++i)
            segmentOn(cdiScaleMap[i]);
    }
}

// The five digits of the altitude, leading zeros kept.
void drawAltitude(const AutopilotPage& p) { drawNumber(p.selectedAltitude, 4, 0, autopilotDigitMap); }

void drawVerticalSpeed(const AutopilotPage& p) {
    // Widening before taking the absolute value keeps the most negative value of a narrower type
    // representable.
    drawNumber(std::llabs(std::int64_t{p.selectedVs}), 4, 0, autopilotDigitMap);
    // The sign replaces the leading digit: -700 is first drawn as 00700 and ends as -0700.
    if (p.selectedVs < 0)
        drawDigit(0, '-', autopilotDigitMap);
}

void drawAlert(const AutopilotPage& p, platform::Tick now) {
    if (p.alertSteady != 0 || (p.alertBlink != 0 && blinkOn(now)))
        segmentOn(263);
}

// The word must fit from first up to position 11; "vsalt" from 7 just does. Spaces in a word erase
// their positions.
void drawLetters(int first, const char* word) {
    for (int position = first; *word != '\0'; ++position, ++word)
        drawLetter(position, *word, autopilotLetterMap);
}

// The leading digit is blank below ten minutes, so 7 minutes 5 seconds shows 7 and 05. From 100
// minutes on the tens have no glyph and are blank as well.
void drawMinutesSeconds(std::int32_t minutes, std::int32_t seconds) {
    const std::int32_t tens = minutes / 10;
    drawDigit(4, tens > 0 ? '0' + tens : ' ', adfDigitMap);
    drawDigit(5, '0' + minutes % 10, adfDigitMap);
    drawDigit(6, '0' + seconds / 10, adfDigitMap);
    drawDigit(7, '0' + seconds % 10, adfDigitMap);
}

// On for the last 2499 ticks of each 7500.
bool transponderFlash(platform::Tick now) { return now % 7500 > 5000; }

}  // namespace

void renderComNavPage(ComNavPage& page) {
    ComNavPage& p = page;
    const platform::Tick now = platform::tickCount();

    // Advanced before the enabled check, so the phase keeps running while the page is dark.
    advanceBlinkClock(p, now);

    clearSegments();
    if (p.enabled == 0)
        return;

    drawNumber(p.comActive, 4, 0, comNavDigitMap);

    // In mode 3 the standby field is blank for the second half of each blink period. A standby of
    // 0 shows dashes in a channel mode and nothing in mode 0.
    if (!(p.comMode == 3 && p.blinkPhase >= 500)) {
        if (p.comStandby != 0) {
            drawNumber(p.comStandby, 10, 6, comNavDigitMap);
            segmentOn(58);
        } else if (p.comMode != 0) {
            drawDigit(9, '-', comNavDigitMap);
            drawDigit(8, '-', comNavDigitMap);
            drawDigit(7, '-', comNavDigitMap);
        }
    }

    drawNumber(p.navActive, 16, 12, comNavDigitMap);

    // Frequency and course share the positions on the right, so one is drawn at most. Other knob
    // modes leave the area dark.
    if (p.navKnobMode == 0) {
        if (p.navStandby != 0) {
            drawNumber(p.navStandby, 21, 17, comNavDigitMap);
            segmentOn(39);
        }
    } else if (p.navKnobMode == 1) {
        drawCoursePage(p, now);
    }

    if (p.comMode != 0) {
        if (p.comMode == 1) {
            segmentOn(0);
            segmentOn(3);
        } else {
            segmentOn(100);
            segmentOn(1);
        }
        // Mode 2 blinks the channel number instead of the standby field. A channel below 10 has no
        // leading zero.
        if (!(p.comMode == 2 && p.blinkPhase >= 500)) {
            if (p.channel > 9)
                drawDigit(22, '0' + p.channel / 10, comNavDigitMap);
            drawDigit(23, '0' + p.channel % 10, comNavDigitMap);
        }
    }

    setSegmentCode(62, p.annunciator2);
    setSegmentCode(64, p.annunciator1);

    segmentOn(68);
    segmentOn(47);
    segmentOn(52);
}

void renderDmePage() {
    const DmePage& p = DmePageRecord;

    // Only a disabled page clears; an enabled one writes its own segments and leaves the rest.
    if (p.enabled == 0) {
        clearSegments();
        return;
    }

    if (p.freqMode == 1) {
        drawNumber(p.frequency, 7, 3, dmeDigitMap);
        // All four layout marks are written in both branches, because nothing was cleared and the
        // other layout may have left its own lit.
        segmentOn(69);
        segmentOff(65);
        segmentOn(67);
        segmentOff(71);
    } else {
        // Zero or less means no value and gives dashes, which also overwrite the digits of the
        // previous frame.
        if (p.speed > 0) {
            drawNumber(p.speed, 5, 3, dmeDigitMap);
        } else {
            drawDigit(5, '-', dmeDigitMap);
            drawDigit(4, '-', dmeDigitMap);
            drawDigit(3, '-', dmeDigitMap);
        }
        if (p.minutes > 0) {
            drawNumber(p.minutes, 7, 6, dmeDigitMap);
        } else {
            drawDigit(7, '-', dmeDigitMap);
            drawDigit(6, '-', dmeDigitMap);
        }
        setSegmentCode(74, p.source1);
        segmentOff(69);
        segmentOn(65);
        segmentOff(67);
        segmentOn(71);
    }

    if (p.distance > 0) {
        drawNumber(p.distance, 2, 0, dmeDigitMap);
        segmentOn(78);
        segmentOn(76);
    } else {
        drawDigit(2, '-', dmeDigitMap);
        drawDigit(1, '-', dmeDigitMap);
        drawDigit(0, '-', dmeDigitMap);
        segmentOn(78);
        // 78 stays lit in both cases; only 76 tells a real distance from dashes.
        segmentOff(76);
    }
}

void renderAdfPage() {
    const AdfPage& p = AdfPageRecord;
    const platform::Tick now = platform::tickCount();

    clearSegments();
    if (p.enabled == 0)
        return;

    // Position 0 would show a '0' as a '1' (both right-hand elements share 362), so it is blanked.
    drawNumber(p.activeKhz, 3, 0, adfDigitMap);
    // Values below 1000 have no thousands digit: 415 is drawn as 0415 and then loses its first
    // position.
    if (p.activeKhz < 1000)
        drawDigit(0, ' ', adfDigitMap);

    setSegmentCode(179, p.receiveSwitch);
    setSegmentCode(379, p.receiveSwitch == 0);

    // The three modes share positions 4 to 7, and the first that applies wins: et, then flt, then
    // the standby frequency.
    if (p.etMode != 0) {
        // During an alarm only the digits blink; the colon and 72 stay lit.
        if (!(p.etAlarm != 0 && !blinkOn(now)))
            drawMinutesSeconds(p.etMinutes, p.etSeconds);
        segmentOff(162);
        segmentOn(69);
        segmentOn(72);
        // Steady normally, blinking while etSetting is non-zero.
        setSegmentCode(272, !(p.etSetting != 0 && !blinkOn(now)));
        segmentOff(172);
    } else if (p.fltMode != 0) {
        drawMinutesSeconds(p.fltMinutes, p.fltSeconds);
        segmentOff(162);
        segmentOn(69);
        segmentOn(72);
        segmentOff(272);
        segmentOn(372);
    } else {
        drawNumber(p.standbyKhz, 7, 4, adfDigitMap);
        if (p.standbyKhz < 1000)
            drawDigit(4, ' ', adfDigitMap);
        segmentOn(162);
        segmentOff(69);
        segmentOff(72);
        segmentOff(272);
        segmentOff(172);
    }

    setSegmentCode(363, p.indicatorSwitch);
}

void renderAutopilotPage() {
    const AutopilotPage& p = AutopilotPageRecord;
    const platform::Tick now = platform::tickCount();

    clearSegments();
    if (p.enabled == 0)
        return;

    if (p.master != 0) {
        segmentOn(44);
        drawLetters(0, p.headingHold != 0 ? "hdg" : "rol");
        // Overrides the word just drawn. In the off phase the three spaces erase it, so "rol"
        // never shows through.
        if (p.headingBlink != 0)
            drawLetters(0, blinkOn(now) ? "hdg" : "   ");

        // Only one word fits at positions 3 to 5, so the order of these tests is the priority.
        if (p.navHold != 0)
            drawLetters(3, "nav");
        else if (p.backCourseHold != 0)
            drawLetters(3, "rev");
        else if (p.approachHold != 0)
            drawLetters(3, "apr");

        setSegmentCode(164, p.altitudeArmed);

        // Both words stay visible while armedShown is set, and vsMode chooses which number and
        // label go with them. The alert mark accompanies only the altitude.
        if (p.armedShown != 0) {
            drawLetters(7, "vsalt");
            if (p.vsMode != 0) {
                segmentOn(62);
                drawVerticalSpeed(p);
            } else {
                segmentOn(162);
                drawAltitude(p);
                drawAlert(p, now);
            }
        } else if (p.altitudeMode != 0) {
            segmentOn(162);
            drawLetters(6, "alt");
            drawAltitude(p);
            drawAlert(p, now);
        } else if (p.vsMode != 0) {
            segmentOn(62);
            drawLetters(7, "vs");
            drawVerticalSpeed(p);
        }
    } else {
        segmentOff(44);
        // With master off, the altitude still shows if it is armed; the other modes are ignored.
        if (p.altitudeArmed != 0) {
            segmentOn(162);
            drawLetters(6, "alt");
            drawAltitude(p);
            drawAlert(p, now);
        }
    }
}

void renderTransponderPage() {
    const TransponderPage& p = TransponderPageRecord;
    const platform::Tick now = platform::tickCount();

    clearSegments();
    if (p.enabled == 0)
        return;

    // Everything goes on first and the exceptions go off afterwards, so the order of the two loops
    // matters. The return keeps digits and cursor from altering the pattern.
    if (p.modePosition == 2) {
        for (int row = 0; row < 4; ++row)
            for (int segment = 0; segment < 80; ++segment)
                setSegment(segment, row, 1);
        for (SegmentCode code : lampTestDark)
            segmentOff(code);
        return;
    }

    if (p.modePosition == 1)
        segmentOn(62);
    if (p.modePosition == 3) {
        if (transponderFlash(now))
            segmentOn(63);
        segmentOn(163);
    }
    if (p.modePosition == 4) {
        drawNumber(p.flightLevel, 3, 0, adfDigitMap);
        // As on the ADF page, a '0' here would look like a '1', so flight level 350 is drawn with
        // a blank first position.
        if (p.flightLevel < 1000)
            drawDigit(0, ' ', adfDigitMap);
        segmentOn(79);
        if (transponderFlash(now))
            segmentOn(63);
        segmentOn(263);
    }

    // Drawn in every mode except the lamp test, with leading zeros, since a code such as 0021
    // needs all four digits.
    drawNumber(p.squawk, 7, 4, adfDigitMap);

    switch (p.entryCursor) {
    case 1: segmentOn(65); break;
    case 2: segmentOn(67); break;
    case 3: segmentOn(71); break;
    case 4: segmentOn(172); break;
    default: break;
    }
}

}  // namespace tolvane
