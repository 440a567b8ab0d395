// Reads: the decoders, one whole exchange against the module stand-in, the reload mark, the
// heading-indicator filter and the power flag.
#include <cstring>

#include "sim_test_support.h"

using namespace tolvane;
using simtest::BlockSpy;
using simtest::InProcessModule;

namespace {

// Checks how raw simulator fields become cell values, first through the decoders alone and then
// through whole exchanges with a module served inside the test process. The decoder tests fill
// simStaging and simReadBuffers by hand and call decodeToCell with no link open. The exchange
// tests start the module, connect, adjust its table and run exchangeWithSimulator, whose argument
// decides whether frequencies and autopilot settings are reloaded into their cells. All of this
// state is global, and the fixture base resets it before and after a test, so the tests do not
// depend on each other's order.
class SimReadsTest : public simtest::SimLinkTest {};

// A failed decode is recorded but does not stop the test, so the caller still compares the value
// of a fresh cell and reports a second failure.
double decoded(std::uint32_t key) {
    SimValue cell;
    EXPECT_TRUE(decodeToCell(key, cell)) << std::hex << key;
    return cell.value;
}

TEST_F(SimReadsTest, DecodersOfTheRawFields) {
    SimStaging& s = simStaging;
    SimReadBuffers& b = simReadBuffers;
    // Frequencies hold four decimal digits, one per hex digit, without the leading 1. COM also
    // loses its third decimal, so 0x1802 stands for 118.02 and must decode to 118.025, while
    // 0x1805 is exactly 118.05.
    s.com1Active = 0x1802;
    s.com1Standby = 0x1805;
    s.com2Active = 0x1807;
    s.com2Standby = 0x2150;
    s.nav1Active = 0x1795;
    s.nav2Active = 0x0805;
    // The ADF frequency is split: 0x0234 gives 234, the high byte of 0x0105 adds 1000 and its low
    // byte adds 5 tenths, which makes 1234.5.
    s.adfMain = 0x0234;
    s.adfExtension = 0x0105;
    s.transponder = 0x7700;
    s.altimeter = 16211;
    // Altitude is in metres times 65536: 1000 ft is 304.8 m, or 19975372.8, cut to a whole number.
    // The lost fraction is why the expected 1000.0 needs a tolerance.
    s.apAltitude = 19975372;
    s.apVerticalSpeed = -700;
    // A full circle is 65536 steps, so 32768 decodes to 180 degrees.
    s.apHeading = 32768;
    s.headingIndicator = 0;
    b.adfBearing = 0x8000;
    // 256 units are one metre per second, which is 196.8504 feet per minute.
    b.verticalSpeed = 256;
    b.nav1Needle = -127;
    b.nav2ToFrom = 2;
    b.outerMarker = -1;
    b.altitude = -120;
    // All bits set must read 65535 here, whereas the marker's -1 has to keep its sign.
    b.changeWatch = 0xFFFF;

    const struct {
        std::uint32_t key;
        double expected;
        double tolerance;
    } cases[] = {
        {0x034E, 118.025, 1e-9}, {0x311A, 118.05, 1e-9}, {0x3118, 118.075, 1e-9}, {0x311C, 121.5, 1e-9},
        {0x0350, 117.95, 1e-9},  {0x0352, 108.05, 1e-9}, {0x034C, 1234.5, 1e-9},  {0x0354, 7700, 0},
        {0x0330, 29.9194, 1e-4}, {0x07D4, 1000.0, 1e-4}, {0x07F2, -700, 0},       {0x07CC, 180.0, 1e-9},
        {0x0C3E, 0.0, 0},        {0x0C6A, 180.0, 1e-9},  {0x02C8, 196.8504, 1e-4}, {0x0C48, -127, 0},
        {0x0C5B, 2, 0},          {0x0BAC, -1, 0},        {0x3324, -120, 0},        {0x3F02, 65535, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.key);
        // A tolerance of 0 demands an exact match, used where the raw number passes through
        // unscaled.
        EXPECT_NEAR(decoded(c.key), c.expected, c.tolerance);
    }
    b.verticalSpeed = -256;
    EXPECT_NEAR(decoded(0x02C8), -196.8504, 1e-4);
    b.adfBearing = 0;
    EXPECT_EQ(decoded(0x0C6A), 0.0);

    SimValue cell;
    cell.value = 3;
    cell.pending = 1;
    // An unknown key returns false and must leave the cell's earlier value of 3 in place.
    EXPECT_FALSE(decodeToCell(0x4242, cell));
    EXPECT_EQ(cell.value, 3);
    EXPECT_TRUE(decodeToCell(0x034E, cell));
    EXPECT_EQ(cell.pending, 1) << "decoding never touches pending";
}

TEST_F(SimReadsTest, SelectorBitsGiveTheirWeight) {
    // 0x1D is 16 + 8 + 4 + 1, so only the 0x02 case finds its bit clear. A set bit decodes to its
    // own weight, not to 1.
    simStaging.audioSelector = 0x1D;
    const struct {
        std::uint32_t mask;
        double expected;
    } cases[] = {{0x10, 16}, {0x08, 8}, {0x04, 4}, {0x02, 0}, {0x01, 1}};
    for (const auto& c : cases) EXPECT_EQ(decoded(audioBitKey(c.mask)), c.expected) << c.mask;
}

TEST_F(SimReadsTest, ModesShowWhatIsArmedWhileTheMasterIsOff) {
    SimStaging& s = simStaging;
    s.apNavHold = 0;
    // The staged and armed flags disagree on purpose, so the result shows which of the two was
    // consulted.
    armedNavHold = 1;
    EXPECT_EQ(decoded(0x07C4), 1);
    s.apMaster = 1;
    EXPECT_EQ(decoded(0x07C4), 0);

    // Back course shows only together with approach, and approach shows only without back course.
    // With the master on, staged 1/1 therefore gives 0/1, and a lone back course gives 0/0. The
    // rows with the master off apply the same rule to the armed pair, with staged values that
    // would give another answer.
    const struct {
        std::uint32_t master, approach, backCourse;
        int armedApproach, armedBackCourse;
        double approachShown, backCourseShown;
    } cases[] = {
        {1, 1, 0, 0, 0, 1, 0}, {1, 1, 1, 0, 0, 0, 1}, {1, 0, 1, 0, 0, 0, 0},
        {0, 1, 0, 1, 1, 0, 1}, {0, 0, 0, 1, 0, 1, 0}, {0, 1, 1, 0, 1, 0, 0},
    };
    for (const auto& c : cases) {
        s.apMaster = c.master;
        s.apApproachHold = c.approach;
        s.apBackCourseHold = c.backCourse;
        armedApproachHold = c.armedApproach;
        armedBackCourseHold = c.armedBackCourse;
        EXPECT_EQ(decoded(0x0800), c.approachShown);
        EXPECT_EQ(decoded(0x0804), c.backCourseShown);
    }
}

TEST_F(SimReadsTest, DmeTextsFollowTheStagedSourceAndStayInsideTheirFields) {
    SimReadBuffers& b = simReadBuffers;
    // Four bytes are copied without a terminator, so the decoder has to stop at the field's width
    // by itself.
    std::memcpy(b.dme1Distance, "98.7", 4);
    std::memcpy(b.dme1Speed, "1234", 4);  // speed takes three characters
    std::memcpy(b.dme2Distance, "12.3", 4);
    std::memcpy(b.dme2Speed, "    ", 4);
    SimValue speed, distance;
    speed.value = 55;
    distance.value = 55;

    simStaging.dmeSource = 0;  // not staged yet: cells alone
    EXPECT_FALSE(decodeToCell(DmeSpeedKey, speed));
    EXPECT_FALSE(decodeToCell(DmeDistanceKey, distance));
    EXPECT_EQ(speed.value, 55);
    EXPECT_EQ(distance.value, 55);

    simStaging.dmeSource = 1;
    EXPECT_TRUE(decodeToCell(DmeSpeedKey, speed));
    EXPECT_EQ(speed.value, 123);
    EXPECT_TRUE(decodeToCell(DmeDistanceKey, distance));
    EXPECT_DOUBLE_EQ(distance.value, 98.7);

    simStaging.dmeSource = 2;
    EXPECT_TRUE(decodeToCell(DmeDistanceKey, distance));
    EXPECT_DOUBLE_EQ(distance.value, 12.3);
    // The two texts fail differently: an unreadable speed keeps the last number, 123, while an
    // unreadable distance also returns false but sets its cell to 0.
    EXPECT_FALSE(decodeToCell(DmeSpeedKey, speed)) << "four blanks are no number";
    EXPECT_EQ(speed.value, 123);
    std::memcpy(b.dme2Distance, "    ", 4);
    EXPECT_FALSE(decodeToCell(DmeDistanceKey, distance));
    EXPECT_EQ(distance.value, 0) << "a distance that is no number reads 0";
    // A zero byte ends the text early; digits in the next field are never taken.
    std::memcpy(b.dme2Distance, "7\0" "99", 4);
    // The speed text is filled with digits so that a distance parse running past its four bytes
    // would show in the result.
    std::memcpy(b.dme2Speed, "5555", 4);
    EXPECT_TRUE(decodeToCell(DmeDistanceKey, distance));
    EXPECT_EQ(distance.value, 7);
    std::memcpy(b.dme2Distance, "1234", 4);
    EXPECT_TRUE(decodeToCell(DmeDistanceKey, distance));
    EXPECT_EQ(distance.value, 1234) << "not 12345555";
}

TEST_F(SimReadsTest, OneExchangeQueuesTheFortyOneReadsInOrderAndFillsTheCells) {
    InProcessModule sim;
    connect();
    // The spy is attached after connecting, so blocks exchanged while the link was set up are not
    // counted.
    BlockSpy spy(sim.module);
    sim.module.set(0x034E, 2, 0x1807);
    sim.module.set(0x3122, 1, 0x10);
    sim.module.set(0x0C6A, 2, 0x8000);
    exchangeWithSimulator(0);
    ASSERT_EQ(spy.blocks.size(), 1u) << "nothing staged: the read block alone";
    // The offsets rise up to 0x3F02, and the autopilot's master and modes follow as a group of
    // their own. The comparison covers order as well as content, so a new or moved read must be
    // entered here too.
    const std::vector<std::uint32_t> order = {
        0x02C8, 0x0330, 0x034C, 0x034E, 0x0350, 0x0352, 0x0354, 0x0356, 0x07D4, 0x07F2, 0x0BAC,
        0x0BAE, 0x0BB0, 0x0C29, 0x0C2E, 0x0C33, 0x0C38, 0x0C3E, 0x0C48, 0x0C4B, 0x0C4E, 0x0C59,
        0x0C5B, 0x0C5E, 0x0C6A, 0x3102, 0x3103, 0x3118, 0x311A, 0x311C, 0x311E, 0x3120, 0x3122,
        0x3324, 0x3F02, 0x07BC, 0x07C8, 0x07C4, 0x0800, 0x0804, 0x07D0};
    EXPECT_EQ(spy.offsets(1), order);
    EXPECT_EQ(AudioNav1.value, 16);
    EXPECT_EQ(AdfBearing.value, 180.0);
    EXPECT_EQ(Altitude.value, 1500);
    EXPECT_EQ(Com1Active.value, 0) << "frequencies only on a reload";
    EXPECT_EQ(GaugeObs1.value, 90);
    EXPECT_EQ(Nav2Obs.value, 270);

    // With the argument 1 the same reads also refresh the frequency cells: 0x1807 now arrives as
    // 118.075. NAV 2 and DME share one frequency, so both cells show 114.7.
    exchangeWithSimulator(1);
    EXPECT_DOUBLE_EQ(Com1Active.value, 118.075);
    EXPECT_DOUBLE_EQ(Com1Standby.value, 121.5);
    EXPECT_DOUBLE_EQ(Nav2Active.value, 114.7);
    EXPECT_DOUBLE_EQ(DmeFrequency.value, 114.7);
    EXPECT_DOUBLE_EQ(AdfActive.value, 350.0);
    EXPECT_NEAR(ApAltitude.value, 3000.0, 1e-3);
    EXPECT_EQ(ApVerticalSpeed.value, 500);
}

TEST_F(SimReadsTest, StagedWritesGoOutBeforeTheReadsAndComeBackInTheSameExchange) {
    InProcessModule sim;
    connect();
    BlockSpy spy(sim.module);
    Nav1Obs.set(123);
    AudioDme.set(1);
    stagePendingCells();
    exchangeWithSimulator(0);
    ASSERT_EQ(spy.blocks.size(), 2u);
    // One record is the OBS write and the other the selector byte; the reads travel in the second
    // block.
    EXPECT_EQ(spy.blocks[0].size(), 2u);
    EXPECT_EQ(sim.module.get(0x0C4E, 2), 123u);
    EXPECT_EQ(Nav1Obs.value, 123);
    // The cell was set to 1 but comes back as 2, because the read replaces it with the weight of
    // its selector bit.
    EXPECT_EQ(AudioDme.value, 2);
    EXPECT_FALSE(Nav1Obs.pending);
}

TEST_F(SimReadsTest, PowerFlagFromEitherSwitchByte) {
    InProcessModule sim;
    connect();
    // Power counts as on only when both bytes are nonzero. The pair 0xFF and 2 shows that the
    // bytes need not equal 1.
    const struct {
        std::uint32_t a, b;
        double powerOff;
    } cases[] = {{1, 1, 0.0}, {0, 1, 1.0}, {1, 0, 1.0}, {0, 0, 1.0}, {0xFF, 2, 0.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << "/" << c.b);
        sim.module.set(0x3102, 1, c.a);
        sim.module.set(0x3103, 1, c.b);
        // The mark is set by hand and no staging pass runs, so it would vanish only if the read
        // path cleared it.
        AudioPowerOff.pending = 1;
        exchangeWithSimulator(0);
        for (SimValue* cell : {&DmePowerOff, &Com1PowerOff, &Com2PowerOff, &AdfPowerOff, &AutopilotPowerOff,
                               &TransponderPowerOff, &AudioPowerOff})
            EXPECT_EQ(cell->value, c.powerOff);
        EXPECT_EQ(AudioPowerOff.pending, 1);
    }
}

// The simulator's answer to every read of 0x0C3E, whatever the table holds.
void reportHeadingIndicator(simtest::SimModule& module, const std::uint16_t& raw) {
    // The lambda refers to the caller's variable, so a test can change the reported value between
    // exchanges, and that variable must outlive them. The hook holds one function, so a BlockSpy
    // on the same module would replace this one.
    module.tamper = [&raw](std::uint8_t* block, std::size_t size) {
        std::size_t at = 0;
        for (const simtest::Record& r : simtest::recordsOf(block, size)) {
            // A read record has a 16-byte header before its data, hence 18 bytes for a 2-byte
            // value; the size check keeps the copy inside the block.
            if (r.id == 1 && r.offset == 0x0C3E && r.size == 2 && at + 18 <= size) std::memcpy(block + at + 16, &raw, 2);
            at += (r.id == 1 ? 16 : 12) + r.size;
        }
    };
}

TEST_F(SimReadsTest, HeadingIndicatorFilterKeepsOurWriteUntilTheSimulatorMovesOnItsOwn) {
    InProcessModule sim;
    connect();
    std::uint16_t reported = 1000;
    reportHeadingIndicator(sim.module, reported);
    exchangeWithSimulator(0);
    EXPECT_EQ(simStaging.headingIndicator, 1000) << "a change made by the simulator is taken";
    EXPECT_EQ(GaugeHeadingIndicator.value, 1000 * 360.0 / 65536);

    // Ours goes out, and the simulator reports something else in the same exchange.
    stageValue(0x0C3E, 90.0);
    reported = 555;
    exchangeWithSimulator(0);
    // 90 degrees is 16384 steps. The write did reach the table, although the answer to the read
    // was 555.
    EXPECT_EQ(sim.module.get(0x0C3E, 2), 16384u);
    EXPECT_EQ(simStaging.headingIndicator, 16384) << "the staged value stays";
    // The 555 is remembered without being adopted, and the written mark is used up. The next 555
    // is then no change, and only the 600 after it counts as the simulator's own move.
    EXPECT_EQ(headingIndicatorLastRead, 555);
    EXPECT_EQ(headingIndicatorWritten, 0);
    exchangeWithSimulator(0);
    EXPECT_EQ(simStaging.headingIndicator, 16384) << "no change since: still ours";
    reported = 600;
    exchangeWithSimulator(0);
    EXPECT_EQ(simStaging.headingIndicator, 600) << "the simulator moved it on its own";
}

TEST_F(SimReadsTest, AFailedExchangeChangesNoCellAndEndsTheConnection) {
    InProcessModule sim;
    connect();
    // A successful exchange would have replaced this 42 with the simulator's altitude.
    Altitude.value = 42;
    sim.module.setReply(0);
    exchangeWithSimulator(1);
    EXPECT_EQ(Altitude.value, 42);
    EXPECT_EQ(Com1Active.value, 0);
    EXPECT_EQ(simConnected, 0);
    EXPECT_EQ(linkOpen, 0);
    EXPECT_EQ(ipcClient.ipcView, nullptr);
    exchangeWithSimulator(1);  // not connected: nothing happens
    EXPECT_EQ(Altitude.value, 42);

    // The starting -1 proves that the refused exchange stores a result code of its own.
    int result = -1;
    EXPECT_FALSE(runExchange(result));
    EXPECT_EQ(result, IpcNotOpen);
}

}  // namespace

namespace {

// Every channel survives the trip through the simulator's encoding and back.
TEST_F(SimReadsTest, EncodingsRoundTripThroughTheDecoders) {
    const struct {
        const char* name;
        std::uint32_t key;
        double first, last, step;
    } bands[] = {
        {"COM", 0x034E, 118.0, 135.975, 0.025},
        {"NAV", 0x0350, 108.0, 117.95, 0.05},
        {"ADF", 0x034C, 100.0, 1799.5, 0.5},
        {"squawk", 0x0354, 0, 7777, 1},
    };
    for (const auto& band : bands) {
        SCOPED_TRACE(band.name);
        // Adding 0.5 rounds the step count. The COM band has 719 steps, and a quotient slightly
        // below that would otherwise be cut to 718 and skip the top channel.
        const int steps = static_cast<int>((band.last - band.first) / band.step + 0.5);
        for (int i = 0; i <= steps; ++i) {
            // Computing from the band's start keeps rounding errors from piling up over hundreds
            // of steps.
            const double v = band.first + i * band.step;
            ASSERT_TRUE(stageValue(band.key, v)) << v;
            ASSERT_NEAR(decoded(band.key), v, 1e-6) << v;
        }
    }
}

}  // namespace
