// tolvane-panel's commands against a block of the test's own, with a thread that plays the
// program writing frames.
#include <atomic>
#include <cstring>
#include <regex>
#include <sstream>
#include <thread>

#include "panel_commands.h"
#include "virtual_fixture.h"

using namespace tolvane::vhid;
using namespace tolvane::panel;

namespace {

// One command line and what parsing it must give. For a refused row the verb and numbers are never
// compared, so the values there are fillers; for an accepted row errorPart is ignored.
struct ParseCase {
    std::vector<std::string> args;
    bool ok;
    Verb verb;
    int first, second;
    const char* errorPart;  // for a refused line: part of the message
};

TEST(PanelArguments, CommandLinesAreCheckedAgainstTheirRanges) {
    // Accepted rows sit on the edges of the ranges, such as buttons 0 and 111, ring 23 and -127
    // steps, and refused rows go one past them: 112, 24, 128. 0x14 must arrive as 20, so hex is
    // read as well as decimal, and the twenty-digit number must be refused as out of range rather
    // than wrap into it.
    const ParseCase cases[] = {
        {{"attach"}, true, Verb::Attach, 0, 0, ""},
        {{"detach"}, true, Verb::Detach, 0, 0, ""},
        {{"press", "0"}, true, Verb::Press, 0, 0, ""},
        {{"release", "111"}, true, Verb::Release, 111, 0, ""},
        {{"tap", "0x14"}, true, Verb::Tap, 20, 0, ""},
        {{"hold", "5", "1500"}, true, Verb::Hold, 5, 1500, ""},
        {{"turn", "23", "-127"}, true, Verb::Turn, 23, -127, ""},
        {{"turn", "2", "+3"}, true, Verb::Turn, 2, 3, ""},
        {{"analog", "9", "1023"}, true, Verb::Analog, 9, 1023, ""},
        {{"wait", "0"}, true, Verb::Wait, 0, 0, ""},
        {{"frames"}, true, Verb::Frames, 0, 0, ""},
        {{"input"}, true, Verb::Input, 0, 0, ""},
        {{"view"}, true, Verb::View, 0, 0, ""},
        {{"identity", "0x04d8", "7"}, true, Verb::Identity, 0x04D8, 7, ""},

        {{}, false, Verb::Input, 0, 0, "no command"},
        {{"push", "3"}, false, Verb::Input, 0, 0, "unknown command \"push\""},
        {{"press"}, false, Verb::Input, 0, 0, "takes 1 argument, got 0"},
        {{"press", "1", "2"}, false, Verb::Input, 0, 0, "takes 1 argument, got 2"},
        {{"input", "x"}, false, Verb::Input, 0, 0, "takes 0 arguments"},
        {{"press", "112"}, false, Verb::Input, 0, 0, "0..111"},
        {{"press", "-1"}, false, Verb::Input, 0, 0, "0..111"},
        {{"press", "2x"}, false, Verb::Input, 0, 0, "not \"2x\""},
        {{"press", ""}, false, Verb::Input, 0, 0, "0..111"},
        {{"press", "99999999999999999999"}, false, Verb::Input, 0, 0, "0..111"},
        {{"turn", "24", "1"}, false, Verb::Input, 0, 0, "0..23"},
        {{"turn", "3", "128"}, false, Verb::Input, 0, 0, "-127..127"},
        {{"turn", "3", "-"}, false, Verb::Input, 0, 0, "-127..127"},
        {{"analog", "10", "0"}, false, Verb::Input, 0, 0, "0..9"},
        {{"analog", "0", "1024"}, false, Verb::Input, 0, 0, "0..1023"},
        {{"hold", "1", "-5"}, false, Verb::Input, 0, 0, "MS"},
        {{"wait", "0x-1"}, false, Verb::Input, 0, 0, "frame count"},
        {{"identity", "0x10000", "8"}, false, Verb::Input, 0, 0, "vendor ID"},
    };
    for (const ParseCase& c : cases) {
        std::string line;
        for (const auto& a : c.args) line += a + " ";
        // A fresh Command for each row, so numbers left by an earlier row cannot satisfy this one.
        // Verbs without arguments must leave both numbers at 0.
        Command command;
        std::string error;
        const bool ok = parseCommand(c.args, command, error);
        // An assertion that ends the test, because the checks below choose their branch from ok
        // and would compare the wrong things after a mismatch.
        ASSERT_EQ(c.ok, ok) << line << error;
        if (ok) {
            EXPECT_EQ(c.verb, command.verb) << line;
            EXPECT_EQ(c.first, command.first) << line;
            EXPECT_EQ(c.second, command.second) << line;
        } else {
            EXPECT_NE(std::string::npos, error.find(c.errorPart)) << line << "-> " << error;
        }
    }
}

TEST(PanelArguments, BadLinesExitWithTwoAndTheUsage) {
    std::ostringstream out, err;
    EXPECT_EQ(exitBadArguments, panelMain({"tap"}, out, err));
    // A refused line writes its message and the usage to err only, so a script reading the normal
    // output gets nothing from it.
    EXPECT_TRUE(out.str().empty());
    EXPECT_NE(std::string::npos, err.str().find("tolvane-panel: tap: takes 1 argument")) << err.str();
    EXPECT_NE(std::string::npos, err.str().find("usage: tolvane-panel")) << err.str();
}

// Plays the program: one frame every few milliseconds, cycling through the display groups,
// and notes whether it ever saw input bit `watched` pressed.
class FakeProgram {
public:
    // Starts the thread in the body, when all members are already initialised; run() reads stop
    // and watched at once. With the default watched of -1 the input is not looked at.
    explicit FakeProgram(VirtualBlock& b, int watched = -1) : block(b), watched(watched) {
        thread = std::thread([this] { run(); });
    }
    // The flag must be set before the join, or the loop would never end. The wait is about one 2
    // ms sleep, and once the destructor returns nobody else writes to the block.
    ~FakeProgram() {
        stop = true;
        thread.join();
    }
    // Atomic because the thread sets it while the test reads it with the program still running. It
    // is never cleared, so one sighting is enough.
    std::atomic<bool> sawPressed{false};
    std::atomic<int> group{0};

private:
    void run() {
        std::uint8_t report[outputReportLength] = {};
        report[0] = 0x55;
        for (int n = 0; !stop; ++n) {
            // Byte 0 flips between 0xAA and 0x55, starting with 0xAA, because a report that
            // repeats the old byte 0 does not count as a new frame.
            report[0] = static_cast<std::uint8_t>(~report[0]);
            report[1] = static_cast<std::uint8_t>(n % displayGroups);
            // A running number, so that a printed frame can be told from one recorded before this
            // program started.
            report[2] = static_cast<std::uint8_t>(n);
            recordOutputReport(block, report);
            if (watched >= 0) {
                // The commands change the input from the test's thread, so the bit is read under
                // the block's lock. The lock ends with this scope, before the sleep, and so does
                // not hold up the command.
                BlockLock hold(block);
                // Input bits are active low: a clear bit means pressed.
                if (!inputBit(block.input, watched)) sawPressed = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    // Not owned; the block has to outlive this object, since the thread uses it until the join.
    VirtualBlock& block;
    int watched;
    std::atomic<bool> stop{false};
    std::thread thread;
};

class PanelCommands : public vhidtest::BlockFixture {
protected:
    // Parses and runs one line as the tool would, but against the fixture's block. Both streams
    // are emptied first, so checks after a call see the output of that call alone. A line that
    // does not parse fails the test and gives -1, which none of the expected results match.
    int run(std::vector<std::string> args) {
        out.str("");
        err.str("");
        Command command;
        std::string error;
        if (!parseCommand(args, command, error)) {
            ADD_FAILURE() << error;
            return -1;
        }
        return runCommand(command, *block, out, err, options);
    }

    std::ostringstream out, err;
    // Generous, so a slow machine does not fail the tests that expect success. Tests that expect a
    // command to give up shorten it first.
    PanelOptions options{std::chrono::milliseconds(3000)};
};

}  // namespace

TEST_F(PanelCommands, PressReleaseTurnAndAnalogChangeTheInputReport) {
    EXPECT_EQ(0, run({"press", "20"}));
    // Button 20 is bit 4 of byte 2 (20 = 2 x 8 + 4), and pressing clears it: 0xFF becomes 0xEF.
    // Button 111 is likewise bit 7 of byte 13.
    EXPECT_EQ(0xEF, block->input[2]);
    EXPECT_EQ(0, run({"press", "111"}));
    EXPECT_EQ(0x7F, block->input[13]);
    EXPECT_EQ(0, run({"release", "20"}));
    EXPECT_EQ(0xFF, block->input[2]);
    EXPECT_EQ(0, run({"analog", "5", "800"}));
    // 800 is 0x320. The low byte 0x20 goes to byte 45, and the upper two bits, 3, go to bits 2 and
    // 3 of byte 43, which gives 0x0C.
    EXPECT_EQ(0x0C, block->input[43]);
    EXPECT_EQ(0x20, block->input[45]);
    {
        FakeProgram program(*block);
        EXPECT_EQ(0, run({"turn", "3", "-2"}));
        EXPECT_EQ(0, run({"turn", "3", "5"}));
    }
    // Turns add up in the ring's own counter byte: -2 and then +5 leave 3. The program's thread
    // has been joined by now, so the read needs no lock.
    EXPECT_EQ(3, block->input[14 + 3]);
}

TEST_F(PanelCommands, InputPrintsTheReportAsHex) {
    block->input[51] = 0xA5;
    block->input[0] = 0x0F;
    EXPECT_EQ(0, run({"input"}));
    const std::string text = out.str();
    // 52 bytes at two digits each make 104, followed by one line end. Byte 0 comes first, so byte
    // 51 starts at digit 102.
    EXPECT_TRUE(std::regex_match(text, std::regex("[0-9a-f]{104}\n"))) << text;
    EXPECT_EQ("0fff", text.substr(0, 4));
    EXPECT_EQ("a5", text.substr(102, 2));
}

TEST_F(PanelCommands, AttachAndDetachAreArrivalsForTheLibrary) {
    // Arrivals are compared with this starting count, so it does not matter how many the fixture
    // has already caused. Detaching adds none: detach and attach together raise it by one.
    const std::uint32_t before = block->arrivals.load();
    EXPECT_EQ(0, run({"attach"}));  // already there: no second arrival
    EXPECT_EQ(before, block->arrivals.load());
    EXPECT_EQ(0, run({"detach"}));
    EXPECT_EQ(0u, block->attached.load());
    EXPECT_EQ(0, run({"attach"}));
    EXPECT_EQ(1u, block->attached.load());
    EXPECT_EQ(before + 1, block->arrivals.load());
    EXPECT_EQ(0, run({"identity", "0x1234", "7"}));
    EXPECT_EQ(0x1234u, block->vendorId.load());
    EXPECT_EQ(7u, block->productId.load());
    EXPECT_EQ(before + 2, block->arrivals.load());  // re-plugged, so the program sees the new IDs
}

TEST_F(PanelCommands, WaitCountsNewFramesAndGivesUp) {
    options.frameTimeout = std::chrono::milliseconds(100);
    // Waiting for no frames succeeds at once, even with nobody writing.
    EXPECT_EQ(0, run({"wait", "0"}));
    EXPECT_EQ(1, run({"wait", "1"}));
    EXPECT_NE(std::string::npos, err.str().find("0 of 1 frames")) << err.str();

    // Re-sent reports with the old frame byte are not frames.
    std::uint8_t report[outputReportLength] = {0x55};
    // Recorded once before the command starts, so that 0x55 is already the old byte 0 and none of
    // the thread's repeats can count as new.
    recordOutputReport(*block, report);
    std::thread resend([&] {
        for (int i = 0; i < 20; ++i) {
            recordOutputReport(*block, report);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    EXPECT_EQ(1, run({"wait", "1"}));
    // Joined before FakeProgram starts, so the two writers never mix their byte 0 values.
    resend.join();

    options.frameTimeout = std::chrono::milliseconds(3000);
    FakeProgram program(*block);
    const std::uint32_t start = block->frames.load();
    EXPECT_EQ(0, run({"wait", "10"}));
    // At least 10 and not exactly 10, because the program goes on writing after the command
    // returns. The unsigned difference stays right even if the counter wraps.
    EXPECT_GE(block->frames.load() - start, 10u);
}

TEST_F(PanelCommands, TapIsSeenPressedThenEndsReleased) {
    FakeProgram program(*block, 33);
    EXPECT_EQ(0, run({"tap", "33"}));
    // The program looks at the input only after each frame it writes, so the tap has to stay down
    // long enough for one such look.
    EXPECT_TRUE(program.sawPressed);
    EXPECT_TRUE(inputBit(block->input, 33));
}

TEST_F(PanelCommands, HoldKeepsTheButtonDownForItsTime) {
    FakeProgram program(*block, 7);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(0, run({"hold", "7", "120"}));
    // Only the lower bound is checked; a busy machine may make the hold longer.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(120));
    EXPECT_TRUE(program.sawPressed);
    EXPECT_TRUE(inputBit(block->input, 7));
}

TEST_F(PanelCommands, TapWithoutAProgramReleasesBeforeGivingUp) {
    options.frameTimeout = std::chrono::milliseconds(60);
    EXPECT_EQ(1, run({"tap", "12"}));
    // No frame ever comes, so the command fails after 60 ms, yet the button must not stay pressed
    // in the block for whoever attaches next.
    EXPECT_TRUE(inputBit(block->input, 12));
}

TEST_F(PanelCommands, FramesPrintsEveryGroupFromFramesAfterTheCall) {
    // A stale group 0 frame from before the call must not be printed.
    std::uint8_t stale[outputReportLength] = {0x55, 0, 0xEE};
    // FakeProgram's first frame has 0xAA in byte 0, so it counts as new after this 0x55. Its byte
    // 2 starts from 0 and would reach 0xEE only after 238 more frames.
    recordOutputReport(*block, stale);
    {
        FakeProgram program(*block);
        EXPECT_EQ(0, run({"frames"}));
    }
    std::istringstream lines(out.str());
    std::string line;
    int g = 0;
    std::smatch m;
    for (; g < displayGroups && std::getline(lines, line); ++g) {
        // 50 report bytes make 100 digits. The lines must come in group order, whatever group the
        // program was at when the command began.
        ASSERT_TRUE(std::regex_match(line, m, std::regex("group ([0-9]): ([0-9a-f]{100})"))) << line;
        EXPECT_EQ(g, std::stoi(m[1].str()));
        EXPECT_EQ(g, std::stoi(m[2].str().substr(2, 2), nullptr, 16)) << "byte 1 names the group";
        EXPECT_NE("ee", m[2].str().substr(4, 2)) << "stale frame";
    }
    // Catches output that ended early, which merely stops the loop above.
    EXPECT_EQ(displayGroups, g);
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_TRUE(std::regex_match(line, std::regex("report: [0-9a-f]{100}"))) << line;
    EXPECT_FALSE(std::getline(lines, line)) << line;
}

TEST_F(PanelCommands, FramesNamesTheMissingGroupsWhenItGivesUp) {
    options.frameTimeout = std::chrono::milliseconds(80);
    std::uint8_t report[outputReportLength] = {};
    std::thread writer([&] {
        for (int n = 0; n < 20; ++n) {
            report[0] = static_cast<std::uint8_t>(n & 1 ? 0x55 : 0xAA);
            // The writer runs for about 40 ms of the 80 ms limit. Byte 0 alternates, so each
            // report is a true frame and only the groups are lacking.
            report[1] = static_cast<std::uint8_t>(n % 2);  // only groups 0 and 1
            recordOutputReport(*block, report);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    EXPECT_EQ(1, run({"frames"}));
    writer.join();
    // The two groups that did arrive are not printed: the output is complete or empty.
    EXPECT_TRUE(out.str().empty());
    EXPECT_NE(std::string::npos, err.str().find("group 2 3 4 5")) << err.str();
}

TEST_F(PanelCommands, ViewSaysItIsNotThereYet) {
    // The line itself is valid, as the table of parsed lines shows, so it ends with 1 and not with
    // the code for bad arguments.
    EXPECT_EQ(1, run({"view"}));
    EXPECT_NE(std::string::npos, err.str().find("view is not available")) << err.str();
}
