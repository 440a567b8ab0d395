// The connection policy: quiet calls, attempts, the stricter version check and its message.
#include "platform/testing/recording_frontend.h"
#include "sim_test_support.h"

using namespace tolvane;
using simtest::InProcessModule;
using simtest::ModuleOptions;

namespace {

constexpr const char* VersionText = "FSUIPC version is incorrect. Please install the newest version of FSUIPC.";

class SimConnectionTest : public simtest::SimLinkTest {
protected:
    // A member, so each test starts with empty dialog and close-request records and scripted
    // answers of its own.
    platform::RecordingFrontEnd frontEnd;
};

TEST_F(SimConnectionTest, FortyQuietCallsThenTheFortyFirstConnects) {
    InProcessModule sim;
    for (int call = 1; call <= 40; ++call) EXPECT_FALSE(ensureSimConnection()) << call;
    EXPECT_EQ(sim.module.exchanges(), 0u) << "no attempt in the quiet calls";
    EXPECT_EQ(connectAttempts, 40);
    EXPECT_TRUE(ensureSimConnection());
    // The counter goes up with each call that finds no link and returns to 0 on success, so a
    // later loss of the link starts a full quiet period.
    EXPECT_EQ(connectAttempts, 0);
    EXPECT_EQ(linkOpen, 1);
    EXPECT_TRUE(ensureSimConnection());
    EXPECT_TRUE(frontEnd.dialogs.empty());
}

TEST_F(SimConnectionTest, WithoutSimulatorEveryCallFromTheFortyFirstTriesSilently) {
    for (int call = 1; call <= 45; ++call) EXPECT_FALSE(ensureSimConnection());
    // The counter keeps growing past 40 and is not reset by a failed attempt. That is why the 46th
    // call below may try at once.
    EXPECT_EQ(connectAttempts, 45);
    EXPECT_EQ(ipcClient.ipcNameCounter, 0u) << "no window: attempts end before naming a block";
    InProcessModule sim;
    EXPECT_TRUE(ensureSimConnection()) << "the very next call finds the simulator";
    EXPECT_TRUE(frontEnd.dialogs.empty());
}

TEST_F(SimConnectionTest, AFailedExchangeWaitsFortyCallsForTheNextAttempt) {
    InProcessModule sim;
    connect();
    sim.module.setReply(0);
    exchangeWithSimulator(0);
    EXPECT_EQ(simConnected, 0);
    // The module answers properly again, so only the quiet calls can hold back the connection from
    // here on.
    sim.module.setReply(1);
    const std::uint32_t before = sim.module.exchanges();
    for (int call = 1; call <= 40; ++call) EXPECT_FALSE(ensureSimConnection());
    EXPECT_EQ(sim.module.exchanges(), before);
    EXPECT_TRUE(ensureSimConnection());
}

TEST_F(SimConnectionTest, TheStricterVersionCheck) {
    const struct {
        std::uint32_t moduleVersion;
        bool accepted;
    } cases[] = {{0x30400000, true}, {0x303FFFFF, false}, {0x19980005, false}, {0x40000000, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.moduleVersion);
        ModuleOptions options;
        options.moduleVersion = c.moduleVersion;
        InProcessModule sim(options);
        int result = -1;
        EXPECT_EQ(openSimLink(result), c.accepted);
        EXPECT_EQ(result, c.accepted ? IpcOk : IpcVersionMismatch);
        EXPECT_EQ(linkOpen, c.accepted ? 1 : 0);
        // A version refused by the stricter check comes from a link that ipcOpen had accepted, so
        // refusal must also close the client again.
        EXPECT_EQ(ipcClient.ipcView != nullptr, c.accepted);
        if (c.accepted) {
            EXPECT_FALSE(openSimLink(result));
            EXPECT_EQ(result, IpcAlreadyOpen);
        }
        closeSimLink();
        EXPECT_EQ(linkOpen, 0);
    }
}

TEST_F(SimConnectionTest, OpeningClearsWhatWasStagedWithoutALink) {
    InProcessModule sim;
    // Staged before there is a link, which sets the dirty mark that connecting has to clear.
    stageValue(0x311A, 121.5);
    backCourseRepeats = 5;
    connect();
    EXPECT_EQ(simStaging.com1StandbyDirty, 0);
    EXPECT_EQ(backCourseRepeats, 0);
    // Only the dirty mark goes; the staged value stays. 121.50 is held as 0x2150, one decimal
    // digit per 4 bits without the leading 1.
    EXPECT_EQ(simStaging.com1Standby, 0x2150);
}

TEST_F(SimConnectionTest, RetryAsksAgainOnTheNextCallAndCancelClosesTheMainWindow) {
    ModuleOptions options;
    // Above the limit of ipcOpen and below that of openSimLink, so the refusal comes from the
    // stricter check.
    options.moduleVersion = 0x30000000;
    InProcessModule sim(options);
    frontEnd.answers = {platform::DialogAnswer::Retry, platform::DialogAnswer::Cancel};
    // Forty quiet calls and one attempt, so exactly one dialog is due.
    for (int call = 1; call <= 41; ++call) EXPECT_FALSE(ensureSimConnection());
    ASSERT_EQ(frontEnd.dialogs, std::vector<std::string>{VersionText});
    frontEnd.processMessages();
    EXPECT_EQ(frontEnd.closeRequests, 0) << "Retry";
    // The counter is already past the quiet calls, so this call attempts again and uses the second
    // scripted answer.
    EXPECT_FALSE(ensureSimConnection());
    EXPECT_EQ(frontEnd.dialogs.size(), 2u);
    // Messages are handled before each look at closeRequests, so a posted request cannot be
    // missed.
    frontEnd.processMessages();
    EXPECT_EQ(frontEnd.closeRequests, 1) << "Cancel";
    EXPECT_EQ(simConnected, 0);
    EXPECT_EQ(linkOpen, 0);
}

TEST_F(SimConnectionTest, VersionFailureUnderTheFallbackClassShowsNothing) {
    ModuleOptions options;
    options.windowClass = "FS98MAIN";
    // One below the limit of ipcOpen. Under this class the failure has its own code,
    // IpcVersionMismatchFallback, and that one raises no dialog.
    options.moduleVersion = 0x19980004;
    InProcessModule sim(options);
    // Calls 41 to 43 are real attempts, so the silence is not just that of the quiet calls.
    for (int call = 1; call <= 43; ++call) EXPECT_FALSE(ensureSimConnection());
    EXPECT_TRUE(frontEnd.dialogs.empty());
    frontEnd.processMessages();
    EXPECT_EQ(frontEnd.closeRequests, 0);
}

TEST_F(SimConnectionTest, ClosingIsHarmlessInEveryState) {
    closeSimLink();
    closeSimLink();
    InProcessModule sim;
    connect();
    closeSimLink();
    EXPECT_EQ(linkOpen, 0);
    EXPECT_EQ(ipcClient.ipcView, nullptr);
    int result = -1;
    EXPECT_FALSE(runExchange(result));
    EXPECT_EQ(result, IpcNotOpen);
}

}  // namespace
