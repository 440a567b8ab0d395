// The scheduling steps of the controller cycle: the poll rotation, the connection text, the
// 15-second hold after a change of the watched variable and the reload that follows it.
#include <filesystem>
#include <fstream>

#include "app/settings.h"
#include "platform/paths.h"
#include "platform/testing/recording_frontend.h"
#include "sim_test_support.h"

using namespace tolvane;
using simtest::InProcessModule;

namespace {

class SimulatorStepsTest : public simtest::SimLinkTest {
protected:
    // Settings paths looked up in the test bodies resolve under the test's runtime directory,
    // because the variable is set before any body runs.
    SimulatorStepsTest() {
        simtest::setEnvironment("XDG_CONFIG_HOME", (runtime / "config").string());
    }
    platform::RecordingFrontEnd frontEnd;
};

TEST_F(SimulatorStepsTest, PollsInTwoPassesOfThreeAndShowsTheConnectionText) {
    // Two of three passes poll and the third rests, so passes 3 and 6 make no connection attempt
    // and write no text.
    for (int pass = 1; pass <= 6; ++pass) simulatorStep(clock.now());
    EXPECT_EQ(connectAttempts, 4) << "passes 1, 2, 4, 5";
    EXPECT_EQ(frontEnd.historyOf(platform::Control::FSLbl),
              std::vector<std::string>(4, "Flight Simulator: Not connected"));

    InProcessModule sim;
    // The limit ends the loop if no connection comes; the assertion after it then reports the
    // failure.
    for (int pass = 0; pass < 60 && simConnected == 0; ++pass) simulatorStep(clock.now());
    ASSERT_EQ(simConnected, 1);
    EXPECT_EQ(frontEnd.texts[platform::Control::FSLbl], "Flight Simulator: Connected");
    // Connecting may cost exchanges of its own, so the count starts here. Any three passes in a
    // row contain one resting pass, so the difference is 2 wherever the rotation stands.
    const std::uint32_t afterConnect = sim.module.exchanges();
    for (int pass = 0; pass < 3; ++pass) simulatorStep(clock.now());
    EXPECT_EQ(sim.module.exchanges() - afterConnect, 2u) << "one read block per polled pass";

    sim.stop();
    for (int pass = 0; pass < 3; ++pass) simulatorStep(clock.now());
    EXPECT_EQ(frontEnd.texts[platform::Control::FSLbl], "Flight Simulator: Not connected");
}

TEST_F(SimulatorStepsTest, AChangeOfTheWatchedVariableHoldsPollsForFifteenSecondsThenReloads) {
    InProcessModule sim;
    for (int pass = 0; pass < 70 && simConnected == 0; ++pass) simulatorStep(clock.now());
    ASSERT_EQ(simConnected, 1);
    simulatorStep(clock.now());  // take the module's start values once
    EXPECT_EQ(Com1Active.value, 0) << "no reload without a change";

    sim.module.set(0x3F02, 2, 7);
    for (int pass = 0; pass < 3 && SimChangeWatch.value != 7; ++pass) {
        simulatorStep(clock.now());
    }
    ASSERT_EQ(SimChangeWatch.value, 7);
    // The previous value follows in the same pass, so the next pass does not take 7 for a new
    // change.
    EXPECT_EQ(SimChangeWatchPrev.value, 7);
    EXPECT_FALSE(simHoldOver(clock.now())) << "already in the pass that saw the change";

    const std::uint32_t held = sim.module.exchanges();
    clock.advance(10000);
    // A second change during the hold restarts it.
    SimChangeWatch.value = 8;
    // This pass sees 8 against the previous 7 and restarts the hold. At 14000 ms more, 24 s after
    // the first change, it still runs; another 1001 ms ends it.
    simulatorStep(clock.now());
    clock.advance(14000);
    for (int pass = 0; pass < 5; ++pass) simulatorStep(clock.now());
    EXPECT_EQ(sim.module.exchanges(), held) << "no polls during the hold";
    EXPECT_FALSE(simHoldOver(clock.now()));
    clock.advance(1001);
    EXPECT_TRUE(simHoldOver(clock.now()));

    // The first poll after the hold reloads the frequency and autopilot cells; later ones do not.
    sim.module.set(0x3F02, 2, 8);
    // The module now reports 8 too. Had it still said 7, this poll would read another change and
    // begin a new hold.
    simulatorStep(clock.now());
    EXPECT_DOUBLE_EQ(Com1Active.value, 118.9);
    EXPECT_DOUBLE_EQ(Nav1Active.value, 110.9);
    // A marker value: a second reload would put 118.9 back.
    Com1Active.value = 120.0;
    simulatorStep(clock.now());
    EXPECT_EQ(Com1Active.value, 120.0);
}

TEST_F(SimulatorStepsTest, HoldIsOverWithoutAChangeAndAcrossTheTickWrap) {
    EXPECT_TRUE(simHoldOver(0));
    // This tick is 4096 ms before the 32-bit wrap, so 15000 ms later the counter reads 10904. The
    // hold includes its 15000th millisecond.
    clock.set(0xFFFFF000u);
    SimChangeWatch.value = 1;
    simulatorStep(clock.now());
    EXPECT_FALSE(simHoldOver(clock.now() + 15000));
    EXPECT_TRUE(simHoldOver(clock.now() + 15001));
}

TEST_F(SimulatorStepsTest, CreationReadsTheCalibrationAndTheFirstPassLoadsTheListsOnce) {
    const std::string cfg = platform::settingsPath(platform::SettingsFile::RadioCfg);
    std::filesystem::create_directories(std::filesystem::path(cfg).parent_path());
    // The temporary stream closes at the end of the statement, so the file is complete before
    // creationStep() reads it.
    std::ofstream(cfg) << "[Version]\nCurrent Version=1.0\nMinimum Version=1.0\n[Audiopanel]\nmic=6,5,4,3,2,1\n";
    const std::int32_t saved[6] = {micCalibration[0], micCalibration[1], micCalibration[2],
                                   micCalibration[3], micCalibration[4], micCalibration[5]};
    creationStep();
    EXPECT_EQ(micCalibration[0], 6);
    EXPECT_EQ(micCalibration[5], 1);
    // The calibration is global and would leak into other tests. The checks above do not stop the
    // test, so this line runs even when they fail.
    std::copy(std::begin(saved), std::end(saved), micCalibration);
    std::filesystem::remove(cfg);

    firstPassStep();
    EXPECT_EQ(Com1Active.value, 118.0) << "start values loaded";
    Com1Active.value = 130.0;
    firstPassStep();
    EXPECT_EQ(Com1Active.value, 130.0) << "only in the first pass";
}

TEST_F(SimulatorStepsTest, ShutdownClosesTheLink) {
    shutdownStep();  // not connected: harmless
    InProcessModule sim;
    connect();
    shutdownStep();
    EXPECT_EQ(linkOpen, 0);
    EXPECT_EQ(ipcClient.ipcView, nullptr);
}

}  // namespace
