#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "mchid.h"
#include "platform/application.h"
#include "platform/clock.h"
#include "platform/event_loop.h"
#include "platform/library.h"
#include "platform/single_instance.h"
#include "platform/testing/manual_clock.h"
#include "platform/testing/recording_frontend.h"

using namespace platform;

// The later tick goes first. 0xFFFFFFFB lies 5 ticks before the wrap and 5 lies 5 after it, so the
// signed difference is 10; a plain comparison would call the later tick the smaller one.
TEST(Clock, DifferencesSurviveTheWrap) {
    EXPECT_EQ(10, tickDiff(5u, 0xFFFFFFFBu));
    EXPECT_EQ(-10, tickDiff(0xFFFFFFFBu, 5u));
    EXPECT_EQ(0, tickDiff(123u, 123u));
}

TEST(Clock, ManualClockStandsInWhileInstalled) {
    const Tick before = tickCount();
    {
        // Starting 0x10 ticks before the wrap makes the sleep cross it: 0xFFFFFFF0 + 0x20 leaves
        // 0x10 in 32 bits.
        ManualClock clock(0xFFFFFFF0u);
        sleepMs(0x20);
        EXPECT_EQ(0x10u, tickCount());
        ASSERT_EQ(1u, clock.sleeps.size());
    }
    // The inner scope has ended the manual clock, so this reading comes from the same source as
    // the one taken before it.
    EXPECT_GE(tickDiff(tickCount(), before), 0);
}

TEST(Clock, SystemClockAdvances) {
    // Only that it moves forward: Windows counts in steps of the system timer (about 16 ms).
    const Tick a = systemTickCount();
    systemSleepMs(50);
    EXPECT_GT(tickDiff(systemTickCount(), a), 0);
}

TEST(Library, MissingLibraryAndSymbolGiveNull) {
    EXPECT_EQ(nullptr, loadLibrary("no-such-library-of-ours.dll"));
    EXPECT_EQ(nullptr, findSymbol(nullptr, "Connect"));
}

TEST(Library, HidLibraryNameFollowsTheEnvironment) {
#ifdef _WIN32
    _putenv_s("TOLVANE_HID_LIBRARY", "");
    EXPECT_EQ("mcHID.dll", hidLibraryName());
    _putenv_s("TOLVANE_HID_LIBRARY", "C:\\x\\mcHID-virtual.dll");
    EXPECT_EQ("C:\\x\\mcHID-virtual.dll", hidLibraryName());
    _putenv_s("TOLVANE_HID_LIBRARY", "");
#else
    unsetenv("TOLVANE_HID_LIBRARY");
    EXPECT_EQ("libmcHID.so", hidLibraryName());
    setenv("TOLVANE_HID_LIBRARY", "/x/libmcHID-virtual.so", 1);
    EXPECT_EQ("/x/libmcHID-virtual.so", hidLibraryName());
    // Cleared again so that later tests in this process do not inherit the override.
    unsetenv("TOLVANE_HID_LIBRARY");
#endif
}

TEST(InstanceMark, ASecondHolderSeesTheFirst) {
#ifndef _WIN32
    setenv("XDG_RUNTIME_DIR", ::testing::TempDir().c_str(), 1);
#endif
    // Starts as true so that the expected false must have been written by the call.
    bool existed = true;
    InstanceMark* first = createInstanceMark("Tolvane test/mark", existed);
    ASSERT_NE(nullptr, first);
    EXPECT_FALSE(existed);
    InstanceMark* second = createInstanceMark("Tolvane test/mark", existed);
    ASSERT_NE(nullptr, second);
    EXPECT_TRUE(existed);
    closeInstanceMark(second);
    closeInstanceMark(first);
    // The second call left existed at true, so false here shows that the name became free once
    // both holders had closed.
    InstanceMark* again = createInstanceMark("Tolvane test/mark", existed);
    EXPECT_FALSE(existed);
    closeInstanceMark(again);
}

TEST(EventLoop, TasksAndMessagesRunInOrderOnTheLoopThread) {
    auto loop = makeEventLoop();
    std::vector<std::string> seen;
    loop->setMessageHandler([&](std::uint32_t m, std::uintptr_t w, std::intptr_t l) {
        seen.push_back("msg " + std::to_string(m) + " " + std::to_string(w) + " " + std::to_string(l));
        return true;
    });
    loop->post([&] { seen.push_back("task 1"); });
    loop->postMessage(MCHID_EVENT_MESSAGE, 3, 42);
    std::thread other([&] { loop->post([&] { seen.push_back("task from another thread"); }); });
    // Joining before processPending fixes the order: the other thread's task is queued behind the
    // two entries already there.
    other.join();
    EXPECT_TRUE(loop->onLoopThread());
    loop->processPending();
    EXPECT_EQ((std::vector<std::string>{"task 1", "msg 32968 3 42", "task from another thread"}), seen);
    // Nothing runs twice, and nothing is left behind.
    loop->processPending();
    EXPECT_EQ(3u, seen.size());
}

TEST(EventLoop, RunEndsOnQuit) {
    auto loop = makeEventLoop();
    int ran = 0;
    std::thread other([&] {
        for (int i = 0; i < 3; ++i) loop->post([&] { ++ran; });
        // Quit is posted behind the three increments by the same thread, so they have run before
        // the loop ends. The increments happen on the thread in run(), which is why a plain int is
        // enough.
        loop->post([&] { loop->quit(); });
    });
    loop->run();
    other.join();
    EXPECT_EQ(3, ran);
}

#ifndef _WIN32
TEST(EventLoop, LibraryHostPostsReachTheHandler) {
    auto loop = makeEventLoop();
    int code = 0;
    loop->setMessageHandler([&](std::uint32_t, std::uintptr_t w, std::intptr_t) {
        code = static_cast<int>(w);
        return true;
    });
    auto* host = static_cast<McHidHost*>(loop->nativeHost());
    // The host is a plain struct with a function pointer, so the caller has to hand its context
    // back as the first argument.
    std::thread library([&] { host->post(host->context, MCHID_EVENT_MESSAGE, 4, 1); });
    library.join();
    loop->processPending();
    EXPECT_EQ(4, code);
}
#endif

TEST(Application, ADialogFromAnotherThreadWaitsForTheWindowThread) {
    RecordingFrontEnd ui;
    ui.answers = {DialogAnswer::Retry};
    // Atomic because the window thread polls it while the other thread is still running; answer
    // can stay plain because it is read only after the join.
    std::atomic<bool> answered{false};
    DialogAnswer answer = DialogAnswer::Cancel;
    std::thread io([&] {
        answer = askDialog("Question?", DialogButtons::RetryCancel);
        answered = true;
    });
    // The dialog is shown only when the window thread handles its messages.
    for (int i = 0; i < 200 && !answered; ++i) {
        ui.processMessages();
        systemSleepMs(5);
    }
    io.join();
    EXPECT_EQ(DialogAnswer::Retry, answer);
    ASSERT_EQ(1u, ui.dialogs.size());
    EXPECT_EQ("Question?", ui.dialogs[0]);
}

TEST(Application, TextsFromAnotherThreadArePostedNotApplied) {
    RecordingFrontEnd ui;
    std::thread io([] { showText(Control::FSLbl, "Flight Simulator: Connected"); });
    io.join();
    // The posting thread has already finished, so an empty history proves the text is waiting in
    // the queue and was not applied on that thread.
    EXPECT_TRUE(ui.history.empty());
    ui.processMessages();
    EXPECT_EQ("Flight Simulator: Connected", ui.texts[Control::FSLbl]);
}
