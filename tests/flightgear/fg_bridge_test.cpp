// The serve loop without FlightGear: a test socket plays FlightGear's two channels. The program's
// simulator window exists only while lines arrive, writes leave as datagrams, and FlightGear
// coming back is a reload.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fg_bridge.h"
#include "platform/sim_transport.h"

#include <gtest/gtest.h>

using namespace tolvane::flightgear;
namespace sm = tolvane::simmodule;

namespace {

// FlightGear's side: sends output lines to the bridge, receives its input lines.
class FakeFlightGear {
public:
    FakeFlightGear() {
        fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        // Port 0 lets the kernel choose a free port, so two runs at once do not collide.
        // getsockname reads the choice back, and port keeps it in host byte order for the link to
        // send to.
        sockaddr_in a = loopback(0);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t size = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
        port = ntohs(a.sin_port);
    }
    ~FakeFlightGear() { close(fd); }
    void sendTo(int to, const std::string& line) {
        const sockaddr_in a = loopback(to);
        sendto(fd, line.data(), line.size(), 0, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    }
    // Takes one datagram, waiting up to timeoutMs for it. A timeout, a failed poll or recv and an
    // empty datagram all come back as an empty string, and bytes past 512 are cut off.
    std::string receive(int timeoutMs) {
        pollfd pf{fd, POLLIN, 0};
        if (poll(&pf, 1, timeoutMs) <= 0) return "";
        char buffer[512];
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : "";
    }
    int port = 0;

private:
    static sockaddr_in loopback(int p) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(p));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return a;
    }
    int fd = -1;
};

// Builds a complete output line with zero in every field. The first zero has no tab before it, so
// the loop starts at 1: a fieldCount of 3 gives 0, tab, 0, tab, 0 and a newline.
std::string quietLine(const std::vector<MappingRow>& rows) {
    const OutputLayout layout = outputLayout(rows);
    std::string line = "0";
    for (std::size_t i = 1; i < layout.fieldCount; ++i) line += "\t0";
    return line + "\n";
}

class BridgeTest : public testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        if (old) savedRuntime = old;
        char pattern[] = "/tmp/fg-bridge-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        runtime = pattern;
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        std::string error;
        // The link listens on port 0, so line() has to ask listenPort() where to send.
        ASSERT_TRUE(link.open(0, flightGear.port, error)) << error;
        bridge = std::make_unique<Bridge>(module, adapter, link);
        bridge->report = [this](const std::string& text, bool error) { reports.push_back((error ? "! " : "") + text); };
    }
    void TearDown() override {
        // The bridge goes first, while its runtime directory and the members it was built on still
        // exist.
        bridge.reset();
        // An unset and an empty variable both leave savedRuntime empty, and both end up unset.
        if (savedRuntime.empty()) unsetenv("XDG_RUNTIME_DIR");
        else setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
        std::filesystem::remove_all(runtime);
    }
    bool windowThere() { return platform::findSimWindow("UIPCMAIN") != 0; }
    // Sends one full line and lets the bridge take it at t0 plus ms. The time is an argument, so a
    // test can cover 20 seconds without sleeping.
    void line(int ms) {
        flightGear.sendTo(link.listenPort(), quietLine(adapter.rows()));
        bridge->step(500, t0 + std::chrono::milliseconds(ms));
    }

    std::string runtime, savedRuntime;
    sm::SimModule module{sm::ModuleOptions{}};
    Adapter adapter{module, Family::C172p};
    FakeFlightGear flightGear;
    UdpLink link;
    std::unique_ptr<Bridge> bridge;
    std::vector<std::string> reports;
    Clock::time_point t0 = Clock::now();
};

TEST_F(BridgeTest, WindowOnlyWhileFlightGearSends) {
    bridge->step(0, t0);
    EXPECT_FALSE(bridge->serving());
    EXPECT_FALSE(windowThere());

    line(0);
    ASSERT_TRUE(bridge->serving());
    EXPECT_TRUE(windowThere());
    line(3000);
    EXPECT_TRUE(bridge->serving());

    // One millisecond beyond StaleAfter, counted from the line at 3000, with no new line sent.
    bridge->step(0, t0 + std::chrono::milliseconds(3000) + Bridge::StaleAfter + std::chrono::milliseconds(1));
    EXPECT_FALSE(bridge->serving());
    EXPECT_FALSE(windowThere());
    // Read while the window is gone, so the comparison below sees just the change made by the
    // return.
    const std::uint32_t before = module.get(0x3F02, 2);

    line(20000);
    EXPECT_TRUE(bridge->serving());
    EXPECT_TRUE(windowThere());
    EXPECT_EQ(module.get(0x3F02, 2), before + 1) << "coming back is a reload";
    // Start, loss and return make three reports; the line at 3000 adds none.
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_NE(reports[1].find("went away"), std::string::npos);
}

TEST_F(BridgeTest, ProgramWritesLeaveAsDatagrams) {
    line(0);
    std::vector<std::uint8_t> block(64, 0);
    // The three 32-bit words fill bytes 0 to 11. The second is the offset and the third the data
    // size, so the two data bytes follow at 12 and 13. Low byte first they make 0x7700, the BCD
    // form of 7700.
    const std::uint32_t record[] = {2, 0x0354, 2};
    std::memcpy(block.data(), record, sizeof record);
    block[12] = 0x00, block[13] = 0x77;  // squawk 7700
    ASSERT_EQ(module.answerBlock(block.data(), block.size(), 0), 1u);
    bridge->step(0, t0 + std::chrono::milliseconds(10));
    const std::string got = flightGear.receive(1000);
    ASSERT_FALSE(got.empty());
    std::size_t key = 0;
    double value = 0;
    // The datagram holds a row's index in adapter.rows(), a tab and the value, so the index has to
    // lead back to the transponder's property.
    ASSERT_EQ(std::sscanf(got.c_str(), "%zu\t%lf", &key, &value), 2) << got;
    EXPECT_STREQ(adapter.rows()[key].property, "/instrumentation/transponder/id-code");
    EXPECT_EQ(value, 7700);
}

TEST_F(BridgeTest, ForeignLinesAreReportedOnceAndOpenNothing) {
    // Three fields do not fit the layout. The same line goes out twice to show that the second one
    // adds no report.
    flightGear.sendTo(link.listenPort(), "1\t2\t3\n");
    bridge->step(500, t0);
    flightGear.sendTo(link.listenPort(), "1\t2\t3\n");
    bridge->step(500, t0);
    EXPECT_FALSE(bridge->serving());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].rfind("! ", 0), 0u);
}

}  // namespace
