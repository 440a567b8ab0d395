#pragma once
// The devices the library knows, their handles and readers, and the watcher that finds arrivals
// and removals by enumerating again and again. Everything here is platform-neutral: the system's
// HID stack is behind HidBackend, the host window behind a post function.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "hid_backend.h"
#include "mchid.h"

namespace tolvane::hid {

// How often the watcher enumerates, and how long a reader waits before it looks at its stop flag.
constexpr std::chrono::milliseconds watchInterval{500};
constexpr int readerWaitMs = 100;
// The largest input report a reader takes in (report ID included).
constexpr std::size_t maxReportBytes = 4096;
// Used when a device does not say how long its output report is: our controller's 50 bytes plus
// the report ID.
constexpr std::uint32_t fallbackOutputReportLength = 1 + 50;

// Hands one notification (MCHID_ARRIVED ... MCHID_READ, device handle) to the host; called from
// the library's own threads, so it only queues the message: it must not block and must not call
// back into the library (stop() waits for those threads).
using HostPost = std::function<void(std::uint32_t code, McHidHandle handle)>;
// Takes one line of text for the user (stderr in the library).
using DiagnosticSink = std::function<void(const std::string& line)>;

class DeviceList {
public:
    DeviceList(HidBackend& backend, HostPost post, DiagnosticSink diagnostic);
    ~DeviceList();
    DeviceList(const DeviceList&) = delete;
    DeviceList& operator=(const DeviceList&) = delete;

    // One enumeration pass: removals (code 2), then arrivals (code 1), then one list-changed
    // (code 3) when anything changed; also retries opens that GetHandle asked for.
    void poll();
    // poll() now and then every interval on a thread of its own, until stop().
    void start(std::chrono::milliseconds interval = watchInterval);
    // Ends the watcher and every reader and closes every device; nothing is posted afterwards.
    void stop();

    std::uint32_t itemCount();
    McHidHandle item(std::uint32_t index);
    // The first present device with these IDs, opened if it is not yet; 0 when none is present.
    // The handle is returned even when the open fails, so that its removal still matches.
    McHidHandle handleFor(std::uint32_t vendorId, std::uint32_t productId);
    bool available(std::uint32_t vendorId, std::uint32_t productId);
    // The device's description; false for an unknown handle.
    bool info(McHidHandle handle, DeviceInfo& out);
    std::uint32_t inputReportLength(McHidHandle handle);
    std::uint32_t outputReportLength(McHidHandle handle);

    // Copies the latest input report (report ID first); false when none has arrived.
    bool read(McHidHandle handle, std::uint8_t* data);
    // Sends data[0] (report ID) and the output report's bytes after it.
    bool write(McHidHandle handle, const std::uint8_t* data);
    void setReadNotify(McHidHandle handle, bool on);
    bool readNotifyEnabled(McHidHandle handle);

private:
    struct Device;
    using DevicePtr = std::shared_ptr<Device>;

    DevicePtr find(McHidHandle handle);  // caller holds lock
    DevicePtr findPresent(std::uint32_t vendorId, std::uint32_t productId);  // caller holds lock
    McHidHandle nextHandle();
    bool ensureOpen(Device& device);           // caller holds lock
    void startReader(Device& device);          // caller holds lock
    static void stopReader(Device& device);    // without the lock: joins
    void readerLoop(Device* device, std::shared_ptr<DeviceConnection> connection);
    void watcherLoop(std::chrono::milliseconds interval);

    HidBackend& backend;
    HostPost post;
    DiagnosticSink diagnostic;

    std::mutex lock;
    std::vector<DevicePtr> devices;
    McHidHandle lastHandle = 0;
    bool stopped = false;

    std::mutex watchLock;
    std::condition_variable watchWake;
    bool watchStop = false;
    bool watchNow = false;  // a reader lost its device: look again at once
    std::thread watcher;
    std::mutex pollLock;  // one pass at a time (watcher and direct callers)
};

}  // namespace tolvane::hid
