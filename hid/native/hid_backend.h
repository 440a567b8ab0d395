#pragma once
// What the device list needs from the operating system's HID stack: enumerate the devices and
// open one. One implementation per platform (hidapi on Linux, SetupAPI and hid.dll on Windows),
// and a fake in the tests.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tolvane::hid {

struct DeviceInfo {
    std::string path;  // the system's name of the device node or interface
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint16_t release = 0;  // bcdDevice
    std::string vendorName;     // UTF-8
    std::string productName;
    std::string serialNumber;
};

// One opened device. readReport is only ever called by the device's reader thread; writeReport
// may come from any thread, so implementations serialise writes themselves.
class DeviceConnection {
public:
    virtual ~DeviceConnection() = default;
    // Waits up to timeoutMs for one input report and stores the report ID (0 for a device without
    // numbered reports) followed by the report's bytes. Returns the number of bytes stored, 0 when
    // nothing came in time, -1 when the device failed or is gone.
    virtual int readReport(std::uint8_t* buffer, std::size_t size, int timeoutMs) = 0;
    // Sends one output report: data[0] is the report ID, then the report's bytes.
    virtual bool writeReport(const std::uint8_t* data, std::size_t length) = 0;
    // Report lengths including the report-ID byte, 0 when unknown.
    virtual std::uint32_t inputReportLength() const = 0;
    virtual std::uint32_t outputReportLength() const = 0;
};

enum class OpenError { None, PermissionDenied, Other };

struct OpenResult {
    std::unique_ptr<DeviceConnection> connection;  // null when the open failed
    OpenError error = OpenError::None;
    std::string text;  // why it failed and what the user can do, one line
};

class HidBackend {
public:
    virtual ~HidBackend() = default;
    // Every HID device present now, whatever its vendor; called from the watcher thread.
    virtual std::vector<DeviceInfo> enumerate() = 0;
    virtual OpenResult open(const DeviceInfo& device) = 0;
};

// The backend of the platform the library is built for.
std::unique_ptr<HidBackend> makeSystemBackend();

}  // namespace tolvane::hid
