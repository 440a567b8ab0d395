// Write staging: the encodings, the order of staging, the autopilot's armed modes and the write
// phase against the module stand-in.
#include <cmath>
#include <limits>

#include "sim_test_support.h"

using namespace tolvane;
using simtest::BlockSpy;
using simtest::InProcessModule;

namespace {

// Checks the way from a cell to the simulator: cells marked by set are encoded into simStaging by
// stagePendingCells or stageValue, and runWritePhase then sends the fields whose dirty flags are
// set. The first tests look only at the staging globals and need no link. The later ones open the
// client against a module in the test process, set linkOpen by hand and watch the blocks through a
// BlockSpy. Autopilot modes take a detour: while the master is off they rest in armed flags, and
// switching the master on moves them into staging.
class SimWritesTest : public simtest::SimLinkTest {};

struct EncodeCase {
    const char* name;
    std::uint32_t key;
    double value;
    bool staged;
    // Points into the global simStaging, so it stays valid when the staging is reset between
    // cases.
    const std::uint16_t* field16;
    std::uint32_t expected;
};

TEST_F(SimWritesTest, FrequencyEncodingsAndBands) {
    const SimStaging& s = simStaging;
    // Values snap to the nearest channel before the band is checked: 117.99 lies nearest to 118.0
    // on the 0.025 grid and is accepted. The leading 1 and COM's third decimal are dropped, so
    // 118.025 becomes 0x1802.
    const EncodeCase cases[] = {
        {"COM 118.025", 0x034E, 118.025, true, &s.com1Active, 0x1802},
        {"COM 121.5", 0x311A, 121.5, true, &s.com1Standby, 0x2150},
        {"COM 117.99 snaps to 118.0", 0x3118, 117.99, true, &s.com2Active, 0x1800},
        {"COM 135.975 top channel", 0x311C, 135.975, true, &s.com2Standby, 0x3597},
        {"NAV 108.05", 0x0350, 108.05, true, &s.nav1Active, 0x0805},
        {"NAV 113.9", 0x0352, 113.9, true, &s.nav2Active, 0x1390},
        {"NAV 117.95", 0x311E, 117.95, true, &s.nav1Standby, 0x1795},
        {"NAV 108.0 bottom", 0x3120, 108.0, true, &s.nav2Standby, 0x0800},
        {"squawk 7700", 0x0354, 7700, true, &s.transponder, 0x7700},
        {"squawk keeps four digits", 0x0354, 17700, true, &s.transponder, 0x7700},
    };
    for (const EncodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Several cases share a field, so without the reset a result left by the case before could
        // pass for a new one.
        resetSimWritesForTests();
        EXPECT_EQ(stageValue(c.key, c.value), c.staged);
        EXPECT_EQ(*c.field16, c.expected);
    }

    // Snapping can also push a value out: 135.99 becomes 136.0 and 117.98 becomes 117.975 for COM,
    // both outside the band. The selector's offset alone is refused because the key has to carry a
    // bit mask as well.
    const struct {
        const char* name;
        std::uint32_t key;
        double value;
    } refused[] = {
        {"COM 136.0", 0x034E, 136.0},          {"COM 135.99 snaps to 136.0", 0x034E, 135.99},
        {"COM 117.98 snaps below", 0x034E, 117.98}, {"NAV 117.98 snaps to 118.0", 0x0350, 117.98},
        {"NAV 107.95", 0x0350, 107.95},        {"NAV not a number", 0x0350, std::nan("")},
        {"unknown key", 0x1234, 1.0},          {"bare selector offset", 0x3122, 1.0},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        resetSimWritesForTests();
        // Nonzero contents make an unwanted store visible, even one that writes 0.
        simStaging.com1Active = 0x2150;
        simStaging.nav1Active = 0x1090;
        EXPECT_FALSE(stageValue(c.key, c.value));
        EXPECT_EQ(simStaging.com1Active, 0x2150) << "the field keeps its content";
        EXPECT_EQ(simStaging.nav1Active, 0x1090);
        EXPECT_EQ(simStaging.com1ActiveDirty + simStaging.nav1ActiveDirty, 0);
    }
}

TEST_F(SimWritesTest, OtherEncodings) {
    struct Case {
        const char* name;
        std::uint32_t key;
        double value;
        std::int64_t expected;
        // The fields differ in width and sign, so each case reads its own through a function that
        // widens it to 64 bits.
        std::int64_t (*field)();
    };
    // Rounding depends on the field. OBS and the ADF card go to the nearest whole, so 89.5 gives
    // 90, but the others are cut toward zero: DME source 2.7 gives 2 and -700.9 gives -700.
    // Heading 359.99 is 65534.2 steps and becomes 65534, while 360 wraps to 0.
    const Case cases[] = {
        {"heading 360 wraps to 0", 0x07CC, 360.0, 0, [] { return std::int64_t{simStaging.apHeading}; }},
        {"heading 359.99", 0x0C3E, 359.99, 65534, [] { return std::int64_t{simStaging.headingIndicator}; }},
        {"heading 180", 0x07CC, 180.0, 32768, [] { return std::int64_t{simStaging.apHeading}; }},
        {"altimeter 29.92", 0x0330, 29.92, 16211, [] { return std::int64_t{simStaging.altimeter}; }},
        {"altitude 1000 ft, truncated", 0x07D4, 1000.0, 19975372, [] { return std::int64_t{simStaging.apAltitude}; }},
        {"altitude -500 ft", 0x07D4, -500.0, -9987686, [] { return std::int64_t{simStaging.apAltitude}; }},
        {"vertical speed -700.9", 0x07F2, -700.9, -700, [] { return std::int64_t{simStaging.apVerticalSpeed}; }},
        {"DME source 2", 0x0378, 2.7, 2, [] { return std::int64_t{simStaging.dmeSource}; }},
        {"OBS nearest whole", 0x0C4E, 89.5, 90, [] { return std::int64_t{simStaging.nav1Obs}; }},
        {"OBS 2 nearest whole", 0x0C5E, 270.4, 270, [] { return std::int64_t{simStaging.nav2Obs}; }},
        {"ADF card", 0x0C6C, 12.6, 13, [] { return std::int64_t{simStaging.adfCard}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetSimWritesForTests();
        EXPECT_TRUE(stageValue(c.key, c.value));
        EXPECT_EQ(c.field(), c.expected);
    }
    // Huge or missing values are cut, never undefined.
    EXPECT_TRUE(stageValue(0x07D4, std::numeric_limits<double>::infinity()));
    // Converting NaN or an out-of-range double to an integer is undefined in C++, so the limits
    // have to be applied before the cast. NaN is accepted and ends up as 0.
    EXPECT_TRUE(stageValue(0x07F2, std::nan("")));
    EXPECT_TRUE(stageValue(0x034C, std::numeric_limits<double>::infinity()));
    EXPECT_TRUE(stageValue(0x034C, -std::numeric_limits<double>::infinity()));
    EXPECT_TRUE(stageValue(0x0354, -std::numeric_limits<double>::max()));
    EXPECT_EQ(simStaging.apVerticalSpeed, 0);
}

TEST_F(SimWritesTest, AdfFieldsCarryTenthsAndThousands) {
    // The main field keeps the three digits below 1000. The extension holds the thousand in its
    // high byte and the tenths in its low byte, so 1234.5 splits into 0x0234 and 0x0105.
    const struct {
        double kHz;
        std::uint16_t main, extension;
    } cases[] = {{1234.5, 0x0234, 0x0105}, {1799.0, 0x0799, 0x0100}, {350.0, 0x0350, 0x0000}, {200.5, 0x0200, 0x0005}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kHz);
        EXPECT_TRUE(stageValue(0x034C, c.kHz));
        EXPECT_EQ(simStaging.adfMain, c.main);
        EXPECT_EQ(simStaging.adfExtension, c.extension);
        // One flag covers both fields, so the two halves of a frequency are marked for sending
        // together.
        EXPECT_EQ(simStaging.adfDirty, 1);
    }
}

TEST_F(SimWritesTest, SelectorBitsAndTransmitSelection) {
    // 0x5A with 0x80 set is 0xDA, and clearing 0x02 leaves 0xD8; the other bits must survive both
    // steps.
    simStaging.audioSelector = 0x5A;
    EXPECT_TRUE(stageValue(audioBitKey(0x80), 1));
    EXPECT_TRUE(stageValue(audioBitKey(0x02), 0));
    EXPECT_EQ(simStaging.audioSelector, 0xD8);
    // The key is the mask shifted left by 16 bits, combined with the selector's offset 0x3122.
    EXPECT_EQ(audioBitKey(0x80), 0x803122u);
    EXPECT_EQ(audioBitKey(0x01), 0x13122u);

    // trunc(COM 1 mic) + trunc(2 x COM 2 mic) picks the transmit bits 0x80, 0x40, 0x20.
    const struct {
        double com1, com2;
        std::uint8_t before, after;
    } cases[] = {
        {0, 0, 0xFF, 0x1F},   {1, 0, 0x60, 0xC0}, {0, 1, 0xA0, 0xC0},
        {1, 1, 0x00, 0x20},   {0.9, 0.4, 0xE0, 0x00}, {2, 1, 0xE0, 0xE0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.com1 << "/" << c.com2);
        simStaging.audioSelector = c.before;
        AudioCom1Mic.set(c.com1);
        AudioCom2Mic.set(c.com2);
        stagePendingCells();
        EXPECT_EQ(simStaging.audioSelector, c.after);
        EXPECT_FALSE(AudioCom1Mic.pending || AudioCom2Mic.pending);
    }
}

TEST_F(SimWritesTest, LaterCellOfTheSameFieldWinsAndOnlyPendingCellsAreStaged) {
    Nav2Active.set(110.5);
    DmeFrequency.set(112.0);
    // Both OBS cells feed nav1Obs, as the two cells above feed nav2Active, so one field can hold
    // only one of the two requests.
    Nav1Obs.set(10);
    GaugeObs1.set(20);
    Com1Active.value = 121.5;  // a plain store is not staged
    stagePendingCells();
    EXPECT_EQ(simStaging.nav2Active, 0x1200);
    EXPECT_EQ(simStaging.nav1Obs, 20);
    EXPECT_EQ(simStaging.com1Active, 0);
    EXPECT_EQ(simStaging.com1ActiveDirty, 0);
    EXPECT_FALSE(Nav2Active.pending || DmeFrequency.pending || Nav1Obs.pending || GaugeObs1.pending);

    // A frequency out of band is dropped: the mark is gone, the field unchanged.
    Com1Standby.set(140.0);
    stagePendingCells();
    // Clearing the mark on a refused value keeps later passes from trying the same 140.0 again.
    EXPECT_FALSE(Com1Standby.pending);
    EXPECT_EQ(simStaging.com1StandbyDirty, 0);
}

TEST_F(SimWritesTest, AdfWaitsForItsSwitch) {
    AdfActive.set(415.0);
    // A plain store leaves the switch cell unmarked; its value alone holds the frequency back.
    AdfSwitch.value = 0;
    for (int pass = 0; pass < 3; ++pass) {
        // Clearing the flag here shows that the pass itself marks the field again, not that an old
        // mark survived.
        simStaging.adfDirty = 0;
        stagePendingCells();
        EXPECT_EQ(simStaging.adfMain, 0x0799);
        EXPECT_EQ(simStaging.adfExtension, 0x0100);
        EXPECT_EQ(simStaging.adfDirty, 1) << "1799.0 again in every pass";
        EXPECT_TRUE(AdfActive.pending);
    }
    // Once the switch reads 1, the waiting 415.0 is staged from its own mark without being set a
    // second time.
    AdfSwitch.set(1);
    stagePendingCells();
    EXPECT_EQ(simStaging.adfMain, 0x0415);
    EXPECT_EQ(simStaging.adfExtension, 0x0000);
    EXPECT_FALSE(AdfActive.pending || AdfSwitch.pending);
    simStaging.adfDirty = 0;
    stagePendingCells();
    EXPECT_EQ(simStaging.adfDirty, 0);
}

TEST_F(SimWritesTest, ModesSelectedWithTheMasterOffAreArmedAndSentWithTheMaster) {
    ApHeadingHold.set(1);
    ApAltitudeHold.set(1);
    ApBackCourseHold.set(1);
    stagePendingCells();
    // With the master off, nothing may be marked for sending; the requests show up only in the
    // armed flags below.
    EXPECT_EQ(simStaging.apHeadingHoldDirty + simStaging.apAltitudeHoldDirty + simStaging.apApproachHoldDirty, 0);
    EXPECT_EQ(backCourseRepeats, 0);
    EXPECT_EQ(armedHeadingHold, 1);
    EXPECT_EQ(armedAltitudeHold, 1);
    EXPECT_EQ(armedBackCourseHold, 1);
    EXPECT_EQ(armedApproachHold, 1) << "back course implies approach";

    // Master on in the same pass as NAV hold: NAV hold sees the new master.
    ApMaster.set(1);
    ApNavHold.set(1);
    stagePendingCells();
    EXPECT_EQ(simStaging.apMaster, 1u);
    EXPECT_EQ(simStaging.apHeadingHold, 1u);
    EXPECT_EQ(simStaging.apNavHold, 1u);
    EXPECT_EQ(simStaging.apApproachHold, 1u);
    // Approach and back course must both be on here, since the decoder shows back course only when
    // approach is set too.
    EXPECT_EQ(simStaging.apBackCourseHold, 1u);
    EXPECT_EQ(simStaging.apAltitudeHold, 1u);
    // Back course is sent by a countdown, which is why the sum of dirty flags below leaves it out.
    EXPECT_EQ(backCourseRepeats, 5);
    // The armed flags are emptied when they are handed over, so the same request does not remain
    // waiting.
    EXPECT_EQ(armedHeadingHold + armedNavHold + armedApproachHold + armedBackCourseHold + armedAltitudeHold, 0);
    EXPECT_EQ(simStaging.apMasterDirty + simStaging.apHeadingHoldDirty + simStaging.apNavHoldDirty +
                  simStaging.apApproachHoldDirty + simStaging.apAltitudeHoldDirty,
              5);
}

TEST_F(SimWritesTest, ApproachAndBackCourseExcludeEachOther) {
    // A direct store selects the path for a master that is on, without marking the master for
    // sending.
    simStaging.apMaster = 1;
    stageValue(0x0804, 1);  // back course on: approach on
    EXPECT_EQ(simStaging.apApproachHold, 1u);
    EXPECT_EQ(simStaging.apBackCourseHold, 1u);
    stageValue(0x0800, 1);  // touching approach clears back course
    EXPECT_EQ(simStaging.apApproachHold, 1u);
    EXPECT_EQ(simStaging.apBackCourseHold, 0u);
    stageValue(0x0804, 1);
    stageValue(0x0804, 0);  // back course off from on: approach off
    EXPECT_EQ(simStaging.apApproachHold, 0u);
    EXPECT_EQ(simStaging.apBackCourseHold, 0u);
    // Approach was selected on its own, so a back course request that changes nothing must not
    // take it away.
    simStaging.apApproachHold = 1;
    stageValue(0x0804, 0);  // off from off leaves approach alone
    EXPECT_EQ(simStaging.apApproachHold, 1u);

    // The same with the master off, on the armed flags.
    simStaging.apMaster = 0;
    stageValue(0x0804, 1);
    EXPECT_EQ(armedApproachHold, 1);
    EXPECT_EQ(armedBackCourseHold, 1);
    // Even switching approach off counts as touching it, so the armed back course goes too.
    stageValue(0x0800, 0);
    EXPECT_EQ(armedApproachHold, 0);
    EXPECT_EQ(armedBackCourseHold, 0);
}

TEST_F(SimWritesTest, WritePhaseSendsDirtyRowsInRowOrderAndClearsTheirFlags) {
    InProcessModule sim;
    openClient();
    // openClient only opens the client, so the flag that the write phase depends on is set by
    // hand.
    linkOpen = 1;
    BlockSpy spy(sim.module);
    // Staged out of row order on purpose.
    stageValue(audioBitKey(0x10), 1);
    stageValue(0x0330, 29.92);
    stageValue(0x311A, 121.5);
    stageValue(0x034C, 1234.5);
    stageValue(0x0C3E, 90);
    int result = -1;
    ASSERT_TRUE(runWritePhase(result));
    EXPECT_EQ(result, IpcOk);
    ASSERT_EQ(spy.blocks.size(), 1u);
    // Five staged values make six writes, because the ADF frequency takes two offsets. The order
    // follows the rows and not the calls above.
    EXPECT_EQ(spy.offsets(2), (std::vector<std::uint32_t>{0x0330, 0x034C, 0x0356, 0x0C3E, 0x311A, 0x3122}));
    EXPECT_EQ(sim.module.get(0x311A, 2), 0x2150u);
    EXPECT_EQ(sim.module.get(0x034C, 2), 0x0234u);
    EXPECT_EQ(sim.module.get(0x0356, 2), 0x0105u);
    EXPECT_EQ(sim.module.get(0x3122, 1), 0x10u);
    // The read side uses this mark to keep the value just written when the simulator answers with
    // another one.
    EXPECT_EQ(headingIndicatorWritten, 1);
    EXPECT_EQ(simStaging.altimeterDirty + simStaging.adfDirty + simStaging.com1StandbyDirty +
                  simStaging.headingIndicatorDirty + simStaging.audioSelectorDirty,
              0);

    // Nothing dirty: no block at all, and the phase still succeeds.
    ASSERT_TRUE(runWritePhase(result));
    EXPECT_EQ(spy.blocks.size(), 1u);
}

TEST_F(SimWritesTest, BackCourseGoesOutInFiveConsecutiveExchanges) {
    InProcessModule sim;
    openClient();
    linkOpen = 1;
    BlockSpy spy(sim.module);
    simStaging.apMaster = 1;
    ApBackCourseHold.set(1);
    stagePendingCells();
    int result = -1;
    // Two rounds more than the countdown show that it stops at 0: the last two have nothing to
    // send and produce no block.
    for (int exchange = 0; exchange < 7; ++exchange) ASSERT_TRUE(runWritePhase(result));
    const auto writes = spy.offsets(2);
    EXPECT_EQ(std::count(writes.begin(), writes.end(), 0x0804u), 5);
    // Approach was switched on by back course but has an ordinary dirty flag, so it goes out once,
    // in the same block as the first back course write.
    EXPECT_EQ(std::count(writes.begin(), writes.end(), 0x0800u), 1);
    EXPECT_EQ(spy.blocks.size(), 5u);
    EXPECT_EQ(sim.module.get(0x0804, 4), 1u);
    EXPECT_EQ(backCourseRepeats, 0);
}

TEST_F(SimWritesTest, AFullBlockIsSentFirstAndTheWriteQueuedAgain) {
    InProcessModule sim;
    openClient();
    linkOpen = 1;
    BlockSpy spy(sim.module);
    // A queued read is filled in only when its block is processed, so the buffer must still exist
    // then.
    static std::uint8_t big[IpcRequestLimit];
    int result = -1;
    // Leaves room for less than one 2-byte write (12 + 2 + 4).
    ASSERT_TRUE(ipcRead(0x0000, IpcRequestLimit - 20 - 13, big, result));
    // The read's 16-byte header and the 4-byte terminator make up the 20 above. That leaves 13
    // bytes, one short of the 14 that a 2-byte write adds.
    stageValue(0x0330, 29.92);
    stageValue(0x0C4E, 45);
    ASSERT_TRUE(runWritePhase(result));
    ASSERT_EQ(spy.blocks.size(), 2u);
    EXPECT_EQ(spy.blocks[0].size(), 1u) << "the big read alone";
    // Both writes appear once, so the one that met the full block was neither lost nor sent twice.
    EXPECT_EQ(spy.offsets(2), (std::vector<std::uint32_t>{0x0330, 0x0C4E}));
    EXPECT_EQ(sim.module.get(0x0C4E, 2), 45u);
}

TEST_F(SimWritesTest, AFailedWriteStopsThePhaseAndKeepsTheRemainingFlags) {
    stageValue(0x0330, 29.92);
    stageValue(0x311A, 121.5);
    int result = -1;
    EXPECT_FALSE(runWritePhase(result));  // no link
    EXPECT_EQ(result, IpcNotOpen);
    // The first write already fails, and its own flag stays set along with the one behind it, so
    // neither request is forgotten.
    EXPECT_EQ(simStaging.altimeterDirty, 1);
    EXPECT_EQ(simStaging.com1StandbyDirty, 1);

    backCourseRepeats = 5;
    // This drops the requests but not the data, and it ends the back course countdown as well.
    clearWriteFlags();
    EXPECT_EQ(simStaging.altimeterDirty + simStaging.com1StandbyDirty, 0);
    EXPECT_EQ(backCourseRepeats, 0);
    EXPECT_EQ(simStaging.com1Standby, 0x2150) << "the staged values stay";
}

}  // namespace

namespace {

TEST_F(SimWritesTest, HeadingHoldArmedWithTheMasterOffGoesOutRightAfterTheMaster) {
    InProcessModule sim;
    openClient();
    linkOpen = 1;
    BlockSpy spy(sim.module);
    int result = -1;
    ApHeadingHold.set(1);
    stagePendingCells();
    // The phase succeeds although no block is sent, so an armed mode is not reported as a failure.
    ASSERT_TRUE(runWritePhase(result));
    EXPECT_TRUE(spy.blocks.empty()) << "nothing written while the master is off";
    ApMaster.set(1);
    stagePendingCells();
    ASSERT_TRUE(runWritePhase(result));
    ASSERT_EQ(spy.blocks.size(), 1u);
    // The master's write comes first in the block, so the mode follows the master that enables it,
    // and both travel in a single exchange.
    EXPECT_EQ(spy.offsets(2), (std::vector<std::uint32_t>{0x07BC, 0x07C8}));
    EXPECT_EQ(sim.module.get(0x07C8, 4), 1u);
}

}  // namespace
