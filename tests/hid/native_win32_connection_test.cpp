// The Windows device connection over a message-mode named pipe in place of a HID device: each
// pipe message is one report. What matters is the overlapped I/O: a read that outlasts its wait,
// a connection closed while a read is pending, the fixed report length of writes, and a device
// that goes away.
#ifdef _WIN32
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <string>
#include <vector>

#include "win32_connection.h"

using namespace std::chrono_literals;
using tolvane::hid::DeviceConnection;
using tolvane::hid::makeWin32Connection;

namespace {

class Win32ConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        static int serial = 0;
        const std::string name = "\\\\.\\pipe\\tolvane-native-" + std::to_string(GetCurrentProcessId()) + "-" +
                                 std::to_string(++serial);
        device = CreateNamedPipeA(name.c_str(), PIPE_ACCESS_DUPLEX,
                                  PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
        ASSERT_NE(device, INVALID_HANDLE_VALUE);
        HANDLE ours = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OVERLAPPED, nullptr);
        ASSERT_NE(ours, INVALID_HANDLE_VALUE);
        DWORD mode = PIPE_READMODE_MESSAGE;
        SetNamedPipeHandleState(ours, &mode, nullptr, nullptr);
        connection = makeWin32Connection(ours, 1 + 52, 1 + 50);
    }
    void TearDown() override {
        connection.reset();
        if (device != INVALID_HANDLE_VALUE) CloseHandle(device);
    }

    // The device's side: sends one input report.
    void send(const std::vector<std::uint8_t>& report) {
        DWORD n = 0;
        ASSERT_TRUE(WriteFile(device, report.data(), static_cast<DWORD>(report.size()), &n, nullptr));
    }
    // The device's side: the next output report received.
    std::vector<std::uint8_t> receive() {
        std::vector<std::uint8_t> buffer(4096);
        DWORD n = 0;
        if (!ReadFile(device, buffer.data(), static_cast<DWORD>(buffer.size()), &n, nullptr)) return {};
        buffer.resize(n);
        return buffer;
    }

    HANDLE device = INVALID_HANDLE_VALUE;
    std::unique_ptr<DeviceConnection> connection;
};

std::vector<std::uint8_t> inputReport(std::uint8_t seed) {
    std::vector<std::uint8_t> report(1 + 52);
    for (std::size_t i = 1; i < report.size(); ++i) report[i] = static_cast<std::uint8_t>(seed + i);
    return report;
}

TEST_F(Win32ConnectionTest, AReadThatOutlastsItsWaitIsPickedUpByTheNextCall) {
    std::uint8_t buffer[256] = {};
    const auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(connection->readReport(buffer, sizeof buffer, 50), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - began, 40ms);

    const auto report = inputReport(7);
    send(report);
    ASSERT_EQ(connection->readReport(buffer, sizeof buffer, 1000), 53);
    EXPECT_EQ(std::vector<std::uint8_t>(buffer, buffer + 53), report);

    send(inputReport(9));
    send(inputReport(11));
    ASSERT_EQ(connection->readReport(buffer, sizeof buffer, 1000), 53);
    EXPECT_EQ(buffer[1], 10);
    ASSERT_EQ(connection->readReport(buffer, sizeof buffer, 1000), 53);
    EXPECT_EQ(buffer[1], 12);
    EXPECT_EQ(connection->inputReportLength(), 53u);
    EXPECT_EQ(connection->outputReportLength(), 51u);
}

TEST_F(Win32ConnectionTest, ClosingWhileAReadIsPendingNeitherHangsNorLosesTheBuffer) {
    std::uint8_t buffer[256] = {};
    ASSERT_EQ(connection->readReport(buffer, sizeof buffer, 20), 0);  // now pending
    const auto began = std::chrono::steady_clock::now();
    connection.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - began, 1000ms);
    // A report sent now has nobody to land in; the device side just sees the pipe closed.
    DWORD n = 0;
    const auto report = inputReport(1);
    EXPECT_FALSE(WriteFile(device, report.data(), static_cast<DWORD>(report.size()), &n, nullptr));
}

TEST_F(Win32ConnectionTest, WritesAreExactlyTheOutputReportLong) {
    std::vector<std::uint8_t> frame(1 + 50 + 14);
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>(i);
    ASSERT_TRUE(connection->writeReport(frame.data(), frame.size()));
    EXPECT_EQ(receive(), std::vector<std::uint8_t>(frame.begin(), frame.begin() + 51)) << "cut to the report";

    std::vector<std::uint8_t> shortFrame = {0, 0xAA, 0x01};
    ASSERT_TRUE(connection->writeReport(shortFrame.data(), shortFrame.size()));
    std::vector<std::uint8_t> padded(51, 0);
    padded[1] = 0xAA;
    padded[2] = 0x01;
    EXPECT_EQ(receive(), padded) << "padded with zeros";
}

TEST_F(Win32ConnectionTest, ADeviceThatGoesAwayFailsReadsAndWrites) {
    std::uint8_t buffer[256] = {};
    ASSERT_EQ(connection->readReport(buffer, sizeof buffer, 20), 0);  // pending when it goes
    CloseHandle(device);
    device = INVALID_HANDLE_VALUE;
    EXPECT_EQ(connection->readReport(buffer, sizeof buffer, 1000), -1);
    std::uint8_t frame[51] = {};
    EXPECT_FALSE(connection->writeReport(frame, sizeof frame));
}

}  // namespace
#endif
