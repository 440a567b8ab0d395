/*
 * Works the transponder handler through its mode switch and keys, and checks the shown squawk, the
 * entry cursor, the transponder cells and their marks. A digit's press starts an entry, its
 * release writes it into the squawk, and the fourth digit sends the code and puts the cursor back
 * to 0. Until then the new digits live in the page record while TransponderCode keeps the old
 * code. Several tests with case tables call SetUp() again, so that each row starts from a reset
 * handler.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#ifndef _WIN32
#include <unistd.h>
#endif

#include "panel_fixture.h"
#include "panels/page_records.h"
#include "panels/panel_reset.h"
#include "panels/panels.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/testing/recording_frontend.h"

using namespace tolvane;
using paneltest::press;
using paneltest::release;

namespace {

// Keys exist for digits 0 to 7, since 81 + 8 is already the back key.
constexpr int DigitKey0 = 81;  // digit d on 81 + d
constexpr int BackKey = 89;
constexpr int VfrKey = 90;
constexpr int StoreKey = 80;

// Readings well inside each position of the mode switch.
constexpr int Position4 = 300;
constexpr int Position3 = 512;
constexpr int Position1 = 800;
constexpr int Position0 = 950;

// Takes the reading the handler should see and adds back the 10 that is subtracted later: 512 goes
// in as 522. 0 is passed as it is, because a raw value up to 10 is not reduced.
void setModeSwitch(int reading) { paneltest::setAnalogRaw(8, reading > 0 ? reading + 10 : 0); }

class TransponderPanel : public paneltest::PanelTest {
protected:
    void SetUp() override {
        PanelTest::SetUp();
        resetTransponderPanel();
        TransponderVfrCode.value = 1200;
        TransponderCode.value = 1200;
        setModeSwitch(Position3);
    }

    bool run() { return pass(transponderPanel); }
    // A key pressed in one pass and released in the next.
    void key(int input) {
        // Two passes are needed, because the handler sees just the level at each pass and would
        // miss a press and release between two of them.
        press(input);
        run();
        release(input);
        run();
    }
    void digit(int d) { key(DigitKey0 + d); }

    const TransponderPage& page = TransponderPageRecord;
    platform::RecordingFrontEnd frontEnd;
};

// The rows lie on both sides of each threshold: 469/470, 614/615, 754/755 and 874/875. The mode is
// 5 minus the position, except that position 0 gives 6.
TEST_F(TransponderPanel, ModeSwitchThresholds) {
    struct Case {
        int reading;
        int position;
        double mode;
        int enabled;
        bool firstPassChanged;  // the handler starts as if in position 3
    };
    const Case cases[] = {
        {0, 4, 1.0, 1, true},   {469, 4, 1.0, 1, true},  {470, 3, 2.0, 1, false}, {614, 3, 2.0, 1, false},
        {615, 2, 3.0, 1, true}, {754, 2, 3.0, 1, true},  {755, 1, 4.0, 1, true},  {874, 1, 4.0, 1, true},
        {875, 0, 6.0, 0, true}, {1013, 0, 6.0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reading);
        SetUp();
        setModeSwitch(c.reading);
        EXPECT_EQ(c.firstPassChanged, run());
        EXPECT_EQ(c.position, page.modePosition);
        EXPECT_EQ(c.mode, TransponderMode.value);
        EXPECT_EQ(1, TransponderMode.pending);
        EXPECT_EQ(c.enabled, page.enabled);
        EXPECT_EQ("ana=" + std::to_string(c.reading) + " / mode=" + std::to_string(c.position),
                  frontEnd.texts[platform::Control::Label23]);
        // Only a move out of the off position loads the VFR code.
        EXPECT_EQ(0, TransponderCode.pending);
    }
}

// The entry overwrites the shown code digit by digit: 1200 becomes 7200, then 7000. The code is
// marked for writing only when the cursor returns to 0.
TEST_F(TransponderPanel, KeyingFourDigitsSendsTheCodeWithTheLast) {
    run();
    press(DigitKey0 + 7);
    EXPECT_TRUE(run());
    EXPECT_EQ(1200, page.squawk);
    EXPECT_EQ(1, page.entryCursor);  // any key event starts the entry

    const struct {
        int digit;
        int squawk;
        int cursor;
    } steps[] = {{7, 7200, 2}, {0, 7000, 3}, {0, 7000, 4}, {0, 7000, 0}};
    // The first digit is already pressed, to check the cursor before any release, so the loop must
    // not press it again.
    bool first = true;
    for (const auto& s : steps) {
        SCOPED_TRACE("digit keyed with the cursor expected at " + std::to_string(s.cursor));
        if (!first) {
            press(DigitKey0 + s.digit);
            EXPECT_TRUE(run());
        }
        first = false;
        release(DigitKey0 + s.digit);
        EXPECT_TRUE(run());
        EXPECT_EQ(s.squawk, page.squawk);
        EXPECT_EQ(s.cursor, page.entryCursor);
        EXPECT_EQ(s.cursor == 0 ? 1 : 0, TransponderCode.pending);
    }
    EXPECT_EQ(7000.0, TransponderCode.value);
}

TEST_F(TransponderPanel, UnfinishedEntryIsDroppedAfterFourSecondsWithoutAKey) {
    run();
    press(DigitKey0 + 4);
    run();
    release(DigitKey0 + 4);
    // Read before run(), which advances the clock after the handler has seen the release.
    const platform::Tick releasedAt = clock.now();
    run();
    EXPECT_EQ(4200, page.squawk);

    // Exactly 4000 ms still keeps the entry; 4001 drops it and brings back the code that is still
    // in the cell.
    clock.set(releasedAt + 4000);
    EXPECT_FALSE(run());
    EXPECT_EQ(2, page.entryCursor);

    clock.set(releasedAt + 4001);
    run();
    EXPECT_EQ(0, page.entryCursor);
    EXPECT_EQ(1200, page.squawk);
    EXPECT_EQ(1200.0, TransponderCode.value);
    EXPECT_EQ(0, TransponderCode.pending);
}

TEST_F(TransponderPanel, BackKeyMovesTheMarkWithoutChangingADigit) {
    run();
    digit(3);
    digit(4);
    EXPECT_EQ(3, page.entryCursor);
    key(BackKey);
    EXPECT_EQ(3400, page.squawk);
    EXPECT_EQ(2, page.entryCursor);
    // With the mark on the second digit, 6 replaces the 4.
    digit(6);
    EXPECT_EQ(3600, page.squawk);
    EXPECT_EQ(3, page.entryCursor);

    // Never left of the first digit.
    key(BackKey);
    key(BackKey);
    key(BackKey);
    EXPECT_EQ(1, page.entryCursor);
    digit(5);
    EXPECT_EQ(5600, page.squawk);
}

TEST_F(TransponderPanel, TwoDigitsReleasedInOnePassKeyOnlyTheHigher) {
    run();
    press(DigitKey0 + 3);
    press(DigitKey0 + 5);
    run();
    release(DigitKey0 + 3);
    release(DigitKey0 + 5);
    run();
    // Keying both digits would give 3500 or 5300 with the cursor at 3.
    EXPECT_EQ(5200, page.squawk);
    EXPECT_EQ(2, page.entryCursor);
}

// Points XDG_CONFIG_HOME at a temporary folder for its lifetime, then restores the variable and
// deletes the folder; on Windows it does nothing. The folder name depends just on the process id,
// so two objects must not live at once in one process.
class ConfigFolder {
public:
    ConfigFolder() {
#ifndef _WIN32
        dir_ = std::filesystem::temp_directory_path() / ("tolvane-transponder-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        const char* old = std::getenv("XDG_CONFIG_HOME");
        // Copied, since the text getenv() returns may be overwritten by the setenv() below.
        if (old) old_ = old;
        // Tells an unset variable from an empty one, as they are restored differently.
        hadOld_ = old != nullptr;
        ::setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
#endif
    }
    ~ConfigFolder() {
#ifndef _WIN32
        if (hadOld_)
            ::setenv("XDG_CONFIG_HOME", old_.c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        // Passing an error_code keeps remove_all() from reporting a failed removal by an
        // exception, which must not leave a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
#endif
    }

private:
    std::filesystem::path dir_;
    std::string old_;
    bool hadOld_ = false;
};

// Storing needs all three: position 1, the store key held and no entry running. Otherwise the VFR
// key loads the VFR code and sends it, so 7000 turns into 1200.
TEST_F(TransponderPanel, VfrKeyStoresOnlyInPositionOneWithTheStoreKeyHeld) {
    struct Case {
        const char* name;
        int reading;
        bool storeHeld;
        bool entryRunning;
        bool stores;
    };
    const Case cases[] = {
        {"position 1, store key held", Position1, true, false, true},
        {"position 3, store key held", Position3, true, false, false},
        {"position 4, store key held", Position4, true, false, false},
        {"position 1, store key not held", Position1, false, false, false},
        {"position 1, store key held, entry running", Position1, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
#ifdef _WIN32
        // The bare radio.ini is the user's own file in the Windows directory.
        if (c.stores) continue;
#endif
        // Created before any pass of the row, so that a stored setting lands in the temporary
        // folder.
        ConfigFolder folder;
        SetUp();
        TransponderCode.value = 7000;
        setModeSwitch(c.reading);
        run();
        if (c.entryRunning) digit(3);
        TransponderCode.take();
        if (c.storeHeld) press(StoreKey);
        press(VfrKey);
        EXPECT_TRUE(run());
        release(VfrKey);
        EXPECT_TRUE(run());

        EXPECT_EQ(0, page.entryCursor);
        if (c.stores) {
            EXPECT_EQ(7000.0, TransponderVfrCode.value);
            EXPECT_EQ(1, TransponderVfrCode.pending);
            EXPECT_EQ(0, TransponderCode.pending);
            EXPECT_EQ("7000.00", platform::getProfileString(platform::settingsPath(platform::SettingsFile::RadioIni),
                                                            "vfr", "default", "", 256));
        } else {
            EXPECT_EQ(1200.0, TransponderVfrCode.value);
            EXPECT_EQ(0, TransponderVfrCode.pending);
            EXPECT_EQ(1200.0, TransponderCode.value);
            EXPECT_EQ(1, TransponderCode.pending);
            EXPECT_EQ(1200, page.squawk);
        }
    }
}

TEST_F(TransponderPanel, LeavingTheOffPositionLoadsTheVfrCode) {
    setModeSwitch(Position0);
    EXPECT_TRUE(run());
    EXPECT_EQ(0, page.enabled);
    // Differs from the VFR code, so that the load on leaving position 0 can be seen.
    TransponderCode.value = 4321;

    setModeSwitch(Position1);
    EXPECT_TRUE(run());
    EXPECT_EQ(1, page.enabled);
    EXPECT_EQ(1200.0, TransponderCode.value);
    EXPECT_EQ(1, TransponderCode.pending);
    EXPECT_EQ(1200, page.squawk);

    // Between two live positions the code stays.
    TransponderCode.take();
    TransponderCode.value = 4321;
    setModeSwitch(Position3);
    EXPECT_TRUE(run());
    EXPECT_EQ(4321.0, TransponderCode.value);
    EXPECT_EQ(0, TransponderCode.pending);
    EXPECT_FALSE(run());
}

// Feet are divided by 100 and cut off, not rounded: 35017 gives 350 and 99.9 gives 0.
TEST_F(TransponderPanel, FlightLevelIsHundredsOfFeetAndNeverNegative) {
    const struct {
        double altitude;
        int level;
    } cases[] = {{35017, 350}, {-20, 0}, {99.9, 0}, {100, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.altitude);
        Altitude.value = c.altitude;
        run();
        EXPECT_EQ(c.level, page.flightLevel);
    }
}

TEST_F(TransponderPanel, DisablingDropsTheEntryAndFreezesTheKeys) {
    const struct {
        const char* name;
        bool powerOff;
    } cases[] = {{"power off", true}, {"box unticked", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        run();
        digit(3);
        EXPECT_EQ(2, page.entryCursor);

        if (c.powerOff)
            TransponderPowerOff.value = 1;
        else
            setPanelEnabled(TransponderTag, false);
        // Pressed and released while disabled, so neither edge may show up once the panel is
        // enabled again.
        press(DigitKey0 + 6);
        EXPECT_FALSE(run());
        EXPECT_EQ(0, page.enabled);
        release(DigitKey0 + 6);
        EXPECT_FALSE(run());

        TransponderPowerOff.value = 0;
        setPanelEnabled(TransponderTag, true);
        EXPECT_FALSE(run());
        EXPECT_EQ(1, page.enabled);
        EXPECT_EQ(0, page.entryCursor);
        // The half-made entry showed 3200; the squawk is back to the code in the cell.
        EXPECT_EQ(1200, page.squawk);
        EXPECT_EQ(0, TransponderCode.pending);
    }
}

}  // namespace
