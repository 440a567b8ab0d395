/*
 * Checks the shared block that plays the controller: how it is created, filled and found again,
 * where analog values, input bits and counters lie in the input report, and how output reports are
 * recorded. Tests on BlockFixture get a freshly named block, while the identity and layout tests
 * need only a local VirtualBlock or byte array. Every opener of a name works on the same memory,
 * so a block is filled once and later openers must accept it as it stands. The recovery test opens
 * the raw memory itself to meet a block before that filling.
 */
#include <cstring>

#include "virtual_fixture.h"

using namespace tolvane::vhid;
using vhidtest::BlockFixture;

using VirtualBlockTest = BlockFixture;

TEST_F(VirtualBlockTest, FreshBlockIsAnAttachedControllerAtRest) {
    EXPECT_EQ(1u, block->attached.load());
    EXPECT_EQ(static_cast<std::uint32_t>(TOLVANE_VENDOR_ID), block->vendorId.load());
    EXPECT_EQ(8u, block->productId.load());
    EXPECT_EQ(0u, block->writes.load());
    EXPECT_EQ(0u, block->frames.load());
    // Inputs are active low: the first 14 bytes hold input bits, and a set bit means released. The
    // counters and analog values after them start at 0.
    for (int i = 0; i < inputReportLength; ++i)
        EXPECT_EQ(i < 14 ? 0xFF : 0x00, block->input[i]) << "input byte " << i;
}

TEST_F(VirtualBlockTest, SecondOpenSharesTheStateAndDoesNotRefill) {
    // Both values differ from those of a fresh block, so a refill by the second open would show.
    block->input[3] = 0x12;
    block->attached = 0;
    SharedBlock other;
    VirtualBlock* again = nullptr;
    std::string error;
    ASSERT_TRUE(openVirtualBlock(name, other, again, error)) << error;
    EXPECT_FALSE(other.created);
    EXPECT_EQ(0x12, again->input[3]);
    EXPECT_EQ(0u, again->attached.load());
    // Written through the second view and read through the first, which proves shared memory and
    // not a copy.
    again->input[4] = 0x34;
    EXPECT_EQ(0x34, block->input[4]);
    closeSharedBlock(other);
}

TEST_F(VirtualBlockTest, BlockOfAnotherLayoutIsRefused) {
    block->layout = blockLayout + 1;
    SharedBlock other;
    VirtualBlock* again = nullptr;
    std::string error;
    EXPECT_FALSE(openVirtualBlock(name, other, again, error));
    EXPECT_EQ(nullptr, again);
    EXPECT_NE(std::string::npos, error.find("another layout")) << error;
}

TEST(VirtualBlockRecovery, BlockLeftUnfilledByADeadCreatorIsFilledByTheNextOpener) {
    const std::string name = vhidtest::freshBlockName();
    removeSharedBlock(name);
    SharedBlock raw;
    std::string error;
    // openSharedBlock only creates the memory and does not fill it, which is the state a creator
    // leaves if it dies at that point. raw stays open, so the next opener finds an existing block
    // that is not marked ready.
    ASSERT_TRUE(openSharedBlock(name, sizeof(VirtualBlock), raw, error)) << error;
    ASSERT_TRUE(raw.created);
    SharedBlock shared;
    VirtualBlock* b = nullptr;
    EXPECT_TRUE(openVirtualBlock(name, shared, b, error)) << error;
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(blockMagic, b->ready.load());
    EXPECT_EQ(1u, b->attached.load());
    EXPECT_EQ(0xFF, b->input[0]);
    closeSharedBlock(shared);
    closeSharedBlock(raw);
    removeSharedBlock(name);
}

// Hex with 0x and plain decimal are both accepted. The first pair of values differs from the
// build's identity, so the fallback afterwards is a visible change.
TEST(VirtualBlockIdentity, EnvironmentChoosesTheIdentityOfANewBlock) {
    vhidtest::setVariable(vendorIdVariable, "0x04D8");
    vhidtest::setVariable(productIdVariable, "9");
    VirtualBlock b;
    initialiseBlock(b);
    EXPECT_EQ(0x04D8u, b.vendorId.load());
    EXPECT_EQ(9u, b.productId.load());
    // Nonsense falls back to the build's identity rather than presenting a random device.
    vhidtest::setVariable(vendorIdVariable, "0x12345");
    vhidtest::setVariable(productIdVariable, "seven");
    initialiseBlock(b);
    EXPECT_EQ(static_cast<std::uint32_t>(TOLVANE_VENDOR_ID), b.vendorId.load());
    EXPECT_EQ(8u, b.productId.load());
    // The environment belongs to the whole process, and later tests create blocks that expect the
    // build's identity.
    vhidtest::setVariable(vendorIdVariable, "");
    vhidtest::setVariable(productIdVariable, "");
}

// Each block is five bytes from byte 38: one byte with the top two bits of four values, then their
// four low bytes. Value 5 is the second of block 1, so its high bits go to byte 43 and its low
// byte to 43 + 1 + 1 = 45; raw 800 is 0x320, giving 0x0C and 0x20.
TEST(VirtualBlockLayout, AnalogValuesArePackedFourToABlock) {
    struct Case {
        int value, raw;
        int highByte, highBits, lowByte;
    } cases[] = {
        {5, 800, 43, 0x0C, 45},     // high 3 in bits 2..3 of the block's first byte
        {0, 1023, 38, 0x03, 39},
        {3, 0x2AB, 38, 0x80, 42},   // high 2 in bits 6..7
        {8, 0x1FF, 48, 0x01, 49},
        {9, 0x3FF, 48, 0x0C, 50},   // the last value whose low byte is in the report
    };
    for (const Case& c : cases) {
        std::uint8_t input[inputReportLength] = {};
        setAnalogRaw(input, c.value, c.raw);
        EXPECT_EQ(c.highBits, input[c.highByte]) << "value " << c.value;
        EXPECT_EQ(c.raw & 0xFF, input[c.lowByte]) << "value " << c.value;
        EXPECT_EQ(c.raw, analogRaw(input, c.value));
        EXPECT_EQ(0, input[boardCounterByte]);
    }
    // Neighbours sharing the high-bits byte keep theirs, also when a value goes down to 0.
    std::uint8_t input[inputReportLength] = {};
    // Values close to 1000 have both high bits set, so clearing value 5 would expose any damage to
    // its neighbours in byte 43.
    for (int a = 0; a < analogValueCount; ++a) setAnalogRaw(input, a, 1000 - a);
    setAnalogRaw(input, 5, 0);
    for (int a = 0; a < analogValueCount; ++a) EXPECT_EQ(a == 5 ? 0 : 1000 - a, analogRaw(input, a)) << a;
}

TEST(VirtualBlockLayout, InputBitsAndCounters) {
    std::uint8_t input[inputReportLength];
    std::memset(input, 0xFF, sizeof input);
    // Input n is bit n % 8 of byte n / 8: input 90 is bit 2 of byte 11, and 0xFF without 0x04 is
    // 0xFB.
    setInputBit(input, 90, false);
    EXPECT_EQ(0xFB, input[11]);
    EXPECT_FALSE(inputBit(input, 90));
    EXPECT_TRUE(inputBit(input, 89));
    setInputBit(input, 90, true);
    EXPECT_EQ(0xFF, input[11]);

    std::memset(input, 0, sizeof input);
    // Counter n is byte 14 + n and wraps at 256 both ways: 250 + 10 gives 4, 4 - 5 gives 255, and
    // 0 - 127 gives 129.
    input[14 + 23] = 250;
    addToCounter(input, 23, 10);
    EXPECT_EQ(4, input[37]);
    addToCounter(input, 23, -5);
    EXPECT_EQ(255, input[37]);
    addToCounter(input, 2, -127);
    EXPECT_EQ(129, input[16]);
}

TEST_F(VirtualBlockTest, FramesAreReportsWithANewFrameByte) {
    std::uint8_t report[outputReportLength] = {};
    // As the program sends them: each pass a read request with the old frame byte, then a new frame.
    const struct {
        std::uint8_t frameByte, group;
    } sent[] = {{0x55, 0}, {0xAA, 1}, {0xAA, 1}, {0x55, 2}, {0x55, 2}, {0xAA, 7}};
    for (const auto& s : sent) {
        report[0] = s.frameByte;
        report[1] = s.group;
        report[2] = static_cast<std::uint8_t>(report[2] + 1);  // tells the reports apart
        recordOutputReport(*block, report);
    }
    // Every report counts as a write, but only one whose first byte differs from the last frame's
    // counts as a frame. Reports 1, 2, 4 and 6 qualify; 3 and 5 repeat the byte before them.
    EXPECT_EQ(6u, block->writes.load());
    EXPECT_EQ(4u, block->frames.load());
    EXPECT_EQ(0, std::memcmp(report, block->output, outputReportLength));
    EXPECT_EQ(6, block->lastFrame[2]);
    EXPECT_EQ(7, block->lastFrame[1]);  // counted as a frame though no group of ours
    EXPECT_EQ(1, block->groupFrame[0][2]);
    EXPECT_EQ(2, block->groupFrame[1][2]);
    EXPECT_EQ(4, block->groupFrame[2][2]);
    // A group keeps the running frame number at which it was last sent, so 0 means it has not been
    // sent at all.
    EXPECT_EQ(1u, block->groupFrameNumber[0]);
    EXPECT_EQ(2u, block->groupFrameNumber[1]);
    EXPECT_EQ(3u, block->groupFrameNumber[2]);
    EXPECT_EQ(0u, block->groupFrameNumber[3]);
}
