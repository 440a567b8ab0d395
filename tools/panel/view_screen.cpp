/*
 * Turns the shared block's latest frames and the program's log into the text of one screen.
 * takeSnapshot copies the block under its lock, and drawing works from that copy, so the lock is
 * not held while text is built. ProgramLog::poll has to run before a redraw for new log texts to
 * show. renderScreen writes the header, then calls box() for each panel, which joins decoded glass
 * or lamps with the panel's key rows. The pieces pass through Line, which keeps a plain and an
 * ANSI form side by side and counts only visible columns.
 */
#include "view_screen.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "display/glass.h"

namespace tolvane::panel {

using vhid::VirtualBlock;

// One lock spans all the copies, so a writer that takes the same lock cannot change the input
// report or a frame number between two of them. groupFrame is copied as one flat run; sizeof is
// the right element count only because the elements are single bytes.
ViewSnapshot takeSnapshot(VirtualBlock& block) {
    ViewSnapshot s;
    vhid::BlockLock hold(block);
    std::copy(&block.groupFrame[0][0], &block.groupFrame[0][0] + sizeof block.groupFrame, &s.groupFrame[0][0]);
    std::copy(block.groupFrameNumber, block.groupFrameNumber + vhid::displayGroups, s.groupFrameNumber);
    std::copy(block.lastFrame, block.lastFrame + vhid::outputReportLength, s.lastFrame);
    std::copy(block.input, block.input + vhid::inputReportLength, s.input);
    s.frames = block.frames.load(std::memory_order_acquire);
    s.attached = block.attached.load() != 0;
    return s;
}

// ---------------------------------------------------------------------------------------------
// The program's log

namespace {
// The controls whose last text the view shows; the check boxes print as "AdfCB: [x] Enable ADF".
const char* const loggedControls[] = {"ContLbl",  "FSLbl",         "MainStatusBar", "GaugesCB", "AudioCB",
                                      "Com1CB",   "Com2CB",        "DmeCB",         "TransponderCB",
                                      "AdfCB",    "AutopilotCB",   "Dialog"};
// Bounds partial_, which would otherwise keep growing on a file without newlines.
constexpr std::size_t maxLogLine = 4096;  // a line longer than this is not one of ours
constexpr std::size_t logChunk = 64 * 1024;
// 4 MiB, which is 64 full chunks; the limit is tested between chunks.
constexpr std::uint64_t logReadPerPoll = 4u << 20;
}  // namespace

// Splits at the first colon and blank, so the text may contain further ones. "AdfCB: [x] Enable
// ADF" stores "[x] Enable ADF" under AdfCB, replacing the earlier text. Lines without that
// separator, or with a name not in loggedControls, change nothing.
void ProgramLog::take(const std::string& line) {
    const std::size_t colon = line.find(": ");
    if (colon == std::string::npos) return;
    const std::string name = line.substr(0, colon);
    for (const char* control : loggedControls)
        if (name == control) {
            std::string text = line.substr(colon + 2);
            if (!text.empty() && text.back() == '\r') text.pop_back();
            texts_[name] = text;
            return;
        }
}

// Opens the file anew on each call and continues at offset_, the number of bytes already consumed.
// The end is measured once, so bytes appended while the loop runs wait for the next call. If the
// file cannot be opened, the texts stay as they were.
void ProgramLog::poll() {
    if (path_.empty()) return;
    std::ifstream file(path_, std::ios::binary);
    if (!file) return;
    file.seekg(0, std::ios::end);
    const auto end = static_cast<std::uint64_t>(file.tellg());
    if (end < offset_) {  // started afresh
        offset_ = 0;
        // The half line kept from the old content must go too, or it would be glued to the front
        // of the new first line.
        partial_.clear();
    }
    file.seekg(static_cast<std::streamoff>(offset_));
    // In pieces, and only so much per redraw, so that a long log costs neither memory nor a
    // frozen screen; the rest follows at the next poll.
    std::string chunk(logChunk, '\0');
    for (std::uint64_t read = 0; offset_ < end && read < logReadPerPoll;) {
        const auto want = static_cast<std::streamsize>(std::min<std::uint64_t>(chunk.size(), end - offset_));
        file.read(chunk.data(), want);
        const auto got = static_cast<std::size_t>(file.gcount());
        if (got == 0) break;
        read += got;
        offset_ += got;
        partial_.append(chunk, 0, got);
        std::size_t start = 0;
        // Hands over each complete line without its newline and leaves the unfinished tail for the
        // next chunk or call: from "FSLbl: a\nCont" the first line is taken and "Cont" waits for
        // its rest.
        for (std::size_t nl; (nl = partial_.find('\n', start)) != std::string::npos; start = nl + 1)
            take(partial_.substr(start, nl - start));
        partial_.erase(0, start);
        if (partial_.size() > maxLogLine) partial_.clear();
    }
}

// Looks up with find() because operator[] would insert an empty entry, after which seen() would
// report a control that never printed.
std::string ProgramLog::text(const std::string& control) const {
    auto it = texts_.find(control);
    return it == texts_.end() ? std::string() : it->second;
}

// ---------------------------------------------------------------------------------------------
// Glass

namespace {

// A number read from the glass with its decimal point: `after` digits follow the point. A dark
// point leaves the text as it reads, padded to the same width.
std::string pointed(const std::string& digits, std::size_t after, bool lit) {
    // The result is one character longer than the digits in either case, so later columns do not
    // shift when the point goes dark: "11850" with 2 digits after it gives "118.50" or "11850 ".
    // Too few digits for the point also get the blank.
    if (!lit || digits.size() < after) return digits + " ";
    return digits.substr(0, digits.size() - after) + "." + digits.substr(digits.size() - after);
}

// Joins the labels of the marks that are on, in the order given. A mark that partial() reports is
// listed as well, with a question mark behind its label, so a doubtful reading stays visible
// instead of vanishing.
std::string marks(const DecodedGroup& g, std::initializer_list<std::pair<const char*, const char*>> names) {
    std::string s;
    for (const auto& [name, label] : names) {
        if (!g.on(name) && !g.partial(name)) continue;
        if (!s.empty()) s += ' ';
        s += label;
        if (g.partial(name)) s += '?';
    }
    return s;
}

// The course deviation as 15 columns, the centre mark in the middle.
std::string cdiScale(const DecodedGroup& g) {
    // The half scale gives its left seven columns to the flag text, cut or padded to fit, so the
    // centre mark stays in the same column as on the full scale. Any other reading than half or
    // full is shown as a question mark.
    const std::string scale = g.text("cdiScale");
    if (scale == "half") {
        std::string flag = g.text("navFlag");
        flag.resize(7, ' ');
        return flag + "|.......";
    }
    if (scale != "full") return "?";
    std::string s = ".......|.......";
    const std::string needle = g.text("cdiNeedle");
    if (needle.empty() || needle == "?") return s + " ?";
    const int n = std::clamp(std::atoi(needle.c_str()), -15, 15);
    // Maps -15..15 onto columns 0..14: -15 gives 0, 0 gives 7 (the centre) and 15 gives 14. The
    // division rounds down, so 1 and 2 still land on column 7 while -1 already moves to 6. The
    // clamp above keeps the index inside the string.
    s[static_cast<std::size_t>((n + 15) * 14 / 30)] = 'I';
    return s;
}

// The right half of the second line depends on what was decoded: with a standby frequency it is
// shown there, otherwise the course takes its place and the third line gets the deviation. The
// mode is three characters wide even when blank, which keeps the channel in its column.
std::vector<std::string> comNavLines(const DecodedGroup& g) {
    const bool fixed = g.on("fixedMarks");
    std::string mode = g.on("recall") ? "RCL" : g.on("channelProgram") ? "PRG" : "   ";
    std::string l1 = "COM " + pointed(g.text("comActive"), 2, fixed) + " " +
                     pointed(g.text("comStandby"), 2, g.on("comStandbyPoint")) + " " + mode + " " + g.text("channel");
    std::string l2 = "NAV " + pointed(g.text("navActive"), 2, fixed) + " ";
    std::string l3;
    if (g.hasText("navStandby")) {
        l2 += pointed(g.text("navStandby"), 2, g.on("navStandbyPoint"));
    } else {
        l2 += "CRS " + g.text("obs") + (g.on("obsMarks") ? "*" : " ") + marks(g, {{"to", "TO"}, {"from", "FROM"}});
        l3 = "CDI " + cdiScale(g);
    }
    const std::string ann = marks(g, {{"annunciator1", "A1"}, {"annunciator2", "A2"}});
    if (!ann.empty()) l3 += (l3.empty() ? "" : " ") + ann;
    return {l1, l2, l3};
}

// The distance has one digit after its point, so "123" reads "12.3". A decoded frequency replaces
// speed and time on the second line.
std::vector<std::string> dmeLines(const DecodedGroup& g) {
    std::string l1 = "DIS " + pointed(g.text("distance"), 1, g.on("distanceShown"));
    std::string l2;
    if (g.hasText("frequency"))
        l2 = "FRQ " + pointed(g.text("frequency"), 2, g.on("freqMode"));
    else
        l2 = "KT  " + g.text("speed") + "  MIN " + g.text("time");
    return {l1, l2, marks(g, {{"source1", "SOURCE 1"}})};
}

// The second line shows the timer if one was decoded, else the standby frequency. Its prefixes are
// five characters wide, like "ADF  " above them, so the numbers line up.
std::vector<std::string> adfLines(const DecodedGroup& g) {
    std::string l1 = "ADF  " + g.text("activeKhz");
    std::string l2;
    if (g.hasText("timer"))
        l2 = (g.on("etMark") ? "ET   " : g.on("fltMark") ? "FLT  " : "     ") + g.text("timer");
    else
        l2 = (g.on("standby") ? "STBY " : "     ") + g.text("standbyKhz");
    return {l1, l2,
            marks(g, {{"receiveSwitch", "RECEIVE"}, {"receiveSwitchOff", "NO RECEIVE"},
                      {"indicatorSwitch", "INDICATOR"}, {"etAux", "AUX"}})};
}

// If both labels are on, ALT wins over VS; with neither, four blanks keep the number in place.
std::vector<std::string> autopilotLines(const DecodedGroup& g) {
    std::string l1 = g.text("lateral") + " " + g.text("navMode") + " " + g.text("verticalWord");
    std::string label = g.on("altitudeLabel") ? "ALT " : g.on("vsLabel") ? "VS  " : "    ";
    std::string l2 = label + g.text("number");
    return {l1, l2, marks(g, {{"master", "AP"}, {"altitudeArmed", "ARMED"}, {"alert", "ALERT"}})};
}

std::vector<std::string> transponderLines(const DecodedGroup& g) {
    std::string l1 = "SQWK " + g.text("squawk");
    if (g.hasText("flightLevel")) l1 += "   FL " + g.text("flightLevel");
    // The five blanks match the width of "SQWK ", so the caret for cursor i stands under digit i.
    // With only cursor2 on, it lands at index 6, below the second digit. A line without a caret is
    // emptied rather than left as blanks.
    std::string l2(5, ' ');
    for (int i = 1; i <= 4; ++i) l2 += g.on("cursor" + std::to_string(i)) ? '^' : ' ';
    if (l2.find('^') == std::string::npos) l2.clear();
    std::string l3 = g.on("lampTest") ? "LAMP TEST" : marks(g, {{"mode1", "MODE 1"}, {"mode3", "MODE 3"},
                                                                {"mode4", "MODE 4"}, {"reply", "REPLY"}});
    return {l1, l2, l3};
}

}  // namespace

// A frame with no segment lit is answered before decoding, so it reads as dark rather than as a
// set of empty fields. Each path returns three lines. Groups 0 and 1 share one layout.
std::vector<std::string> glassLines(int group, const std::uint8_t* frame) {
    if (Glass::fromReport(frame).litCount() == 0) return {"(glass dark)", "", ""};
    const DecodedGroup g = decodeGroup(group, Glass::fromReport(frame));
    switch (group) {
        case 0:
        case 1: return comNavLines(g);
        case 2: return dmeLines(g);
        case 3: return adfLines(g);
        case 4: return autopilotLines(g);
        case 5: return transponderLines(g);
        default: return {"", "", ""};
    }
}

// Lamp bits start at byte 42, lowest bit first: lamp 10 is bit 2 of byte 43. The lamp number is
// not checked, so callers must pass a valid one.
bool lampLit(const std::uint8_t* frame, int lamp) { return (frame[42 + lamp / 8] >> (lamp % 8)) & 1; }

// ---------------------------------------------------------------------------------------------
// The screen

namespace {

// Four times 30 is exactly screenColumns; a wider box would make the joined rows exceed it.
constexpr int boxWidth = 30;  // four boxes across, the last column of each left blank
constexpr int boxText = boxWidth - 1;
constexpr int glassRows = 3;
constexpr int keyRows = 11;
// Title, three glass rows, a rule and eleven key rows: 16 in all. box() places its parts by these
// same offsets.
constexpr int boxRows = 1 + glassRows + 1 + keyRows;

const char* const attrTitle = "\x1b[1m";
const char* const attrSelected = "\x1b[1;7m";
const char* const attrLit = "\x1b[1;7m";
const char* const attrDim = "\x1b[2m";
const char* const attrGlass = "\x1b[1;33m";

// One line of the screen, its visible text and the same with ANSI attributes.
struct Line {
    std::string plain, ansi;
    int width = 0;

    // The limit is a column on the line, not a length: at width 10 with limit 14, four more
    // characters fit and the rest is cut. Each run with an attribute ends in a reset, so
    // attributes do not leak into what follows or into the neighbouring box.
    void add(std::string_view text, const char* attr = nullptr, int limit = screenColumns) {
        const auto room = static_cast<std::size_t>(std::max(0, limit - width));
        if (text.size() > room) text = text.substr(0, room);
        if (text.empty()) return;
        plain += text;
        if (attr) ansi += attr;
        ansi += text;
        if (attr) ansi += "\x1b[0m";
        width += static_cast<int>(text.size());
    }
    void padTo(int column) {
        if (width < column) add(std::string(static_cast<std::size_t>(column - width), ' '), nullptr, column);
    }
    // Does no clipping of its own; the caller must see that the sum of the widths fits.
    void append(const Line& other) {
        plain += other.plain;
        ansi += other.ansi;
        width += other.width;
    }
};

const char* const lampNames[13] = {"COM1", "NAV1", "MKR", "ADF", "DME", "COM2", "NAV2",
                                   "SP7",  "SP8",  "SP9", "IM",  "MM",  "OM"};
// Indexes into lampNames, with -1 for an empty place. The last row runs backwards, giving OM, MM,
// IM.
const int lampGrid[3][5] = {{0, 1, 2, 3, 4}, {5, 6, 7, 8, 9}, {12, 11, 10, -1, -1}};

// The group each panel shows; the audio panel shows the lamps, the gauges nothing.
int panelGroup(Panel p) {
    switch (p) {
        case Panel::ComNav1: return 0;
        case Panel::ComNav2: return 1;
        case Panel::Dme: return 2;
        case Panel::Adf: return 3;
        case Panel::Autopilot: return 4;
        case Panel::Transponder: return 5;
        default: return -1;
    }
}

struct KeyEntry {
    std::string keys;
    std::string label;
    std::string state;
    bool packable;  // one key, no state, short: two fit on a row when room is short
};

// In the input report a clear bit means a closed contact, so a set bit reads as "open" and a
// button counts as held while its bit is 0. Counters have no state to show.
std::string switchState(const KeyBinding& k, const std::uint8_t* input) {
    switch (k.act) {
        case Act::Toggle: return vhid::inputBit(input, k.target) ? "open" : "closed";
        case Act::Tap:
        case Act::Hold: return vhid::inputBit(input, k.target) ? "" : "held";
        case Act::Step: {
            const PositionSwitch& s = positionSwitch(k.target);
            return s.positions[static_cast<std::size_t>(currentPosition(s, input))].name;
        }
        case Act::Turn: return "";
    }
    return "";
}

std::vector<KeyEntry> keyEntries(Panel panel, const std::uint8_t* input) {
    // Bindings that share a line, in the table's order.
    std::vector<std::vector<const KeyBinding*>> groups;
    for (const KeyBinding& k : keyBindings()) {
        if (k.panel != panel) continue;
        // Compares the text, not the pointers, and only with the latest group, so bindings that
        // share a line must follow one another in the table. Bindings of other panels in between
        // do not split a group.
        if (groups.empty() || std::string_view(groups.back().front()->line) != k.line) groups.emplace_back();
        groups.back().push_back(&k);
    }
    std::vector<KeyEntry> entries;
    for (const auto& g : groups) {
        KeyEntry e;
        // Three or more keys are shortened to first and last, joined by a dash, which reads
        // properly only if the table lists them in order. One or two are written out.
        if (g.size() > 2) {
            e.keys = keyName(g.front()->key) + "-" + keyName(g.back()->key);
        } else {
            for (const KeyBinding* k : g) e.keys += (e.keys.empty() ? "" : " ") + keyName(k->key);
        }
        e.label = g.front()->line;
        for (const KeyBinding* k : g)
            if (e.state.empty()) e.state = switchState(*k, input);
        // Depends on the binding and not on its present state, so the rows do not regroup while a
        // tap is held. A packed pair is drawn without states.
        e.packable = g.size() == 1 && g.front()->act == Act::Tap && e.label.size() <= 10;
        entries.push_back(e);
    }
    return entries;
}

std::vector<Line> keyLines(Panel panel, const std::uint8_t* input, const char* attr) {
    const std::vector<KeyEntry> entries = keyEntries(panel, input);
    const bool pack = static_cast<int>(entries.size()) > keyRows;
    std::vector<Line> lines;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const KeyEntry& e = entries[i];
        Line line;
        // Two neighbours share a row, the first clipped to 14 columns and the second using the
        // rest up to 29. The increment inside consumes the second entry. A packable entry next to
        // one that is not gets a row of its own.
        if (pack && e.packable && i + 1 < entries.size() && entries[i + 1].packable) {
            const int half = boxText / 2;
            line.add(e.keys + " " + e.label, attr, half);
            line.padTo(half);
            const KeyEntry& next = entries[++i];
            line.add(next.keys + " " + next.label, attr, boxText);
        } else {
            std::string keys = e.keys;
            keys.resize(std::max<std::size_t>(keys.size() + 1, pack ? 2 : 5), ' ');
            // Reserves the state's width plus one blank before the label is written, so a long
            // label is cut and the state stays whole at the right edge. "closed" reserves 7: the
            // label ends by column 22 and the state fills 23 to 28.
            const int stateWidth = e.state.empty() ? 0 : static_cast<int>(e.state.size()) + 1;
            line.add(keys, attr, boxText);
            line.add(e.label, attr, boxText - stateWidth);
            if (stateWidth) {
                line.padTo(boxText - stateWidth + 1);
                line.add(e.state, attr, boxText);
            }
        }
        lines.push_back(line);
    }
    return lines;
}

std::vector<Line> box(Panel panel, const ViewSnapshot& s, const ViewStatus& status) {
    const bool selected = panel == status.selected;
    std::vector<Line> lines(boxRows);
    const int index = static_cast<int>(panel);
    // Works only while the Panel enumerators stand in the order of F1..F8. Brackets and blanks
    // take equal room, so selecting a panel does not shift its title.
    std::string title = keyName(keyF1 + index) + " " + panelTitle(panel);
    title = selected ? "[" + title + "]" : " " + title + " ";
    lines[0].add(title, selected ? attrSelected : attrTitle, boxText);

    const int group = panelGroup(panel);
    std::vector<std::string> glass(glassRows);
    if (group >= 0) {
        if (s.groupFrameNumber[group] == 0) {
            glass[0] = "(no frame yet)";
        } else {
            glass = glassLines(group, s.groupFrame[group]);
            glass.resize(glassRows);
        }
        for (int r = 0; r < glassRows; ++r) lines[static_cast<std::size_t>(1 + r)].add(glass[static_cast<std::size_t>(r)], attrGlass, boxText);
    } else if (panel == Panel::Audio) {
        for (int r = 0; r < glassRows; ++r)
            for (int lamp : lampGrid[r]) {
                if (lamp < 0) continue;
                const bool lit = s.frames != 0 && lampLit(s.lastFrame, lamp);
                const std::string name = lampNames[lamp];
                std::string cell = lit ? "[" + name + "]" : " " + name + " ";
                cell.resize(6, ' ');
                Line& line = lines[static_cast<std::size_t>(1 + r)];
                // The highlight covers the name and its brackets only; the padding to six columns
                // is added plain. The fifth cell begins at column 24, so the 29-column limit drops
                // just its last blank.
                line.add(cell.substr(0, name.size() + 2), lit ? attrLit : nullptr, boxText);
                line.add(cell.substr(name.size() + 2), nullptr, boxText);
            }
    } else {
        lines[1].add("no display: these knobs set", nullptr, boxText);
        lines[2].add("instruments in the simulator", nullptr, boxText);
    }
    lines[1 + glassRows].add(std::string(boxText, '-'), attrDim, boxText);
    const std::vector<Line> keys = keyLines(panel, s.input, selected ? nullptr : attrDim);
    // Key rows beyond the eleven available are left out, which keeps the index inside the box.
    for (std::size_t r = 0; r < keys.size() && r < keyRows; ++r) lines[2 + glassRows + r].append(keys[r]);
    for (Line& l : lines) l.padTo(boxWidth);
    return lines;
}

std::string frameRateText(double rate) {
    if (rate < 0) return "";
    char text[32];
    std::snprintf(text, sizeof text, " (%.0f/s)", rate);
    return text;
}

}  // namespace

std::vector<std::string> renderScreen(const ViewSnapshot& s, const ViewStatus& status, bool ansi) {
    std::vector<Line> lines;
    // The reference is good only until the next call, since growing the vector may move its
    // elements. Finish with one line before asking for another.
    auto line = [&lines]() -> Line& { return lines.emplace_back(); };

    Line& top = line();
    top.add("tolvane-panel view", attrTitle);
    top.add("   block " + status.blockName);
    top.add(s.attached ? "   controller attached" : "   controller detached");
    top.add("   frames " + std::to_string(s.frames) + frameRateText(status.frameRate));

    const ProgramLog* log = status.log;
    if (log && log->enabled()) {
        for (const char* control : {"ContLbl", "FSLbl", "MainStatusBar"})
            line().add(std::string(control) + ": " + (log->seen(control) ? log->text(control) : "-"));
        Line& boxes = line();
        for (const char* control : {"GaugesCB", "AudioCB", "Com1CB", "Com2CB", "DmeCB", "TransponderCB", "AdfCB",
                                    "AutopilotCB"}) {
            // Keeps just the box itself, "[x]" out of "[x] Enable ADF". An unseen control has an
            // empty text and shows "[?]".
            const std::string text = log->text(control);
            boxes.add(std::string(control) + " " + (text.size() >= 3 ? text.substr(0, 3) : "[?]") + "  ");
        }
        // A dialog the program waits on takes the blank line under the header.
        if (log->seen("Dialog")) line().add("Dialog: " + log->text("Dialog"));
    } else {
        std::string program = s.frames == 0          ? "no frames yet"
                              : status.frameRate > 0 ? "writing frames"
                              : status.frameRate == 0 ? "no frames in the last second"
                                                      : "frames seen";
        line().add("program: " + program);
        line().add("(with --log FILE the program's connection texts show here)", attrDim);
        line();
        line();
    }
    // Five lines exist here, or six with a dialog, so the header is six either way and the boxes
    // do not jump. With two rows of 16, the blank between them and three closing lines, that makes
    // 42, equal to screenRows.
    if (lines.size() < 6) line();

    const Panel rows[2][4] = {{Panel::ComNav1, Panel::ComNav2, Panel::Dme, Panel::Adf},
                              {Panel::Autopilot, Panel::Transponder, Panel::Audio, Panel::Gauges}};
    for (int r = 0; r < 2; ++r) {
        std::vector<std::vector<Line>> boxes;
        for (Panel p : rows[r]) boxes.push_back(box(p, s, status));
        for (int i = 0; i < boxRows; ++i) {
            Line& l = line();
            // Each box line was padded to 30 columns, so the boxes stay aligned when joined.
            for (const auto& b : boxes) l.append(b[static_cast<std::size_t>(i)]);
        }
        if (r == 0) line();
    }

    line();
    line().add("last: " + (status.lastAction.empty() ? std::string("-") : status.lastAction));
    line().add(std::string("keys act on the panel in [ ]: Tab / Shift-Tab or F1..F8 choose it, q quits"), attrDim);

    std::vector<std::string> out;
    out.reserve(lines.size());
    for (Line& l : lines) {
        // Trailing blanks say nothing; the terminal erases to the end of each line anyway.
        std::string& text = ansi ? l.ansi : l.plain;
        while (!text.empty() && text.back() == ' ') text.pop_back();
        out.push_back(text);
    }
    return out;
}

}  // namespace tolvane::panel
