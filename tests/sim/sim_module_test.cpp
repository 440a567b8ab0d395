// The stand-in's module side on its own: strict block checks, the protected version words, the
// control commands and the flight model.
#include <cstring>
#include <vector>

#include "sim_module.h"

#include <gtest/gtest.h>

using namespace tolvane::simmodule;

namespace {

// Builds request blocks the way a client lays them out.
class BlockBuilder {
public:
    // Zero filling gives reads their zeroed data area. The methods append at the current position
    // without growing the buffer, so a test must choose a size that holds its records.
    explicit BlockBuilder(std::size_t size = 0x8000) : bytes(size, 0) {}
    // Takes 16 + n bytes; the data area is skipped, to be filled in by the module's answer.
    BlockBuilder& read(std::uint32_t offset, std::uint32_t n, std::uint32_t tag = 0) {
        word(1), word(offset), word(n), word(tag);
        at += n;
        return *this;
    }
    // Takes 12 bytes plus the data, unpadded, so a write of 2 bytes puts the next record 14
    // further on.
    BlockBuilder& write(std::uint32_t offset, std::vector<std::uint8_t> data) {
        word(2), word(offset), word(static_cast<std::uint32_t>(data.size()));
        std::memcpy(bytes.data() + at, data.data(), data.size());
        at += data.size();
        return *this;
    }
    // Little-endian. Tests also call it directly, for the terminator and to spell out headers that
    // read and write would not produce.
    BlockBuilder& word(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at++] = static_cast<std::uint8_t>(v >> (8 * i));
        return *this;
    }
    std::vector<std::uint8_t> bytes;
    std::size_t at = 0;
};

TEST(SimModule, AnswersAWellFormedBlockInRecordOrder) {
    SimModule module({});
    BlockBuilder b;
    b.read(0x3304, 4).write(0x0BAC, {0x34, 0x12}).read(0x0BAC, 2).word(0);
    EXPECT_EQ(module.answerBlock(b.bytes.data(), b.bytes.size(), 0), 1u);
    std::uint32_t version = 0;
    std::memcpy(&version, b.bytes.data() + 16, 4);
    EXPECT_EQ(version, 0x40000000u);
    // The records start at 0, 20 and 34, and the second read has its data 16 bytes into its
    // record, at 50.
    EXPECT_EQ(b.bytes[20 + 14 + 16], 0x34) << "the read after the write sees it";
    EXPECT_EQ(module.exchanges(), 1u);

    // The set reply replaces the usual 1 even for a well-formed block, which is how the client
    // tests provoke a rejection.
    module.setReply(5);
    BlockBuilder empty;
    empty.word(0);
    EXPECT_EQ(module.answerBlock(empty.bytes.data(), empty.bytes.size(), 0), 5u);
}

TEST(SimModule, MalformedBlocksAreAnsweredWithZeroAndLeaveTheTableAlone) {
    struct Case {
        const char* name;
        BlockBuilder block;
        // Byte position of the first record, passed to answerBlock; zero except in the last case.
        std::size_t start = 0;
    };
    std::vector<Case> cases;
    {
        Case c{"no terminator inside the block", BlockBuilder(32)};
        // 14 bytes for the write and 18 for the read. Most cases open with a valid write to
        // 0x0BAC, which would show up in the table if records were applied before the whole block
        // had been checked.
        c.block.write(0x0BAC, {1, 1}).read(0x0100, 2);  // fills 32 bytes exactly
        cases.push_back(c);
    }
    {
        Case c{"read data past the end", BlockBuilder(64)};
        // This header ends at 14 + 16 = 30, and 100 bytes of data cannot follow in a block of 64.
        c.block.write(0x0BAC, {1, 1}).word(1).word(0x0100).word(100).word(0);
        cases.push_back(c);
    }
    {
        Case c{"write past the table", BlockBuilder(64)};
        // The first byte would fit at 0xFFFF, the last offset of the table, but the second would
        // not.
        c.block.write(0x0BAC, {1, 1}).write(0xFFFF, {1, 2}).word(0);
        cases.push_back(c);
    }
    {
        Case c{"size that wraps 32 bits", BlockBuilder(64)};
        // 0x10 + 0xFFFFFFF8 is 8 in 32 bits, so a check on the wrapped sum would take the range
        // for valid.
        c.block.write(0x0BAC, {1, 1}).word(1).word(0x10).word(0xFFFFFFF8).word(0);
        cases.push_back(c);
    }
    {
        Case c{"unknown record id", BlockBuilder(64)};
        c.block.write(0x0BAC, {1, 1}).word(3).word(0).word(0).word(0);
        cases.push_back(c);
    }
    {
        Case c{"start beyond the block", BlockBuilder(64)};
        c.block.word(0);
        // Leaves 2 of the 64 bytes, too few for even the 4-byte id of a record.
        c.start = 62;
        cases.push_back(c);
    }
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimModule module({});
        // Copied before the call, because a refused block must also come back unchanged.
        const std::vector<std::uint8_t> before = c.block.bytes;
        EXPECT_EQ(module.answerBlock(c.block.bytes.data(), c.block.bytes.size(), c.start), 0u);
        EXPECT_EQ(module.get(0x0BAC, 2), 0u) << "nothing of the block applied";
        EXPECT_EQ(c.block.bytes, before);
        EXPECT_EQ(module.exchanges(), 0u);
    }
}

TEST(SimModule, VersionWordsAreTheModulesOwnAndTheClientVersionIsKeptApart) {
    ModuleOptions options;
    options.moduleVersion = 0x30400000;
    options.simVersion = 8;
    SimModule module(options);
    BlockBuilder b;
    // 0x330A is the upper half of the word at 0x3308. The client writes its version there, 0x03EC
    // = 1004, yet a read of 0x3308 must go on showing the check pattern.
    b.write(0x330A, {0xEC, 0x03}).write(0x3304, {0, 0, 0, 0}).read(0x3308, 4).word(0);
    EXPECT_EQ(module.answerBlock(b.bytes.data(), b.bytes.size(), 0), 1u);
    EXPECT_EQ(module.clientVersion(), 1004);
    EXPECT_EQ(module.get(0x3304, 4), 0x30400000u);
    EXPECT_EQ(module.get(0x3308, 4), 0xFADE0008u);
    // The test side may still change them.
    EXPECT_TRUE(module.set(0x3308, 4, 0x12345678));
    EXPECT_EQ(module.get(0x3308, 4), 0x12345678u);
}

TEST(SimModule, DefaultsPowerThePanelsAndHoldPlausibleRadios) {
    SimModule module({});
    EXPECT_EQ(module.get(0x3102, 1), 1u);
    EXPECT_EQ(module.get(0x3103, 1), 1u);
    for (std::uint32_t com : {0x034Eu, 0x311Au, 0x3118u, 0x311Cu}) {
        const std::uint32_t v = module.get(com, 2);
        // Digits are stored without the leading 1, so this is 118.00 up to but not including
        // 136.00; the range for nav below runs from 108.00 up to 118.00.
        EXPECT_TRUE(v >= 0x1800 && v < 0x3600) << std::hex << com;
    }
    for (std::uint32_t nav : {0x0350u, 0x0352u, 0x311Eu, 0x3120u}) {
        const std::uint32_t v = module.get(nav, 2);
        EXPECT_TRUE(v >= 0x0800 && v < 0x1800) << std::hex << nav;
    }
}

TEST(SimModule, ControlCommands) {
    SimModule module({});
    EXPECT_EQ(module.answerControl("get 0x3308 4"), 0xFADE0007u);
    EXPECT_EQ(module.answerControl("set 0x0BAC 2 0x1234"), 1u);
    // Offsets are read as hexadecimal with or without the prefix.
    EXPECT_EQ(module.answerControl("get 0BAC 2"), 0x1234u);
    EXPECT_EQ(module.answerControl("set 0x07F2 2 -500"), 1u);
    // A negative value is stored in two's complement at the given size: 0x10000 - 500 = 0xFE0C.
    EXPECT_EQ(module.get(0x07F2, 2), 0xFE0Cu);
    EXPECT_EQ(module.answerControl("exchanges"), 0u);
    // These fail on range, size or syntax: 0xFFFF with 2 bytes crosses the end of the table, 3 is
    // no valid size, and 256 and -129 lie just outside what one byte can hold. Because failure
    // also answers 0, a get that returns 0 does not by itself tell an error from a zero value.
    for (const char* bad : {"get 0xFFFF 2", "get 0x0100 3", "set 0x0100 1 256", "set 0x0100 1 -129",
                            "set 0x0100 2 0x10000", "get", "frobnicate", "set 0x0100 2 12x"})
        EXPECT_EQ(module.answerControl(bad), 0u) << bad;
    EXPECT_EQ(module.answerControl("set 0x0100 1 -128"), 1u);
    EXPECT_EQ(module.get(0x0100, 1), 0x80u);
}

TEST(SimModule, FlightModelClimbsToTheHeldAltitude) {
    ModuleOptions options;
    options.fly = true;
    SimModule module(options);
    module.set(0x07BC, 4, 1);
    module.set(0x07D0, 4, 1);  // hold 3000 ft at 500 ft/min, from 1500 ft
    // 600 ticks of 0.1 s make one minute.
    for (int i = 0; i < 60 * 10; ++i) module.tick(0.1);
    EXPECT_NEAR(module.get(0x3324, 4), 2000, 1) << "one minute at 500 ft/min";
    EXPECT_GT(static_cast<std::int32_t>(module.get(0x02C8, 4)), 0);
    // Three more minutes would allow 1500 ft where only 1000 remain, so the model has to stop at
    // the held altitude and not overshoot.
    for (int i = 0; i < 3 * 60 * 10; ++i) module.tick(0.1);
    EXPECT_EQ(module.get(0x3324, 4), 3000u);
    EXPECT_EQ(module.get(0x02C8, 4), 0u) << "level at the held altitude";

    // Without the hold the altitude follows the vertical speed; a value set from outside counts.
    module.set(0x07D0, 4, 0);
    module.set(0x3324, 4, 1000);
    // Converts ft/min to m/s in units of 1/256: -1000 ft/min is about -1300.5, cut to -1300. The
    // signed step is needed because converting a negative double straight to an unsigned type is
    // undefined.
    module.set(0x02C8, 4, static_cast<std::uint32_t>(static_cast<std::int32_t>(-1000 / 60.0 / 3.28084 * 256)));
    for (int i = 0; i < 60 * 10; ++i) module.tick(0.1);
    // Read as signed, since a result slightly below zero would otherwise look like a huge
    // altitude. The cut fraction costs under half a foot in a minute, well within the tolerance of
    // 3.
    EXPECT_NEAR(static_cast<std::int32_t>(module.get(0x3324, 4)), 0, 3);
}

}  // namespace
