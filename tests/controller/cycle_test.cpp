/*
 * Drives the board's main loop one pass at a time on a manual clock, with an in-memory HID library
 * as the controller, and judges it by the frames written and the texts shown. DeviceDM, BoardDM,
 * the report buffers and the fake's state are globals, so each Cycle test starts by resetting
 * them. Most Cycle tests go through connectAndSettle() to reach normal operation and then disturb
 * it by silence, unplugging or a changed report. The later suites check the sleep between passes
 * and the mark that keeps a second instance off the controller.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "controller/Uboard.h"
#include "controller/Udevice.h"
#include "controller/Uiothread.h"
#include "controller/reports.h"
#include "fake_hid.h"
#include "platform/single_instance.h"
#include "platform/testing/manual_clock.h"
#include "platform/testing/recording_frontend.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace tolvane;
using platform::Control;

namespace {
const char* const NotConnected = "Zirav Evovu Zaravovivu: Not connected";
const char* const Connected = "Zirav Evovu Zaravovivu: Connected";
}  // namespace

class Cycle : public ::testing::Test {
protected:
    void SetUp() override {
        fakehid::reset();
        DeviceDM.reset();
        DeviceDM.bindLibrary(fakehid::library());
        BoardDM.reset();
        resetReports();
        // A read takes any difference from this count as a new report, so a value left by an
        // earlier test would make the first read succeed without an answer.
        lastSeenReports = 0;
    }
    void TearDown() override { DeviceDM.reset(); }

    // One pass of the thread loop at the default period, on the manual clock.
    void pass() {
        // The tick is taken before the pass, so time spent waiting inside MainLoop() shortens the
        // sleep. A pass that uses no clock time sleeps 24 ms, and one that waits past the period
        // does not sleep at all.
        const platform::Tick t0 = clock.now();
        BoardDM.MainLoop();
        clock.sleep(static_cast<std::uint32_t>(TIOThread::sleepAfterPass(25, platform::tickDiff(clock.now(), t0))));
    }
    void passes(int n) {
        for (int i = 0; i < n; ++i) pass();
    }
    // Counts every Write, so a normal pass adds two frames: the request sent by the read and the
    // new output frame.
    std::size_t framesWritten() const { return fakehid::state.written.size(); }
    std::vector<std::string> statusSince(std::size_t from) const {
        auto all = ui.historyOf(Control::MainStatusBar);
        // The start is clamped to the length of the history, so an index past the end gives an
        // empty list instead of an invalid range.
        return std::vector<std::string>(all.begin() + static_cast<long>(std::min(from, all.size())), all.end());
    }
    // The controller stops answering. Its answer to the last written frame is already in, so
    // the next read still succeeds; the reads after it time out.
    void controllerFallsSilent() {
        fakehid::state.answerWrites = false;
        // This pass uses up the last answer while its own frame stays unanswered, so the next pass
        // is the first one with a read error. The pass counts in the tests below start from there.
        pass();
    }
    // Plug the controller in and get past the first re-initialisation and its settling wait.
    void connectAndSettle() {
        fakehid::plug(3, controllerVendorId, 8);
        pass();
        // The wait must be exceeded, not just reached, hence one millisecond more than 10000. The
        // pass after it writes the first two frames and sets the counter to 1.
        clock.advance(10001);
        pass();
    }

    platform::ManualClock clock{5000};
    platform::RecordingFrontEnd ui;
};

TEST_F(Cycle, WithoutControllerOnlyTheRateAndConnectionTexts) {
    pass();
    EXPECT_EQ(NotConnected, ui.texts[Control::ContLbl]);
    EXPECT_EQ("", ui.texts[Control::MainStatusBar]);
    // The first pass closes a rate window at once.
    EXPECT_EQ("BoardFreq. : 0Hz / (0Hz) -0", ui.texts[Control::Label1]);
    EXPECT_EQ(0u, framesWritten());
}

TEST_F(Cycle, FirstPassAfterStartIsCountedFromItsOwnTick) {
    // A tick count past 2^31 must not hold the rate text back.
    clock.set(0x90000000u);
    pass();
    EXPECT_EQ(1u, ui.historyOf(Control::Label1).size());
}

TEST_F(Cycle, FirstConnectedPassDownloadsThenSettlesTenSeconds) {
    fakehid::plug(3, controllerVendorId, 8);
    const platform::Tick start = clock.now();
    pass();
    EXPECT_EQ(Connected, ui.texts[Control::ContLbl]);
    EXPECT_EQ((std::vector<std::string>{"Status: Ok", "Action: download in progress", "Action: download completed"}),
              statusSince(0));
    EXPECT_EQ(0u, framesWritten());

    // Ten seconds without controller traffic.
    while (platform::tickDiff(clock.now(), start + 10000) <= 0) pass();
    // The passes during the wait neither read nor write, since a read would send a request frame
    // too.
    EXPECT_EQ(0u, framesWritten());
    EXPECT_EQ(3u, statusSince(0).size());

    pass();
    EXPECT_EQ("Status: OK", ui.texts[Control::MainStatusBar]);
    EXPECT_EQ(2u, framesWritten());  // the read's request and the new frame
    // The fake drops the first byte of the buffer, so index 48 here is byte 48 of OutputReport.
    // Frame 0 is the read's request, sent before the counter moved.
    EXPECT_EQ(1, fakehid::state.written[1][48]);  // the first write carries counter 1
}

TEST_F(Cycle, WriteCounterWrapsAndAdvancesEveryPass) {
    connectAndSettle();
    for (int i = 0; i < 300; ++i) pass();
    const auto& last = fakehid::state.written.back();
    // The counter stood at 1 after settling, so 300 more passes give 301, which is stored in a
    // byte as 45.
    EXPECT_EQ((1 + 300) % 256, last[48]);
    // The frame byte flips on the output frame but not on the request, so it flips once per two
    // frames. Two frames end on 0xAA and four on 0x55; the 602 frames here leave a remainder of 2
    // and end on 0xAA.
    EXPECT_EQ(framesWritten() % 4 == 0 ? 0x55 : 0xAA, fakehid::state.written.back()[0]);
}

TEST_F(Cycle, ReadErrorHoldsItsTextForAHundredPasses) {
    connectAndSettle();
    controllerFallsSilent();
    pass();
    EXPECT_EQ("Status: Read Error", ui.texts[Control::MainStatusBar]);
    fakehid::state.answerWrites = true;
    // The length of the history is compared, not the text, so a text that was replaced and then
    // put back would also be noticed.
    const std::size_t before = ui.historyOf(Control::MainStatusBar).size();
    // The pass with the error and these 99 make up the hundred; the next one may show OK again.
    passes(99);
    EXPECT_EQ(before, ui.historyOf(Control::MainStatusBar).size());
    pass();
    EXPECT_EQ("Status: OK", ui.texts[Control::MainStatusBar]);
}

TEST_F(Cycle, MoreThan150TroubledPassesReinitialise) {
    connectAndSettle();
    const std::size_t before = ui.historyOf(Control::MainStatusBar).size();
    controllerFallsSilent();
    // The 151st error takes the count over the limit, but the re-initialisation happens at the
    // next pass. That pass does not try a read first, so the answers switched on below cannot
    // prevent it.
    passes(151);
    fakehid::state.answerWrites = true;
    const std::size_t frames = framesWritten();
    pass();
    const auto after = statusSince(before);
    EXPECT_NE(after.end(), std::find(after.begin(), after.end(), "Action: download completed"));
    // An unchanged frame count shows that the re-initialising pass sent neither a request nor an
    // output frame.
    EXPECT_EQ(frames, framesWritten());
    EXPECT_TRUE(BoardDM.settling);
}

TEST_F(Cycle, A150thTroubledPassFollowedByAGoodOneDoesNotReinitialise) {
    connectAndSettle();
    const std::size_t before = ui.historyOf(Control::MainStatusBar).size();
    controllerFallsSilent();
    // At exactly 150 the next pass still reads. Its request is answered, and the good read sets
    // errorPasses back to 0.
    passes(150);
    fakehid::state.answerWrites = true;
    pass();
    EXPECT_EQ(0, BoardDM.errorPasses);
    const auto after = statusSince(before);
    EXPECT_EQ(after.end(), std::find(after.begin(), after.end(), "Action: download in progress"));
    EXPECT_FALSE(BoardDM.settling);
}

TEST_F(Cycle, UnpluggedAndBackAfterNormalOperationIsNotReinitialised) {
    connectAndSettle();
    passes(3);
    fakehid::unplug(3);
    pass();
    EXPECT_EQ(NotConnected, ui.texts[Control::ContLbl]);
    // The device returns under another handle, so the pass can work only if the new handle was
    // bound.
    fakehid::plug(4, controllerVendorId, 8);
    const std::size_t frames = framesWritten();
    pass();
    EXPECT_EQ(Connected, ui.texts[Control::ContLbl]);
    // Two frames in the very first pass after the return mean that there was no download and no
    // settling wait.
    EXPECT_EQ(frames + 2, framesWritten());
}

TEST_F(Cycle, BoardCounterDeltaWrapsAround) {
    connectAndSettle();
    // The board counter is the report's last byte; a pass measures the report of the pass before.
    fakehid::state.report[52] = 250;
    pass();
    clock.advance(1000);
    pass();  // closes a window at 250
    fakehid::state.report[52] = 4;
    // Two passes are needed to bring the new value in: one reads the report, the next one measures
    // it.
    passes(2);
    clock.advance(1000);
    pass();
    const std::string rate = ui.texts[Control::Label1];
    // From 250 to 4 the byte counter moved by 4 - 250 + 256 = 10. The 4 after the dash is the
    // counter value itself, not a negative number.
    EXPECT_NE(std::string::npos, rate.find("(10Hz) -4")) << rate;
}

TEST(ThreadLoop, SleepFillsThePeriodWithoutCatchingUp) {
    // The result is the period less the elapsed time less 1, held between 0 and the period. So 25
    // and 3 give 21, 25 and 24 give 0, and -5 would give 29 but is cut to 25.
    EXPECT_EQ(0, TIOThread::sleepAfterPass(25, 40));
    EXPECT_EQ(21, TIOThread::sleepAfterPass(25, 3));
    EXPECT_EQ(24, TIOThread::sleepAfterPass(25, 0));
    EXPECT_EQ(0, TIOThread::sleepAfterPass(25, 24));
    EXPECT_EQ(25, TIOThread::sleepAfterPass(25, -5));  // a clock step back never sleeps past the period
}

class SingleInstance : public ::testing::Test {
protected:
    void SetUp() override {
#ifndef _WIN32
        setenv("XDG_RUNTIME_DIR", ::testing::TempDir().c_str(), 1);
#endif
        BoardDM.reset();
    }
    void TearDown() override {
        // The thread works on BoardDM, so it must have ended before the reset.
        IOThread.join();
        BoardDM.reset();
    }
    platform::RecordingFrontEnd ui;
};

TEST_F(SingleInstance, SecondInstanceIsRefusedAndCancelEndsBeforeAnyPass) {
    // Starts with the opposite of the expected value, so a call that leaves it untouched fails the
    // test.
    bool existed = true;
    platform::InstanceMark* first = platform::createInstanceMark(InstanceMarkName, existed);
    ASSERT_NE(nullptr, first);
    ASSERT_FALSE(existed);
    // The answers must be in place before DataModuleCreate(). Retry makes the second attempt,
    // which meets the same held mark and asks again; Cancel then gives up.
    ui.answers = {platform::DialogAnswer::Retry, platform::DialogAnswer::Cancel};
    BoardDM.DataModuleCreate();
    IOThread.join();
    ASSERT_EQ(2u, ui.dialogs.size());
    EXPECT_EQ(
        "Link with the zirav evovu zaravovivu is already in use. Please close other applications using the central "
        "control unit",
        ui.dialogs[0]);
    EXPECT_FALSE(IOThread.running);
    // The close request is posted, so it is counted only after the messages have been processed.
    ui.processMessages();
    EXPECT_EQ(1, ui.closeRequests);
    EXPECT_TRUE(ui.history.empty());  // no pass ran: no texts at all
    // The first mark is held until here because both attempts have to find it taken.
    platform::closeInstanceMark(first);
}

#ifndef _WIN32
TEST_F(SingleInstance, ACrashedHolderDoesNotLockTheControllerOut) {
    const pid_t child = fork();
    if (child == 0) {
        bool existed = false;
        platform::createInstanceMark(InstanceMarkName, existed);
        // SIGKILL cannot be caught, so neither destructors nor exit handlers get to release the
        // mark; the system alone has to free it.
        raise(SIGKILL);
        _exit(0);
    }
    int status = 0;
    // Waiting makes sure that the child is gone before the parent asks for the same mark.
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    bool existed = true;
    platform::InstanceMark* mark = platform::createInstanceMark(InstanceMarkName, existed);
    ASSERT_NE(nullptr, mark);
    EXPECT_FALSE(existed);
    platform::closeInstanceMark(mark);
}
#endif
