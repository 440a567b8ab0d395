// The panel view's screen from known frames, the program's log it follows, and the session
// that takes the keys; all without a terminal.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>

#include "controller/reports.h"
#include "display/pages.h"
#include "panel_commands.h"
#include "panels/page_records.h"
#include "platform/testing/manual_clock.h"
#include "view.h"
#include "view_terminal.h"

using namespace tolvane::panel;
using namespace tolvane::vhid;

namespace {

// Box columns: four across, 30 characters each.
constexpr std::size_t boxColumn(int i) { return static_cast<std::size_t>(30 * i); }

// The snapshot is put together by hand, but its frames come from the program's own page renderers.
// A mismatch between how segments are written and how the view reads them therefore shows up as
// wrong text.
class ViewScreen : public ::testing::Test {
protected:
    // The reports are global and keep whatever an earlier test left in them.
    void SetUp() override {
        tolvane::resetReports();
        status.blockName = "test-block";
    }

    // Renders a page the way the program does and stores it as that group's latest frame.
    template <typename Render>
    void frame(int group, Render render) {
        // Without this, segments lit by the previous page would remain in the next group's frame.
        tolvane::resetReports();
        render();
        tolvane::OutputReport[1] = static_cast<std::uint8_t>(group);
        std::memcpy(snapshot.groupFrame[group], tolvane::OutputReport, outputReportLength);
        // Each group keeps its own latest frame, while lastFrame is overwritten by whichever group
        // came last. The lamps are read from lastFrame, so a test has to set them after its final
        // call to frame().
        std::memcpy(snapshot.lastFrame, tolvane::OutputReport, outputReportLength);
        snapshot.groupFrameNumber[group] = ++snapshot.frames;
    }

    std::vector<std::string> screen(bool ansi = false) { return renderScreen(snapshot, status, ansi); }

    // The text of box `column` at screen line `line`, trailing blanks dropped.
    std::string boxText(const std::vector<std::string>& lines, std::size_t line, int column) {
        // Lines may end before a box begins, and substr() throws when it starts past the end. Such
        // a box counts as empty.
        if (line >= lines.size() || lines[line].size() <= boxColumn(column)) return "";
        // A box is 30 characters wide; the last one is left out, so text running up to the
        // neighbouring box is cut there.
        std::string s = lines[line].substr(boxColumn(column), 29);
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }
    // The line of the screen where a box title stands.
    std::size_t titleLine(const std::vector<std::string>& lines, const std::string& title) {
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].find(title) != std::string::npos) return i;
        ADD_FAILURE() << "no " << title;
        return 0;
    }

    platform::ManualClock clock{100000};  // the pages here neither blink nor flash
    ViewSnapshot snapshot;
    ViewStatus status;
};

TEST_F(ViewScreen, FramesReadAsTheGlassShowsThem) {
    // Fourteen bytes are the 112 contact bits ahead of the counters. All ones means every contact
    // is open; zeros would read as every button pressed.
    for (int b = 0; b < 14; ++b) snapshot.input[b] = 0xFF;
    frame(0, [] {
        tolvane::ComNavPage p{};
        p.enabled = 1;
        // Frequencies are whole numbers in hundredths of a megahertz: 11897 appears as 118.97.
        p.comActive = 11897;
        p.comStandby = 12150;
        p.navActive = 11030;
        p.navStandby = 10800;
        tolvane::renderComNavPage(p);
    });
    frame(1, [] {
        tolvane::ComNavPage p{};
        p.enabled = 1;
        p.comActive = 13597;
        p.comStandby = 11800;
        p.navActive = 11310;
        // With this mode the NAV line shows the course in place of the standby frequency, here CRS
        // 275, and toFrom adds TO.
        p.navKnobMode = 1;
        p.obs = 275;
        p.toFrom = 1;
        p.cdi = 0;
        // This mode adds RCL and the channel number behind the two COM frequencies.
        p.comMode = 1;
        p.channel = 12;
        tolvane::renderComNavPage(p);
    });
    frame(2, [] {
        // The distance is in tenths, so 123 appears as 12.3, and the 6 minutes are padded to 06.
        // The frequency 11345 does not appear on any of the three lines checked below.
        tolvane::DmePageRecord = {1, 123, 120, 11345, 6, 0, 1};
        tolvane::renderDmePage();
    });
    frame(3, [] {
        // The page records are global, so each is cleared before the fields that matter are set.
        tolvane::AdfPageRecord = {};
        tolvane::AdfPageRecord.enabled = 1;
        tolvane::AdfPageRecord.activeKhz = 327;
        tolvane::AdfPageRecord.etMode = 1;
        tolvane::AdfPageRecord.etMinutes = 12;
        tolvane::AdfPageRecord.etSeconds = 34;
        tolvane::AdfPageRecord.receiveSwitch = 1;
        tolvane::renderAdfPage();
    });
    frame(4, [] {
        tolvane::AutopilotPageRecord = {};
        tolvane::AutopilotPage& p = tolvane::AutopilotPageRecord;
        p.enabled = 1;
        p.master = 1;
        p.headingHold = 1;
        p.navHold = 1;
        p.altitudeMode = 1;
        p.selectedAltitude = 5000;
        tolvane::renderAutopilotPage();
    });
    frame(5, [] {
        // The third value is the cursor, which stands under the second digit of 7200. The last is
        // the mode.
        tolvane::TransponderPageRecord = {1, 7200, 2, 350, 4};
        tolvane::renderTransponderPage();
    });
    // Lamps NAV 1 (output 1) and the outer marker (output 12) in the latest frame.
    snapshot.lastFrame[42] = 0x02;
    // Lamps are bits counted from byte 42: output 12 is 8 + 4, so bit 4 of byte 43, which is 0x10.
    snapshot.lastFrame[43] = 0x10;

    const std::vector<std::string> lines = screen();
    const std::size_t top = titleLine(lines, "F1 COM/NAV 1");
    EXPECT_EQ("[F1 COM/NAV 1]", boxText(lines, top, 0)) << "the chosen panel";
    EXPECT_EQ("COM 118.97 121.50", boxText(lines, top + 1, 0));
    EXPECT_EQ("NAV 110.30 108.00", boxText(lines, top + 2, 0));
    EXPECT_EQ("", boxText(lines, top + 3, 0));

    // The chosen panel's title stands in brackets. Any other has a blank in place of the opening
    // one, and substr(1) takes it off.
    EXPECT_EQ("F2 COM/NAV 2", boxText(lines, top, 1).substr(1));
    EXPECT_EQ("COM 135.97 118.00 RCL 12", boxText(lines, top + 1, 1));
    EXPECT_EQ("NAV 113.10 CRS 275 TO", boxText(lines, top + 2, 1));
    // Fifteen places with seven on either side of the needle, so a deviation of 0 puts it in the
    // eighth.
    EXPECT_EQ("CDI .......I.......", boxText(lines, top + 3, 1)) << "the needle in the middle";

    EXPECT_EQ("DIS 12.3", boxText(lines, top + 1, 2));
    EXPECT_EQ("KT  120  MIN 06", boxText(lines, top + 2, 2));
    EXPECT_EQ("SOURCE 1", boxText(lines, top + 3, 2));

    EXPECT_EQ("ADF   327", boxText(lines, top + 1, 3));
    EXPECT_EQ("ET   12:34", boxText(lines, top + 2, 3));
    EXPECT_EQ("RECEIVE", boxText(lines, top + 3, 3));

    // The eight boxes stand in two rows of four. The second row is looked up by its own title, so
    // these checks do not depend on the height of the first.
    const std::size_t second = titleLine(lines, "F5 Autopilot");
    EXPECT_EQ("hdg nav alt", boxText(lines, second + 1, 0));
    EXPECT_EQ("ALT 05000", boxText(lines, second + 2, 0));
    EXPECT_EQ("AP", boxText(lines, second + 3, 0));

    EXPECT_EQ("SQWK 7200   FL  350", boxText(lines, second + 1, 1));
    // "SQWK " takes five characters, so the second digit, and the cursor below it, has six
    // characters before it.
    EXPECT_EQ("      ^", boxText(lines, second + 2, 1)) << "the cursor under the second digit";
    EXPECT_EQ("MODE 4", boxText(lines, second + 3, 1));

    // Brackets mark a lit lamp. NAV1 comes from byte 42 and OM from byte 43, both set by hand
    // above.
    EXPECT_EQ(" COM1 [NAV1] MKR   ADF   DME", boxText(lines, second + 1, 2));
    EXPECT_EQ("[OM]   MM    IM", boxText(lines, second + 3, 2));
}

// Two kinds of empty box must stay apart: group 0 has received nothing, while group 3 has a frame
// in which no segment is lit.
TEST_F(ViewScreen, GroupsWithoutAFrameOrDarkSayWhy) {
    frame(3, [] {
        tolvane::AdfPageRecord = {};  // disabled: every segment off
        tolvane::renderAdfPage();
    });
    const std::vector<std::string> lines = screen();
    const std::size_t top = titleLine(lines, "F1 COM/NAV 1");
    EXPECT_EQ("(no frame yet)", boxText(lines, top + 1, 0));
    EXPECT_EQ("(glass dark)", boxText(lines, top + 1, 3));
}

TEST_F(ViewScreen, FitsTheTerminalAndTheColouredScreenSaysTheSame) {
    // Longer than a screen line, so the width check below fails unless the renderer cuts the text.
    status.lastAction = std::string(300, 'x');
    status.selected = Panel::Audio;
    frame(5, [] {
        // The lamp test overrides the code: all four digits show 8 although the record holds 1200.
        tolvane::TransponderPageRecord = {1, 1200, 0, 0, 2};  // lamp test: nearly every segment
        tolvane::renderTransponderPage();
    });
    const std::vector<std::string> plain = screen(false);
    const std::vector<std::string> ansi = screen(true);
    EXPECT_LE(plain.size(), static_cast<std::size_t>(screenRows));
    // The loop uses one index for both screens, so a different length has to stop the test.
    ASSERT_EQ(plain.size(), ansi.size());
    // Matches colour and attribute sequences, which end in m. Any other control sequence would
    // survive the stripping and fail the comparison.
    const std::regex escape("\x1b\\[[0-9;]*m");
    for (std::size_t i = 0; i < plain.size(); ++i) {
        EXPECT_LE(plain[i].size(), static_cast<std::size_t>(screenColumns)) << "line " << i;
        // Coloured lines may end in padding that the plain lines lack, so trailing blanks are
        // dropped before comparing.
        std::string stripped = std::regex_replace(ansi[i], escape, "");
        while (!stripped.empty() && stripped.back() == ' ') stripped.pop_back();
        EXPECT_EQ(plain[i], stripped) << "line " << i;
        EXPECT_EQ(std::string::npos, plain[i].find('\x1b'));
    }
    const std::size_t second = titleLine(plain, "F5 Autopilot");
    // Position 0 means the line begins with this text; what follows it is left open.
    EXPECT_EQ(0u, boxText(plain, second + 1, 1).find("SQWK 8888"));
    EXPECT_EQ("LAMP TEST", boxText(plain, second + 3, 1));
    EXPECT_EQ("[F7 Audio]", boxText(plain, second, 2));
}

TEST_F(ViewScreen, TheKeyMapShowsEveryPanelWithItsSwitches) {
    for (int b = 0; b < 14; ++b) snapshot.input[b] = 0xFF;
    setInputBit(snapshot.input, 64, false);  // DME +50 kHz switch closed
    setInputBit(snapshot.input, 22, false);  // COM 1 swap held
    // After the offset of 10 this is 685, between the limits 615 and 755, so position 2.
    setAnalogRaw(snapshot.input, 8, 695);    // transponder in the lamp-test position
    const std::vector<std::string> lines = screen();
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    // Takes the texts from the binding table itself, so a key added there has to appear on the
    // screen as well.
    for (const KeyBinding& k : keyBindings())
        EXPECT_NE(std::string::npos, all.find(k.line)) << panelTitle(k.panel) << ": " << k.line;
    for (int p = 0; p < panelCount; ++p)
        EXPECT_NE(std::string::npos, all.find(keyName(keyF1 + p) + " " + panelTitle(static_cast<Panel>(p))));
    // The " +" before each state stands for one or more blanks, so the check does not depend on
    // the column width.
    EXPECT_TRUE(std::regex_search(all, std::regex("5    \\+50 kHz switch +closed")));
    EXPECT_TRUE(std::regex_search(all, std::regex("s S  COM swap tap/hold +held")));
    EXPECT_TRUE(std::regex_search(all, std::regex("- \\+  mode switch +2 lamp test")));
    // Inputs 67 and 68 are both open from the fill above, and with neither closed the selector
    // stands at the frequency.
    EXPECT_TRUE(std::regex_search(all, std::regex("- \\+  selector +frequency")));
    EXPECT_NE(std::string::npos, all.find("0-7  digit keys"));
    EXPECT_NE(std::string::npos, all.find("q quits"));
}

// ---------------------------------------------------------------------------------------------

class ViewLog : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's name is part of the path, so two tests do not share a file even if rand()
        // gives them the same number. A file left from an earlier run is removed, since old text
        // would be taken for new.
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        path = std::filesystem::temp_directory_path() /
               ("tolvane-view-" + std::to_string(std::rand()) + "-" + test->name() + ".log");
        std::filesystem::remove(path);
    }
    void TearDown() override { std::filesystem::remove(path); }
    void append(const std::string& text) {
        // The stream is closed at the end of the statement, so the text is in the file before the
        // next poll(). Binary mode keeps the line ends exactly as written.
        std::ofstream(path, std::ios::app | std::ios::binary) << text;
    }
    std::filesystem::path path;
};

TEST_F(ViewLog, FollowsTheLastTextOfEachControlAsTheFileGrows) {
    ProgramLog log(path.string());
    // A missing file is not an error: the view may start before the program does.
    log.poll();  // no file yet
    EXPECT_FALSE(log.seen("ContLbl"));
    append("Caption: Tolvane\nContLbl: Zirav Evovu Zaravovivu: Not connected\nFSLbl: Flight Sim");
    log.poll();
    // Only the first colon separates name from text, so the colon inside the text survives.
    EXPECT_EQ("Zirav Evovu Zaravovivu: Not connected", log.text("ContLbl"));
    EXPECT_FALSE(log.seen("FSLbl")) << "half a line waits for its end";
    // Completes the half line to "Flight Simulator: Connected". The carriage return before the
    // newline must not end up in the text.
    append("ulator: Connected\r\nAdfCB: [ ] Enable ADF\nLabel1: BoardFreq. : 41Hz\n");
    append("ContLbl: Zirav Evovu Zaravovivu: Connected\nMainStatusBar: Status: OK\n");
    log.poll();
    EXPECT_EQ("Flight Simulator: Connected", log.text("FSLbl"));
    EXPECT_EQ("Zirav Evovu Zaravovivu: Connected", log.text("ContLbl"));
    EXPECT_EQ("[ ] Enable ADF", log.text("AdfCB"));
    EXPECT_FALSE(log.seen("Label1")) << "only the texts the view shows";

    // The program started again with a fresh file.
    std::filesystem::remove(path);
    // The new file is shorter than what has already been read. Reading on from the old position
    // would find nothing, so poll() has to begin again at the start.
    append("MainStatusBar: Status: Read Error\n");
    log.poll();
    EXPECT_EQ("Status: Read Error", log.text("MainStatusBar"));
}

TEST_F(ViewLog, ALongLogIsReadInPiecesAndARunawayLineIsDropped) {
    append("AdfCB: [x] Enable ADF\n");
    std::string filler;
    // More than 6 MiB, which is beyond what one poll() takes in, so a huge log cannot hold up the
    // screen for long.
    for (int i = 0; filler.size() < (6u << 20); ++i) filler += "Label1: BoardFreq. : " + std::to_string(i) + "Hz\n";
    append(filler);
    append(std::string(10000, 'x'));  // no end of line yet
    // The newline ends the overlong line. The text behind it must be read as a line of its own,
    // which shows that dropping stops at the right place.
    append("\nContLbl: Zirav Evovu Zaravovivu: Connected\n");
    ProgramLog log(path.string());
    log.poll();
    EXPECT_EQ("[x] Enable ADF", log.text("AdfCB"));
    EXPECT_FALSE(log.seen("ContLbl")) << "the rest waits for the next redraw";
    // Two further polls have to be enough for the rest of the file.
    log.poll();
    log.poll();
    EXPECT_EQ("Zirav Evovu Zaravovivu: Connected", log.text("ContLbl"));
}

TEST_F(ViewLog, TheScreenShowsTheConnectionTextsAndCheckBoxes) {
    append("ContLbl: Zirav Evovu Zaravovivu: Connected\nFSLbl: Flight Simulator: Connected\n"
           "AdfCB: [ ] Enable ADF\nCom1CB: [x] Enable COM/NAV 1\n");
    ProgramLog log(path.string());
    log.poll();
    ViewSnapshot snapshot;
    ViewStatus status;
    // The status holds just a pointer, so the log has to outlive the rendering.
    status.log = &log;
    const std::vector<std::string> lines = renderScreen(snapshot, status, false);
    EXPECT_EQ("ContLbl: Zirav Evovu Zaravovivu: Connected", lines.at(1));
    EXPECT_EQ("FSLbl: Flight Simulator: Connected", lines.at(2));
    // A control the log has not mentioned shows a dash, and an unmentioned check box a question
    // mark, so neither passes for a real state.
    EXPECT_EQ("MainStatusBar: -", lines.at(3));
    EXPECT_NE(std::string::npos, lines.at(4).find("Com1CB [x]"));
    EXPECT_NE(std::string::npos, lines.at(4).find("AdfCB [ ]"));
    EXPECT_NE(std::string::npos, lines.at(4).find("DmeCB [?]"));
}

// ---------------------------------------------------------------------------------------------

TEST(ViewSessionKeys, PanelKeysChooseAndOtherKeysActOnTheChosenPanel) {
    auto block = std::make_unique<VirtualBlock>();
    initialiseBlock(*block);
    ViewSession session(*block, "test-block");
    const ViewClock::time_point now{std::chrono::seconds(5)};
    EXPECT_EQ(Panel::ComNav1, session.selected());
    // The first panel is chosen at the start, so stepping back wraps to the last. Two steps
    // forward then go through the first panel to the second.
    EXPECT_TRUE(session.handleKey(keyBackTab, now));
    EXPECT_EQ(Panel::Gauges, session.selected());
    EXPECT_TRUE(session.handleKey(keyTab, now));
    EXPECT_TRUE(session.handleKey(keyTab, now));
    EXPECT_EQ(Panel::ComNav2, session.selected());

    EXPECT_TRUE(session.handleKey('.', now));
    EXPECT_EQ(255, block->input[14 + 6]) << "COM/NAV 2's COM inner ring";
    // The same key acts on counter 2 when the first panel is chosen; it must stay untouched here.
    EXPECT_EQ(0, block->input[14 + 2]);
    EXPECT_NE(std::string::npos, session.lastAction().find("COM/NAV 2 COM inner ring")) << session.lastAction();

    EXPECT_TRUE(session.handleKey(keyF1 + 5, now));
    EXPECT_EQ(Panel::Transponder, session.selected());
    EXPECT_TRUE(session.handleKey('9', now));
    // The transponder has only the digits 0 to 7. A key without a binding is reported and the
    // session goes on, as the true result shows.
    EXPECT_EQ("9 does nothing on Transponder", session.lastAction());
    EXPECT_TRUE(session.handleKey('7', now));
    EXPECT_FALSE(inputBit(block->input, 88));
    // No frame has arrived, so the tap on input 88 (81 + 7) is still down and only finish() can
    // release it.
    session.finish();
    EXPECT_TRUE(inputBit(block->input, 88)) << "nothing stays pressed after the view";
    // False is the signal to leave the view.
    EXPECT_FALSE(session.handleKey('q', now));
}

TEST(ViewCommandLine, OptionsAndTheCheck) {
    struct Case {
        std::vector<std::string> args;
        bool ok;
        bool check;
        std::string log;
    };
    // A path is required after --log, and an empty one is refused like a missing one. The order of
    // the options does not matter.
    const Case cases[] = {
        {{}, true, false, ""},
        {{"--check"}, true, true, ""},
        {{"--log", "/tmp/x.log"}, true, false, "/tmp/x.log"},
        {{"--log", "a", "--check"}, true, true, "a"},
        {{"--log"}, false, false, ""},
        {{"--log", ""}, false, false, ""},
        {{"--colour"}, false, false, ""},
    };
    for (const Case& c : cases) {
        // Fresh options for each case, so a value set by one does not carry over into the next.
        ViewOptions o;
        std::string error;
        ASSERT_EQ(c.ok, parseViewOptions(c.args, o, error)) << testing::PrintToString(c.args) << error;
        if (c.ok) {
            EXPECT_EQ(c.check, o.check);
            EXPECT_EQ(c.log, o.logPath);
        }
    }

    std::ostringstream out, err;
    // panelMain() expects the command word first, whereas parseViewOptions() gets only what
    // follows it.
    EXPECT_EQ(exitBadArguments, panelMain({"view", "--colour"}, out, err));
    EXPECT_NE(std::string::npos, err.str().find("unknown option \"--colour\"")) << err.str();

    // The check answers for where the test runs: under ctest standard input is no terminal.
    const std::string name = "tolvane-view-check-" + std::to_string(std::rand());
    // The random name keeps the check away from a block in use, and removing it first clears any
    // remains of an earlier run.
    removeSharedBlock(name);
#ifdef _WIN32
    _putenv_s(blockNameVariable, name.c_str());
#else
    setenv(blockNameVariable, name.c_str(), 1);
#endif
    std::string why;
    // The test asks the same question as the check, so it expects exit code 0 with a terminal and
    // 1 without, where the reason must also reach the error output.
    const bool here = terminalAvailable(why);
    out.str("");
    // Empties the text of the previous call, which would otherwise be searched along with the new
    // one.
    err.str("");
    EXPECT_EQ(here ? 0 : 1, panelMain({"view", "--check"}, out, err));
    if (!here) {
        EXPECT_NE(std::string::npos, err.str().find(why)) << err.str();
    }
    removeSharedBlock(name);
}

}  // namespace
