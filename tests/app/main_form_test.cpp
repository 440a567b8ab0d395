// The main window's handlers: enable boxes from and to radio.ini, the loop rate, the close
// handshake with the I/O thread, and the version texts.
#include <gtest/gtest.h>

#include <thread>

#include "app/Umain.h"
#include "app/enable_flags.h"
#include "app/settings.h"
#include "controller/Uiothread.h"
#include "platform/testing/recording_frontend.h"
#include "test_files.h"

using namespace tolvane;

namespace {

// Drives the main window's handlers through a recording front end and checks what they leave in
// the boxes, the panel flags, radio.ini and IOThread. A test hands MainForm.events() to the window
// and fires events from there, or calls a MainForm handler directly. MainForm, IOThread and the
// panel flags are globals that outlive a test, so the fixture resets the thread fields before and
// after each one. The close tests set running and keepRunning by hand to play the I/O thread's
// part.
class MainFormTest : public testing::Test {
protected:
    void SetUp() override {
        // On a skip this returns from SetUp, so the lines below and the test body don't run;
        // TearDown still does.
        SKIP_UNLESS_SETTINGS_USABLE();
        IOThread.running = false;
        IOThread.keepRunning = false;
        IOThread.periodMs = 25;
    }
    void TearDown() override {
        IOThread.running = false;
        IOThread.keepRunning = false;
        IOThread.periodMs = 25;
        for (int tag = 0; tag < 8; ++tag) setPanelEnabled(tag, false);
    }
    testfiles::SettingsFolder files;
    platform::RecordingFrontEnd window;
};

// Compares the box and the program's own flag for each Tag, so a value that reached only one of
// them fails.
void expectBoxes(const platform::RecordingFrontEnd& window, const bool (&expected)[8]) {
    for (int tag = 0; tag < 8; ++tag) {
        EXPECT_EQ(expected[tag], window.checked[tag]) << platform::checkBoxName(tag);
        EXPECT_EQ(expected[tag], panelEnabled(tag)) << platform::checkBoxName(tag);
    }
}

TEST_F(MainFormTest, NoIniGaugesOffOthersOn) {
    window.createMainWindow(MainForm.events());
    expectBoxes(window, {false, true, true, true, true, true, true, true});
}

TEST_F(MainFormTest, BoxesFromIni) {
    files.writeIni("[enable]\ngauges=1\ndme=0\n");
    window.createMainWindow(MainForm.events());
    // Only Tags 0 and 4 are named in the file; the other six keep their default, on.
    expectBoxes(window, {true, true, true, true, false, true, true, true});
}

TEST_F(MainFormTest, ClickSavesAtOnce) {
    window.createMainWindow(MainForm.events());
    window.checked[6] = false;
    window.events.click(6, false);
    EXPECT_FALSE(panelEnabled(6));
    EXPECT_NE(std::string::npos, files.iniText().find("adf=0")) << files.iniText();
    window.events.click(6, true);
    EXPECT_TRUE(panelEnabled(6));
    EXPECT_NE(std::string::npos, files.iniText().find("adf=1")) << files.iniText();
    // A Tag outside the eight boxes changes nothing.
    const std::string before = files.iniText();
    window.events.click(8, false);
    window.events.click(-1, false);
    EXPECT_EQ(before, files.iniText());
}

TEST_F(MainFormTest, LoopRateSetsPeriod) {
    // The period is 1000 divided by the rate, rounded down: 7 gives 142. Rates outside 1 to 100
    // give 1000, the same as rate 1.
    const struct {
        int value;
        int period;
    } cases[] = {{3, 333}, {25, 40}, {100, 10}, {1, 1000}, {0, 1000}, {-5, 1000}, {101, 1000}, {7, 142}};
    for (const auto& c : cases) {
        MainForm.CSpinEdit8Change(c.value);
        EXPECT_EQ(c.period, IOThread.periodMs.load()) << c.value;
    }
}

#ifndef _WIN32
TEST_F(MainFormTest, CaptionAndVersionFromTheBuild) {
    window.createMainWindow(MainForm.events());
    EXPECT_EQ("Tolvane", window.texts[platform::Control::Caption]);
    const std::string version = window.texts[platform::Control::VersionLbl];
    ASSERT_GE(version.size(), 2u);
    EXPECT_EQ('v', version[0]);
    // The cast is needed because isdigit is undefined for a negative char.
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(version[1]))) << version;
}
#endif

TEST_F(MainFormTest, CloseWhenThreadIsNotRunning) {
    IOThread.keepRunning = true;
    EXPECT_TRUE(MainForm.FormCloseQuery());
    // Nothing to stop: the flag is left alone.
    EXPECT_TRUE(IOThread.keepRunning.load());
}

TEST_F(MainFormTest, CloseWaitsForThreadThatEndsInTime) {
    IOThread.keepRunning = true;
    IOThread.running = true;
    // Stands in for the I/O thread: the query clears keepRunning, the loop ends, and running goes
    // false while the query still waits.
    std::thread pass([] {
        while (IOThread.keepRunning) std::this_thread::yield();
        IOThread.running = false;
    });
    EXPECT_TRUE(MainForm.FormCloseQuery());
    pass.join();
}

TEST_F(MainFormTest, CloseRefusedWhileThreadStillRuns) {
    IOThread.keepRunning = true;
    IOThread.running = true;
    // Nothing here clears running, so the query has to give up by itself; keepRunning stays off,
    // so the thread is still told to stop.
    EXPECT_FALSE(MainForm.FormCloseQuery());
    EXPECT_FALSE(IOThread.keepRunning.load());
    // The thread's own close request, once it has ended, closes the window.
    IOThread.running = false;
    EXPECT_TRUE(MainForm.FormCloseQuery());
}

}  // namespace
