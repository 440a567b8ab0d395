/*
 * Runs the audio panel pass by pass and checks that its cells, its lamp bits in the output report
 * and the text of its label agree. The selector arrives as an analog reading that the panel turns
 * into a position through the calibration table, and the buttons arrive as inputs. Cells,
 * calibration and report are global, so SetUp puts back the panel's state and the table before
 * each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "app/settings.h"
#include "panel_fixture.h"
#include "panels/panel_reset.h"
#include "panels/panels.h"
#include "platform/testing/recording_frontend.h"

using namespace tolvane;
using paneltest::press;
using paneltest::release;

namespace {

constexpr int OutputBitsAt = 42;
// Readings for positions 6 down to 1. The border between two positions is the middle of their
// readings, cut to a whole number: (104 + 184) / 2 = 144 and (296 + 385) / 2 = 340.
constexpr std::int32_t StartCalibration[6] = {631, 490, 385, 296, 184, 104};

// Eight lamps to a byte, lowest bit first: lamp 12 is bit 4 of byte 43.
int lamp(int n) { return (OutputReport[OutputBitsAt + n / 8] >> (n % 8)) & 1; }
// Takes the reading as the thresholds see it, which is 10 below the raw value, so 1013 stands for
// a raw 1023. Zero stays zero.
void setSelector(int reading) { paneltest::setAnalogRaw(1, reading > 0 ? reading + 10 : 0); }

class AudioPanel : public paneltest::PanelTest {
protected:
    void SetUp() override {
        PanelTest::SetUp();
        resetAudioPanel();
        std::copy(std::begin(StartCalibration), std::end(StartCalibration), micCalibration);
        setSelector(250);  // position 3
    }
    void run() { pass(audioPanel); }
    std::string label() { return frontEnd.texts[platform::Control::Label20]; }

    platform::RecordingFrontEnd frontEnd;
};

TEST_F(AudioPanel, SelectorPositionsPickTheMicrophone) {
    struct Case {
        int reading;
        int position;
        int com1;
        int com2;
    };
    // Thresholds with the start calibration: 144, 240, 340, 437, 560.
    const Case cases[] = {
        {0, 1, 0, 0},   {143, 1, 0, 0}, {144, 2, 0, 1}, {239, 2, 0, 1}, {240, 3, 1, 0}, {339, 3, 1, 0},
        {340, 4, 1, 0}, {436, 4, 1, 0}, {437, 5, 0, 1}, {559, 5, 0, 1}, {560, 6, 0, 0}, {1013, 6, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reading);
        setSelector(c.reading);
        run();
        EXPECT_EQ(c.position, AudioSelector.value);
        EXPECT_EQ(c.com1, AudioCom1Mic.value);
        EXPECT_EQ(c.com2, AudioCom2Mic.value);
        EXPECT_EQ(1, AudioSelector.pending);
        EXPECT_EQ(1, AudioCom1Mic.pending);
        EXPECT_EQ(1, AudioCom2Mic.pending);
        EXPECT_EQ(c.com1, lamp(0));
        EXPECT_EQ(c.com2, lamp(5));
        EXPECT_EQ(std::to_string(c.position) + " - " + std::to_string(c.com1) + "/" + std::to_string(c.com2), label());
    }
}

TEST_F(AudioPanel, ThresholdsFollowTheCalibration) {
    // Position 6 first in the file: reading 300 for position 1 and 400 for position 2 meet at 350.
    const std::int32_t calibration[6] = {800, 700, 600, 500, 400, 300};
    std::copy(std::begin(calibration), std::end(calibration), micCalibration);
    // One below the border and then on it: a reading equal to the border belongs to the higher
    // position.
    setSelector(349);
    run();
    EXPECT_EQ(1, AudioSelector.value);
    setSelector(350);
    run();
    EXPECT_EQ(2, AudioSelector.value);
}

TEST_F(AudioPanel, MicrophoneButtonsSelectWhileHeld) {
    setSelector(100);  // position 1: no microphone
    press(0);
    run();
    EXPECT_EQ(1.0, AudioCom1Mic.value);
    EXPECT_EQ(1, lamp(0));
    EXPECT_EQ("1 - 1/0", label());
    // Both buttons together select both microphones, which no selector position does.
    press(5);
    run();
    EXPECT_EQ(1, lamp(0));
    EXPECT_EQ(1, lamp(5));
    EXPECT_EQ("1 - 1/1", label());

    release(0);
    release(5);
    run();
    // With the buttons open the selector decides again, and position 1 selects neither.
    EXPECT_EQ(0.0, AudioCom1Mic.value);
    EXPECT_EQ(0.0, AudioCom2Mic.value);
    EXPECT_EQ(0, lamp(0));
    EXPECT_EQ(0, lamp(5));
}

TEST_F(AudioPanel, ReceiverButtonsToggleOnReleaseAndLightTheirLamp) {
    const struct {
        int input;
        SimValue* cell;
    } buttons[] = {{1, &AudioNav1},   {6, &AudioNav2},   {2, &AudioMarker}, {4, &AudioDme},
                   {3, &AudioAdf},    {7, &AudioSpare7}, {8, &AudioSpare8}, {9, &AudioSpare9}};
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.input);
        press(b.input);
        run();
        // The press alone must change nothing; the toggle comes with the release.
        EXPECT_EQ(0.0, b.cell->value);
        EXPECT_EQ(0, lamp(b.input));
        release(b.input);
        run();
        EXPECT_EQ(1.0, b.cell->value);
        EXPECT_EQ(1, b.cell->pending);
        EXPECT_EQ(1, lamp(b.input));
        // Buttons already tried stay on and later ones stay off, so a toggle that touched a
        // neighbour's cell or lamp would show here.
        for (const auto& other : buttons) {
            if (other.cell == b.cell) continue;
            EXPECT_EQ(other.cell->value, lamp(other.input));
        }
    }
}

TEST_F(AudioPanel, WeightReadBackLightsAndTheNextReleaseTurnsItOff) {
    AudioNav1.value = 16;  // as the read cycle stores the switch's bit
    run();
    EXPECT_EQ(1, lamp(1));
    press(1);
    run();
    release(1);
    run();
    // Any value other than zero counts as on, so the toggle has to turn 16 into 0 and not into 1.
    EXPECT_EQ(0.0, AudioNav1.value);
    EXPECT_EQ(0, lamp(1));
}

TEST_F(AudioPanel, MarkerTestLightsAllThreeWhateverTheSimulatorSays) {
    const int markerLamps[] = {10, 11, 12};
    SimValue* markers[] = {&MarkerInner, &MarkerMiddle, &MarkerOuter};
    press(12);  // input 11 stays open
    for (int i = 0; i < 3; ++i) {
        // The simulator's values overwrite the cells between passes, so the panel has to light the
        // lamps anew in each pass.
        for (SimValue* m : markers) m->value = 0.0;  // the read cycle in between
        run();
        for (int n : markerLamps) EXPECT_EQ(1, lamp(n));
        // The test must not reach the simulator: none of the marker cells is flagged for sending.
        for (SimValue* m : markers) EXPECT_EQ(0, m->pending);
    }

    release(12);
    // Back from the test position, the lamps follow the simulator's values again.
    for (SimValue* m : markers) m->value = 0.0;
    MarkerMiddle.value = 1.0;
    run();
    EXPECT_EQ(0, lamp(10));
    EXPECT_EQ(1, lamp(11));
    EXPECT_EQ(0, lamp(12));

    // Both contacts closed is not the test position.
    press(11);
    press(12);
    MarkerMiddle.value = 0.0;
    run();
    for (int n : markerLamps) EXPECT_EQ(0, lamp(n));
}

TEST_F(AudioPanel, DisabledDarkensEveryLampAndLeavesTheCells) {
    const struct {
        const char* name;
        bool powerOff;
    } cases[] = {{"box unticked", false}, {"power off", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Run again for the second case, so that it does not start from the cells and inputs the
        // first one left.
        SetUp();
        for (SimValue* cell : {&AudioNav1, &AudioNav2, &AudioMarker, &AudioDme, &AudioAdf, &AudioSpare7,
                               &AudioSpare8, &AudioSpare9, &MarkerOuter, &MarkerMiddle, &MarkerInner})
            cell->value = 1.0;
        press(0);
        press(5);
        run();
        // The two held buttons light lamps 0 and 5, and the cells set above light the other
        // eleven.
        for (int n = 0; n <= 12; ++n) EXPECT_EQ(1, lamp(n)) << n;

        if (c.powerOff)
            AudioPowerOff.value = 1.0;
        else
            setPanelEnabled(AudioTag, false);
        press(1);  // a press and release while disabled are not seen
        run();
        release(1);
        run();
        for (int n = 0; n <= 12; ++n) EXPECT_EQ(0, lamp(n)) << n;
        // Lamp 15 shares its byte with lamps 8 to 12, so the panel has to clear single bits and
        // not whole bytes.
        EXPECT_EQ(1, lamp(15));  // not one of the panel's outputs
        // Still 1: had the release been seen, it would have toggled the cell to 0.
        EXPECT_EQ(1.0, AudioNav1.value);
        EXPECT_EQ(1.0, AudioCom1Mic.value);

        AudioPowerOff.value = 0.0;
        setPanelEnabled(AudioTag, true);
        run();
        // Everything lights again without a new press, because the cells kept their values and
        // inputs 0 and 5 are still closed.
        for (int n = 0; n <= 12; ++n) EXPECT_EQ(1, lamp(n)) << n;
    }
}

}  // namespace
