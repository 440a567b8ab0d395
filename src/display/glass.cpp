/*
 * Turns the segment bytes of an OutputReport back into characters and named marks. decodeGroup
 * picks the decoder for the group number, and that decoder fills a DecodedGroup by reading
 * positions through the same glyph tables and segment maps that drawing uses. A character is found
 * by comparing the lit segments with one glyph pattern after another until one fits. Several
 * fields exist only in certain layouts, so the decoders first look at the marks that tell the
 * layouts apart.
 */
#include "display/glass.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "controller/reports.h"
#include "display/page_segments.h"

namespace tolvane {

// Copies 40 bytes, so the source must hold that many and may change afterwards without affecting
// this Glass.
Glass::Glass(const std::uint8_t* segmentRows) { std::memcpy(rows_.data(), segmentRows, rows_.size()); }

Glass Glass::fromReport(const std::uint8_t* outputReport) { return Glass(outputReport + SegmentRowsOffset); }

bool Glass::lit(SegmentCode code) const {
    // Segments run from 0 to 79 within a row, so a code such as 185 is rejected although it is
    // below 400. NotWired is negative and reads as dark.
    if (code < 0 || code >= 400 || code % 100 >= 80)
        return false;
    const int segment = code % 100;
    const int row = code / 100;
    // segmentByte counts from the start of the report, while rows_ starts at its byte 2. Code 370
    // is row 3, segment 70: report byte 11 + 30 - 8 = 33, index 31 here, mask 1 << 6.
    return (rows_[static_cast<std::size_t>(segmentByte(segment, row) - SegmentRowsOffset)] & segmentMask(segment)) != 0;
}

int Glass::litCount() const {
    int n = 0;
    // Each b & (b - 1) clears the lowest set bit, so the inner loop runs once per lit segment.
    for (std::uint8_t b : rows_)
        for (; b != 0; b = static_cast<std::uint8_t>(b & (b - 1)))
            ++n;
    return n;
}

namespace {

// Whether the glass shows this pattern at the position: every wired segment in the state its
// last element gives it.
template <std::size_t N>
bool shows(const Glass& glass, const std::array<SegmentCode, N>& codes, std::uint16_t pattern) {
    for (std::size_t i = 0; i < N; ++i) {
        const SegmentCode code = codes[i];
        if (code < 0)
            continue;
        // Drawing writes elements in list order and the last write to a shared segment stands.
        // Checking the earlier element too would reject glyphs whose two elements differ.
        if (std::find(codes.begin() + static_cast<std::ptrdiff_t>(i) + 1, codes.end(), code) != codes.end())
            continue;  // a later element decides this segment
        // Element 0 is the highest of the N bits. For a digit, pattern 0x09 has bits 3 and 0 set,
        // which are elements 3 and 6.
        const bool want = ((pattern >> (N - 1 - i)) & 1) != 0;
        if (glass.lit(code) != want)
            return false;
    }
    return true;
}

// Tries the blank first, then the preferred characters in their given order, then the table. The
// order matters where several glyphs look alike; a position with no wired element matches the
// blank and gives ' '.
template <std::size_t N, std::size_t G>
char readGlyph(const Glass& glass, const std::array<SegmentCode, N>& codes, const std::array<Glyph, G>& table,
               std::string_view preferred) {
    if (shows(glass, codes, 0))
        return ' ';
    for (char c : preferred)
        for (const Glyph& g : table)
            if (g.character == c && shows(glass, codes, g.pattern))
                return c;
    for (const Glyph& g : table)
        if (shows(glass, codes, g.pattern))
            return static_cast<char>(g.character);
    return '?';
}

// At a position that wires only the lower-right element, '0' and '1' look the same and '1' wins.
// At ADF position 0, '-' and '2' both light just 279, and '-' wins.
constexpr std::string_view PreferredDigits = "1-8";

// Both ends are included; first greater than last gives an empty string. Positions are not checked
// against the map's size.
template <typename Map, typename Read>
std::string readRange(Map map, int first, int last, Read read) {
    std::string s;
    for (int position = first; position <= last; ++position)
        s += read(map, position);
    return s;
}

}  // namespace

char Glass::digit(DigitMap map, int position) const {
    return readGlyph(*this, map[static_cast<std::size_t>(position)], digitGlyphs, PreferredDigits);
}

char Glass::letter(LetterMap map, int position) const {
    return readGlyph(*this, map[static_cast<std::size_t>(position)], letterGlyphs, {});
}

char Glass::wideLetter(WideLetterMap map, int position) const {
    return readGlyph(*this, map[static_cast<std::size_t>(position)], wideLetterGlyphs, {});
}

std::string Glass::digits(DigitMap map, int first, int last) const {
    return readRange(map, first, last, [this](DigitMap m, int p) { return digit(m, p); });
}

std::string Glass::letters(LetterMap map, int first, int last) const {
    return readRange(map, first, last, [this](LetterMap m, int p) { return letter(m, p); });
}

std::string Glass::wideLetters(WideLetterMap map, int first, int last) const {
    return readRange(map, first, last, [this](WideLetterMap m, int p) { return wideLetter(m, p); });
}

namespace {

// Appends fields to the DecodedGroup it refers to, so both references must outlive it. The order
// of calls is the order in which describe prints.
struct Decoder {
    const Glass& glass;
    DecodedGroup& out;

    void text(const char* name, std::string value) { out.texts.push_back({name, std::move(value)}); }

    bool mark(const char* name, std::initializer_list<SegmentCode> codes) {
        DecodedSegment s{name, codes, false, false};
        const auto lit = static_cast<std::size_t>(
            std::count_if(codes.begin(), codes.end(), [this](SegmentCode c) { return glass.lit(c); }));
        s.on = lit == codes.size();
        s.partial = lit > 0 && !s.on;
        out.segments.push_back(std::move(s));
        return out.segments.back().on;
    }
};

void decodeComNav(Decoder& d) {
    const Glass& g = d.glass;
    d.text("comActive", g.digits(comNavDigitMap, 0, 4));
    d.text("comStandby", g.digits(comNavDigitMap, 6, 10));
    d.text("navActive", g.digits(comNavDigitMap, 12, 16));
    d.text("channel", g.digits(comNavDigitMap, 22, 23));

    // The course page always lights the second half of the scale, while the frequency page lights
    // none of it. If that half and the first scale segment are all dark, the standby frequency is
    // read instead.
    bool halfScale = true;
    for (std::size_t i = CdiHalfScaleFirst; i < cdiScaleMap.size(); ++i)
        halfScale = halfScale && g.lit(cdiScaleMap[i]);
    const bool anyHalf = std::any_of(cdiScaleMap.begin() + CdiHalfScaleFirst, cdiScaleMap.end(),
                                     [&g](SegmentCode c) { return g.lit(c); });
    if (!anyHalf && !g.lit(cdiScaleMap[0])) {
        d.text("navStandby", g.digits(comNavDigitMap, 17, 21));
    } else {
        // The first scale segment belongs to no letter, so it tells the full scale from the flag.
        const bool fullScale = halfScale && std::all_of(cdiScaleMap.begin(), cdiScaleMap.end(),
                                                        [&g](SegmentCode c) { return g.lit(c); });
        d.text("obs", g.digits(comNavDigitMap, 19, 21));
        // Flag letters and the first half of the scale share segments, so a full scale would read
        // as meaningless letters. The text is then present but empty.
        d.text("navFlag", fullScale ? "" : g.wideLetters(navFlagMap, 0, 3));
        d.text("cdiScale", fullScale ? "full" : (halfScale && !g.lit(cdiScaleMap[0])) ? "half" : "?");
        std::string needle;
        // Needle segments are also part of the flag letters, so the needle is read only on a full
        // scale. One matching index gives its number, a second match turns the text into "?".
        if (fullScale) {
            for (int i = CdiNeedleMin; i <= CdiNeedleMax; ++i) {
                const auto& codes = cdiNeedle(i);
                if (g.lit(codes[0]) && g.lit(codes[1]))
                    needle = needle.empty() ? std::to_string(i) : "?";
            }
        }
        d.text("cdiNeedle", needle);
    }

    d.mark("comStandbyPoint", {58});
    d.mark("navStandbyPoint", {39});
    d.mark("obsMarks", {43, 45, 35});
    d.mark("to", {122});
    d.mark("from", {323});
    d.mark("recall", {0, 3});
    d.mark("channelProgram", {100, 1});
    d.mark("annunciator1", {64});
    d.mark("annunciator2", {62});
    d.mark("fixedMarks", {68, 47, 52});
}

void decodeDme(Decoder& d) {
    const Glass& g = d.glass;
    d.text("distance", g.digits(dmeDigitMap, 0, 2));
    // The two layouts split the same five positions differently: 3 to 7 as one frequency, or 3 to
    // 5 as speed and 6 to 7 as time.
    if (g.lit(69) && !g.lit(65)) {
        d.text("frequency", g.digits(dmeDigitMap, 3, 7));
    } else {
        d.text("speed", g.digits(dmeDigitMap, 3, 5));
        d.text("time", g.digits(dmeDigitMap, 6, 7));
    }
    d.mark("distanceMark", {78});
    d.mark("distanceShown", {76});
    d.mark("freqMode", {69, 67});
    d.mark("speedTimeMode", {65, 71});
    d.mark("source1", {74});
}

void decodeAdf(Decoder& d) {
    const Glass& g = d.glass;
    d.text("activeKhz", g.digits(adfDigitMap, 0, 3));
    // The colon segment is lit for both timers and dark for the standby frequency, so it alone
    // decides how positions 4 to 7 are read.
    if (g.lit(69)) {
        std::string timer = g.digits(adfDigitMap, 4, 5);
        timer += ':';
        timer += g.digits(adfDigitMap, 6, 7);
        d.text("timer", timer);
    } else {
        d.text("standbyKhz", g.digits(adfDigitMap, 4, 7));
    }
    d.mark("receiveSwitch", {179});
    d.mark("receiveSwitchOff", {379});
    d.mark("indicatorSwitch", {363});
    d.mark("standby", {162});
    d.mark("timerColon", {69});
    d.mark("timerMark", {72});
    d.mark("etMark", {272});
    d.mark("fltMark", {372});
    d.mark("etAux", {172});
}

void decodeAutopilot(Decoder& d) {
    const Glass& g = d.glass;
    d.text("letters", g.letters(autopilotLetterMap, 0, 11));
    d.text("lateral", g.letters(autopilotLetterMap, 0, 2));
    d.text("navMode", g.letters(autopilotLetterMap, 3, 5));
    d.text("verticalWord", g.letters(autopilotLetterMap, 6, 11));
    const std::string number = g.digits(autopilotDigitMap, 0, 4);
    d.text("number", number);
    // The same five digits carry either value; the label segment tells which name they also get.
    // With neither label lit, only "number" is present.
    if (g.lit(162))
        d.text("altitude", number);
    if (g.lit(62))
        d.text("verticalSpeed", number);
    d.mark("master", {44});
    d.mark("altitudeArmed", {164});
    d.mark("altitudeLabel", {162});
    d.mark("vsLabel", {62});
    d.mark("alert", {263});
}

void decodeTransponder(Decoder& d) {
    const Glass& g = d.glass;
    d.text("squawk", g.digits(adfDigitMap, 4, 7));
    if (g.lit(79))
        d.text("flightLevel", g.digits(adfDigitMap, 0, 3));

    // The lamp test lights 320 - 10 = 310 segments. The count alone could match another pattern,
    // so the ten dark ones are checked as well.
    bool lampTest = g.litCount() == 320 - static_cast<int>(lampTestDark.size());
    for (SegmentCode c : lampTestDark)
        lampTest = lampTest && !g.lit(c);
    // Added directly because this state depends on dark segments too, which mark cannot express.
    // The other fields are still decoded during a lamp test: squawk reads "8888" and flightLevel
    // "-888", since 362 is dark at its first position.
    d.out.segments.push_back({"lampTest", {}, lampTest, false});

    d.mark("mode1", {62});
    d.mark("reply", {63});
    d.mark("mode3", {163});
    d.mark("flightLevelMark", {79});
    d.mark("mode4", {263});
    d.mark("cursor1", {65});
    d.mark("cursor2", {67});
    d.mark("cursor3", {71});
    d.mark("cursor4", {172});
}

}  // namespace

// Tells a field that is absent from one that is present but empty, which text cannot do.
bool DecodedGroup::hasText(std::string_view name) const {
    return std::any_of(texts.begin(), texts.end(), [name](const DecodedText& t) { return t.name == name; });
}

std::string DecodedGroup::text(std::string_view name) const {
    for (const DecodedText& t : texts)
        if (t.name == name)
            return t.text;
    return {};
}

bool DecodedGroup::on(std::string_view name) const {
    for (const DecodedSegment& s : segments)
        if (s.name == name)
            return s.on;
    return false;
}

bool DecodedGroup::partial(std::string_view name) const {
    for (const DecodedSegment& s : segments)
        if (s.name == name)
            return s.partial;
    return false;
}

const char* groupTitle(int group) {
    static const char* const titles[DisplayGroupCount] = {"COM/NAV 1", "COM/NAV 2", "DME",
                                                          "ADF",       "Autopilot", "Transponder"};
    if (group < 0 || group >= DisplayGroupCount)
        return "unknown group";
    return titles[group];
}

// An unknown group returns before group is set, leaving -1 and the title "unknown group".
DecodedGroup decodeGroup(int group, const Glass& glass) {
    DecodedGroup out;
    out.title = groupTitle(group);
    if (group < 0 || group >= DisplayGroupCount)
        return out;
    out.group = group;
    Decoder d{glass, out};
    switch (group) {
    case 0:
    case 1: decodeComNav(d); break;
    case 2: decodeDme(d); break;
    case 3: decodeAdf(d); break;
    case 4: decodeAutopilot(d); break;
    case 5: decodeTransponder(d); break;
    default: break;
    }
    return out;
}

// Reads bytes 1 to 41 of the report, so a shorter buffer is not allowed.
DecodedGroup decodeGroup(const std::uint8_t* outputReport) {
    return decodeGroup(outputReport[1], Glass::fromReport(outputReport));
}

// Marks that are fully dark are left out, while texts are printed even when empty. A DME line can
// start as DME: distance="123" and end with the lit marks.
std::string describe(const DecodedGroup& decoded) {
    std::string line = decoded.title;
    line += ':';
    for (const DecodedText& t : decoded.texts) {
        line += ' ';
        line += t.name;
        line += "=\"";
        line += t.text;
        line += '"';
    }
    for (const DecodedSegment& s : decoded.segments) {
        if (!s.on && !s.partial)
            continue;
        line += ' ';
        line += s.name;
        if (s.partial)
            line += '?';
    }
    return line;
}

}  // namespace tolvane
