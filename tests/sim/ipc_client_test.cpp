// The IPC client against the real transport and the module stand-in: block layout, limits,
// result codes and a peer that spoils the block.
#include <array>
#include <cstring>

#include "sim_test_support.h"

using namespace tolvane;
using simtest::InProcessModule;
using simtest::ModuleOptions;

namespace {

class IpcClientTest : public simtest::SimLinkTest {};

// Takes a byte offset from the start of the block, which need not be a multiple of 4: a 3-byte
// write moves the following records to odd offsets. Valid only while the link is open, since
// closing sets ipcView to null.
std::uint32_t wordAt(std::uint32_t at) { return simtest::u32At(ipcClient.ipcView + at); }

TEST_F(IpcClientTest, OpenReadsVersionsWritesClientVersionAndKeepsLowSimulatorWord) {
    InProcessModule sim;
    openClient();
    EXPECT_EQ(ipcClient.interfaceVersion, 0x40000000u);
    // The low half of the word at 0x3308, which holds 0xFADE0007 by default; the high half is the
    // check pattern.
    EXPECT_EQ(ipcClient.simVersion, 7u);
    EXPECT_EQ(sim.module.clientVersion(), 1004);
    // One attempt sufficed: both versions came back in the first block.
    EXPECT_EQ(sim.module.exchanges(), 1u);
    // Each attempt costs one sleep of 100 ms, so the list of sleeps also counts the attempts.
    EXPECT_EQ(clock.sleeps, std::vector<std::uint32_t>{100});
    EXPECT_EQ(ipcClient.ipcNext, ipcClient.ipcView);
}

TEST_F(IpcClientTest, BlockHoldsTheQueuedRecordsByteForByte) {
    InProcessModule sim;
    openClient();
    std::uint32_t version = 0;
    // Three bytes on purpose: records are packed without padding, so the next one starts at 20 +
    // 12 + 3 = 35.
    const std::uint8_t bytes[3] = {0x34, 0x12, 0x56};
    int result = -1;
    ASSERT_TRUE(ipcRead(0x3304, 4, &version, result));
    ASSERT_TRUE(ipcWrite(0x0BAC, 3, bytes, result));
    ASSERT_TRUE(ipcRead(0x0C29, 4, nullptr, result));
    ASSERT_TRUE(ipcRead(0x3308, 0, &version, result));

    // read: id, offset, size, tag (an index of ours, 0 = no destination), zeroed data
    EXPECT_EQ(wordAt(0), 1u);
    EXPECT_EQ(wordAt(4), 0x3304u);
    EXPECT_EQ(wordAt(8), 4u);
    EXPECT_EQ(wordAt(12), 1u);
    EXPECT_EQ(wordAt(16), 0u);
    // write: id, offset, size, the bytes themselves
    EXPECT_EQ(wordAt(20), 2u);
    EXPECT_EQ(wordAt(24), 0x0BACu);
    EXPECT_EQ(wordAt(28), 3u);
    EXPECT_EQ(0, std::memcmp(ipcClient.ipcView + 32, bytes, 3));
    EXPECT_EQ(wordAt(35), 1u);
    EXPECT_EQ(wordAt(39), 0x0C29u);
    EXPECT_EQ(wordAt(43), 4u);
    // A null destination gets tag 0 and uses up no index, which is why the last read below carries
    // tag 2 and not 3.
    EXPECT_EQ(wordAt(47), 0u);
    // a read of 0 bytes is a bare header
    EXPECT_EQ(wordAt(55), 1u);
    EXPECT_EQ(wordAt(63), 0u);
    EXPECT_EQ(wordAt(67), 2u);
    // 20 + 15 + 20 + 16 = 71: two reads of 4 bytes, a write of 3 and a bare header.
    EXPECT_EQ(ipcClient.ipcNext - ipcClient.ipcView, 71);

    ASSERT_TRUE(ipcProcess(result));
    EXPECT_EQ(result, IpcOk);
    EXPECT_EQ(version, 0x40000000u);
    // The terminator is not part of the queue; processing puts it behind the last record. That is
    // why the limit test has to allow 4 more bytes than the records take.
    EXPECT_EQ(wordAt(71), 0u) << "terminator";
    // The third record starts at 35 and its data follows the 16-byte header, at 51.
    EXPECT_EQ(0, std::memcmp(ipcClient.ipcView + 51, "12.3", 4)) << "undelivered read still filled in the block";
    // The bytes 34 12 56 read back little-endian, and the fourth, which the write did not cover,
    // is still zero.
    EXPECT_EQ(sim.module.get(0x0BAC, 4), 0x00561234u);
    EXPECT_EQ(ipcClient.ipcNext, ipcClient.ipcView);
}

TEST_F(IpcClientTest, RequestsMayFillTheBlockUpToTheLimitAndNotOneByteMore) {
    InProcessModule sim;
    openClient();
    // Static keeps this buffer of nearly 32 KB off the stack.
    static std::array<std::uint8_t, IpcRequestLimit> buffer;
    int result = -1;
    // 16 + n + 4 == 0x7F00 exactly
    EXPECT_FALSE(ipcRead(0x0000, IpcRequestLimit - 20 + 1, buffer.data(), result));
    EXPECT_EQ(result, IpcBlockFull);
    // A refused request leaves the queue position where it was, so the caller can go on with a
    // smaller one.
    EXPECT_EQ(ipcClient.ipcNext, ipcClient.ipcView);
    EXPECT_TRUE(ipcRead(0x0000, IpcRequestLimit - 20, buffer.data(), result));
    // Only the 4 bytes kept for the terminator remain, so even a bare header of 16 or 12 bytes is
    // refused.
    EXPECT_FALSE(ipcRead(0x0000, 0, nullptr, result));
    EXPECT_EQ(result, IpcBlockFull);
    EXPECT_FALSE(ipcWrite(0x0000, 0, buffer.data(), result));
    EXPECT_EQ(result, IpcBlockFull);
    EXPECT_EQ(ipcClient.ipcNext - ipcClient.ipcView, static_cast<long>(IpcRequestLimit - 4));
    ASSERT_TRUE(ipcProcess(result));

    // the same for a write: 12 + n + 4
    EXPECT_FALSE(ipcWrite(0x0000, IpcRequestLimit - 16 + 1, buffer.data(), result));
    EXPECT_EQ(result, IpcBlockFull);
    EXPECT_TRUE(ipcWrite(0x0000, IpcRequestLimit - 16, buffer.data(), result));
    // Sizes near 2^32 must not wrap around the test.
    EXPECT_FALSE(ipcRead(0x0000, 0xFFFFFFF0u, buffer.data(), result));
    EXPECT_EQ(result, IpcBlockFull);
}

TEST_F(IpcClientTest, ResultCodesOfTheLinkAndTheQueue) {
    int result = -1;
    std::uint32_t v = 0;
    // closed
    EXPECT_FALSE(ipcRead(0x3304, 4, &v, result));
    EXPECT_EQ(result, IpcNotOpen);
    EXPECT_FALSE(ipcWrite(0x3304, 4, &v, result));
    EXPECT_EQ(result, IpcNotOpen);
    EXPECT_FALSE(ipcProcess(result));
    EXPECT_EQ(result, IpcNotOpen);
    // no simulator window
    EXPECT_FALSE(ipcOpen(0, result));
    EXPECT_EQ(result, IpcNoSimulatorWindow);
    EXPECT_EQ(ipcClient.ipcNameCounter, 0u) << "failure 2 comes before the naming step";

    InProcessModule sim;
    openClient();
    // A second open is refused without disturbing the first, as the exchange further down
    // confirms.
    EXPECT_FALSE(ipcOpen(0, result));
    EXPECT_EQ(result, IpcAlreadyOpen);
    // the link still works
    EXPECT_FALSE(ipcProcess(result));
    EXPECT_EQ(result, IpcNothingQueued);
    ASSERT_TRUE(ipcRead(0x3304, 4, &v, result));
    ASSERT_TRUE(ipcProcess(result));
    EXPECT_EQ(v, 0x40000000u);
    // close is safe in any state
    ipcClose();
    ipcClose();
    EXPECT_EQ(ipcClient.ipcView, nullptr);
    EXPECT_FALSE(ipcRead(0x3304, 4, &v, result));
    EXPECT_EQ(result, IpcNotOpen);
}

TEST_F(IpcClientTest, VersionChecksGiveTheirCodes) {
    struct Case {
        const char* name;
        const char* windowClass;
        std::uint32_t moduleVersion;
        std::uint32_t word3308;  // 0: the default check pattern
        std::uint32_t required;
        int expected;
    };
    // The rows sit on both sides of each limit: 0x19980005 is the lowest interface accepted, and
    // the pattern 0xFADF differs from 0xFADE in one bit. A required version of 0 accepts whatever
    // simulator answers, while 8 fails against the module's default of 7.
    const Case cases[] = {
        {"lowest accepted interface", "UIPCMAIN", 0x19980005, 0, 0, IpcOk},
        {"interface too old", "UIPCMAIN", 0x19980004, 0, 0, IpcVersionMismatch},
        {"wrong check pattern", "UIPCMAIN", 0x40000000, 0xFADF0007, 0, IpcVersionMismatch},
        {"fallback class, too old", "FS98MAIN", 0x19980004, 0, 0, IpcVersionMismatchFallback},
        {"fallback class, fine", "FS98MAIN", 0x40000000, 0, 0, IpcOk},
        {"required simulator differs", "UIPCMAIN", 0x40000000, 0, 8, IpcWrongSimulatorVersion},
        {"required simulator matches", "UIPCMAIN", 0x40000000, 0, 7, IpcOk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModuleOptions options;
        options.windowClass = c.windowClass;
        options.moduleVersion = c.moduleVersion;
        // Built anew for each case and destroyed at the end of the pass, so the window of one case
        // cannot be found by the next.
        InProcessModule sim(options);
        if (c.word3308) sim.module.set(0x3308, 4, c.word3308);
        int result = -1;
        EXPECT_EQ(ipcOpen(c.required, result), c.expected == IpcOk);
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(ipcClient.ipcView != nullptr, c.expected == IpcOk) << "a failed open leaves nothing open";
        // Without this, the case after a successful open would get IpcAlreadyOpen instead of its
        // own code.
        ipcClose();
    }
}

TEST_F(IpcClientTest, AZeroVersionIsAskedFiveTimesThenRefused) {
    InProcessModule sim;
    // A zero version counts as no answer yet, so the client asks again; a version that is merely
    // too old is an answer.
    sim.module.set(0x3304, 4, 0);
    int result = -1;
    EXPECT_FALSE(ipcOpen(0, result));
    EXPECT_EQ(result, IpcVersionMismatch);
    EXPECT_EQ(sim.module.exchanges(), 5u);
    EXPECT_EQ(clock.sleeps, std::vector<std::uint32_t>(5, 100));
}

TEST_F(IpcClientTest, EveryOpenNamesANewBlockAndNeverTakesOverAnExistingOne) {
    InProcessModule sim;
    char name[260];
    // The process id appears in hexadecimal, followed by the counter, so names differ between
    // processes and between opens of one process.
    formatBlockName(name, sizeof name, 0x1A2C, 1);
    EXPECT_STREQ(name, "FsasmLib:IPC:1A2C:1");

    openClient();
    EXPECT_EQ(ipcClient.ipcNameCounter, 1u);
    ipcClose();
    openClient();
    EXPECT_EQ(ipcClient.ipcNameCounter, 2u);
    ipcClose();

    // Someone else holds the name the next open would choose.
    formatBlockName(name, sizeof name, platform::currentProcessId(), 3);
    platform::SimMapping squatter = platform::createSharedBlock(name, IpcBlockSize);
    ASSERT_NE(squatter, nullptr);
    int result = -1;
    EXPECT_FALSE(ipcOpen(0, result));
    EXPECT_EQ(result, IpcCreateMappingFailed);
    EXPECT_EQ(ipcClient.ipcView, nullptr);
    // The squatter's block is untouched and still there.
    void* view = platform::mapSharedBlock(squatter);
    // Mapping it still works, so the failed open did not remove a block it had not created.
    EXPECT_NE(view, nullptr);
    if (view) platform::unmapSharedBlock(view);
    platform::closeSharedBlock(squatter);
    // The next open moves on to a fresh name.
    openClient();
    // The failed open used up number 3. Had the counter stayed at 2, this open would have chosen 3
    // once more.
    EXPECT_EQ(ipcClient.ipcNameCounter, 4u);
}

TEST_F(IpcClientTest, ReplyOtherThanOneDeliversNothingAndIsNotSentAgain) {
    InProcessModule sim;
    openClient();
    // One value on each side of 1: only exactly 1 counts as success, not just any nonzero reply.
    for (std::uint32_t reply : {0u, 2u}) {
        SCOPED_TRACE(reply);
        sim.module.setReply(reply);
        // A recognisable filler, so that a delivery of zeros would be noticed as well.
        std::uint32_t v = 0xAAAAAAAA;
        int result = -1;
        ASSERT_TRUE(ipcRead(0x3304, 4, &v, result));
        EXPECT_FALSE(ipcProcess(result));
        EXPECT_EQ(result, IpcRejected);
        EXPECT_EQ(v, 0xAAAAAAAAu);
        EXPECT_FALSE(ipcProcess(result));
        EXPECT_EQ(result, IpcNothingQueued) << "nothing of the failed exchange is sent again";
    }
}

TEST_F(IpcClientTest, SlowModuleTimesOutAfterNineAttempts) {
    InProcessModule sim;
    openClient();
    sim.module.setDelayMs(300);
    // 20 ms against a module that takes 300 ms makes each attempt run out without a long test.
    platform::setSimSendTimeoutOverride(20);
    // Drops the sleep made by the open, so the list below holds only those of the failing
    // exchange.
    clock.sleeps.clear();
    std::uint32_t v = 0;
    int result = -1;
    ASSERT_TRUE(ipcRead(0x3304, 4, &v, result));
    EXPECT_FALSE(ipcProcess(result));
    EXPECT_EQ(result, IpcTimeout);
    EXPECT_EQ(clock.sleeps, std::vector<std::uint32_t>(9, 100));
    EXPECT_EQ(v, 0u);
    EXPECT_FALSE(ipcProcess(result));
    EXPECT_EQ(result, IpcNothingQueued);
}

TEST_F(IpcClientTest, VanishedModuleIsASystemError) {
    InProcessModule sim;
    openClient();
    sim.stop();
    std::uint32_t v = 0;
    int result = -1;
    ASSERT_TRUE(ipcRead(0x3304, 4, &v, result));
    EXPECT_FALSE(ipcProcess(result));
    // With the module gone the send itself fails, which is reported apart from a module that is
    // present but slow. Both cases use up the same nine attempts.
    EXPECT_EQ(result, IpcSendFailed);
    EXPECT_EQ(clock.sleeps.size(), 1u + 9u) << "the open's sleep and one per failed attempt";
}

// Stores little-endian byte by byte, since the records it patches may start at unaligned offsets
// such as 38.
void putWord(std::uint8_t* at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A peer that rewrites ids, sizes and tags must not steer where the client reads or writes
// (the sanitizers catch any access outside the block or the destinations).
TEST_F(IpcClientTest, HostilePeerCannotSteerDelivery) {
    InProcessModule sim;
    openClient();
    sim.module.set(0x0100, 4, 0x11223344);
    sim.module.set(0x0200, 2, 0x5566);
    sim.module.set(0x0300, 4, 0x99AABBCC);
    // Records at 0 (16 + 4), 20 (16 + 2) and 38 (16 + 4).
    sim.module.tamper = [](std::uint8_t* block, std::size_t) {
        putWord(block + 8, 0x7FFFFFFF);   // a size far beyond the block
        putWord(block + 12, 0xDEADBEEF);  // a tag that is no index of ours
        putWord(block + 28, 0x00010000);
        putWord(block + 32, 3);           // the third destination's index
        putWord(block + 38, 7);           // an unknown id, which would end a walk
        putWord(block + 50, 1);
    };
    // The guard words on both sides of the value would change if a delivery ran past its 4 bytes.
    struct Guarded {
        std::uint32_t before = 0xCAFEBABE;
        std::uint32_t value = 0;
        std::uint32_t after = 0xCAFEBABE;
    } first, third;
    std::uint16_t second = 0;
    int result = -1;
    ASSERT_TRUE(ipcRead(0x0100, 4, &first.value, result));
    ASSERT_TRUE(ipcRead(0x0200, 2, &second, result));
    ASSERT_TRUE(ipcRead(0x0300, 4, &third.value, result));
    ASSERT_TRUE(ipcProcess(result));
    // Each value arrives at its own destination although the tags of the second and third records
    // were swapped to 3 and 1, so delivery cannot depend on what the block says after the
    // exchange.
    EXPECT_EQ(first.value, 0x11223344u);
    EXPECT_EQ(second, 0x5566);
    EXPECT_EQ(third.value, 0x99AABBCCu);
    for (const Guarded* g : {&first, &third}) {
        EXPECT_EQ(g->before, 0xCAFEBABEu);
        EXPECT_EQ(g->after, 0xCAFEBABEu);
    }

    // Junk over the whole block reaches only the destinations, in their own sizes.
    sim.module.tamper = [](std::uint8_t* block, std::size_t size) { std::memset(block, 0xA5, size); };
    ASSERT_TRUE(ipcRead(0x0100, 4, &first.value, result));
    ASSERT_TRUE(ipcRead(0x0200, 2, &second, result));
    ASSERT_TRUE(ipcProcess(result));
    // The data itself is the peer's to choose, so junk arrives as junk; what must hold is the
    // length, 4 bytes here and 2 for the second read.
    EXPECT_EQ(first.value, 0xA5A5A5A5u);
    EXPECT_EQ(second, 0xA5A5);
    EXPECT_EQ(first.before, 0xCAFEBABEu);
    EXPECT_EQ(first.after, 0xCAFEBABEu);
}

}  // namespace
