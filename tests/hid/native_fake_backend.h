/*
 * Runs a DeviceList against devices held in memory. An open that is not refused makes a new
 * FakeDevice, shared between the FakeConnection that the list owns and the test, so the test can
 * still look at it after the list has closed it. Reports go from feed() through readReport() to
 * the list's reader, and the notifications end up in RecordingHost. Both sides run on different
 * threads, so each fake guards its state with a mutex, and waits use condition variables.
 * pollWith() sets the listing, runs one pass and collects the events, in that order.
 */
#pragma once
// A stand-in for the system's HID stack: the test says which devices are present, which opens
// fail, and feeds or fails each opened device's reads; the device list runs against it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "device_list.h"
#include "hid_backend.h"

namespace nativetest {

using namespace tolvane::hid;
using namespace std::chrono_literals;

// What the test sees of one opened device.
struct FakeDevice {
    // Guards the fields below, which the test and the list's threads both use.
    std::mutex m;
    // Signals in both directions: feed() and fail() wake a reader, and a reader that starts
    // waiting wakes waitUntilBlocked(). Hence notify_all throughout.
    std::condition_variable cv;
    std::deque<std::vector<std::uint8_t>> reports;  // report ID first
    std::vector<std::vector<std::uint8_t>> written;
    bool failed = false;  // unplugged: reads and writes fail
    bool closed = false;
    int waitingReads = 0;  // readers blocked in readReport right now

    void feed(std::vector<std::uint8_t> report) {
        {
            std::lock_guard<std::mutex> hold(m);
            reports.push_back(std::move(report));
        }
        cv.notify_all();
    }
    // Lasts for the life of this FakeDevice, as nothing resets failed. A device that is plugged in
    // again is a new FakeDevice from the next open.
    void fail() {
        {
            std::lock_guard<std::mutex> hold(m);
            failed = true;
        }
        cv.notify_all();
    }
    // Returns false if no reader is waiting within the limit. Tests call it before fail() or a
    // stop, so that they interrupt a read in progress.
    bool waitUntilBlocked(std::chrono::milliseconds limit = 2000ms) {
        std::unique_lock<std::mutex> hold(m);
        return cv.wait_for(hold, limit, [&] { return waitingReads > 0; });
    }
    bool isClosed() {
        std::lock_guard<std::mutex> hold(m);
        return closed;
    }
    std::vector<std::vector<std::uint8_t>> writes() {
        std::lock_guard<std::mutex> hold(m);
        return written;
    }
};

class FakeConnection final : public DeviceConnection {
public:
    FakeConnection(std::shared_ptr<FakeDevice> device_, std::uint32_t in, std::uint32_t out)
        : device(std::move(device_)), inLength(in), outLength(out) {}
    // Destroying the connection is how the list closes a device, so isClosed() turns true when the
    // list lets go of it.
    ~FakeConnection() override {
        std::lock_guard<std::mutex> hold(device->m);
        device->closed = true;
    }

    // Blocks like a real read: until a report comes, the device fails or the wait is over.
    int readReport(std::uint8_t* buffer, std::size_t size, int timeoutMs) override {
        std::unique_lock<std::mutex> hold(device->m);
        // Counted under the lock, which is released only once the wait really begins. A read that
        // finds a report at once is therefore not seen as blocked.
        ++device->waitingReads;
        device->cv.notify_all();
        device->cv.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                            [&] { return device->failed || !device->reports.empty(); });
        --device->waitingReads;
        // Failure comes before queued reports: what was fed but not yet read is lost with the
        // device. A timeout gives 0 instead.
        if (device->failed) return -1;
        if (device->reports.empty()) return 0;
        std::vector<std::uint8_t> report = std::move(device->reports.front());
        device->reports.pop_front();
        // A report longer than the buffer is cut and its rest dropped: 53 bytes into a buffer of
        // 16 give 16.
        const std::size_t n = std::min(report.size(), size);
        std::copy(report.begin(), report.begin() + static_cast<std::ptrdiff_t>(n), buffer);
        return static_cast<int>(n);
    }

    bool writeReport(const std::uint8_t* data, std::size_t length) override {
        std::lock_guard<std::mutex> hold(device->m);
        if (device->failed) return false;
        device->written.emplace_back(data, data + length);
        return true;
    }

    std::uint32_t inputReportLength() const override { return inLength; }
    std::uint32_t outputReportLength() const override { return outLength; }

private:
    std::shared_ptr<FakeDevice> device;
    std::uint32_t inLength, outLength;
};

class FakeBackend final : public HidBackend {
public:
    std::vector<DeviceInfo> enumerate() override {
        std::lock_guard<std::mutex> hold(m);
        return present;
    }

    OpenResult open(const DeviceInfo& info) override {
        std::lock_guard<std::mutex> hold(m);
        // Refused attempts count as well, so that a test can see retries.
        ++opens;
        OpenResult result;
        auto refused = refusals.find(info.path);
        if (refused != refusals.end()) {
            result.error = refused->second;
            result.text = refused->second == OpenError::PermissionDenied ? "permission denied; see the rule"
                                                                         : "no such device";
            return result;
        }
        // Starts with no reports and no failure, whatever became of an earlier device on this
        // path. The map then refers to the new one, and the old one lives on as long as somebody
        // holds it.
        auto device = std::make_shared<FakeDevice>();
        opened[info.path] = device;
        result.connection = std::make_unique<FakeConnection>(device, inputLength, outputLength);
        return result;
    }

    void setPresent(std::vector<DeviceInfo> devices) {
        std::lock_guard<std::mutex> hold(m);
        present = std::move(devices);
    }
    // Affects later opens alone; a connection that is already open keeps working until fail().
    void refuse(const std::string& path, OpenError why) {
        std::lock_guard<std::mutex> hold(m);
        refusals[path] = why;
    }
    void allow(const std::string& path) {
        std::lock_guard<std::mutex> hold(m);
        refusals.erase(path);
    }
    // The device behind the latest open of this path.
    std::shared_ptr<FakeDevice> device(const std::string& path) {
        std::lock_guard<std::mutex> hold(m);
        auto found = opened.find(path);
        // Null if no open of this path has succeeded. A refused open leaves the earlier device in
        // place.
        return found == opened.end() ? nullptr : found->second;
    }
    int openCount() {
        std::lock_guard<std::mutex> hold(m);
        return opens;
    }

    // Report ID plus data. Both lengths are copied into a connection at open, so a change reaches
    // later opens alone.
    std::uint32_t inputLength = 1 + 52;
    std::uint32_t outputLength = 1 + 50;

private:
    std::mutex m;
    std::vector<DeviceInfo> present;
    std::map<std::string, OpenError> refusals;
    std::map<std::string, std::shared_ptr<FakeDevice>> opened;
    int opens = 0;
};

struct Event {
    std::uint32_t code;
    McHidHandle handle;
    bool operator==(const Event&) const = default;
};

// The host's side: every notification in the order posted.
class RecordingHost {
public:
    HostPost poster() {
        // The function keeps a pointer to this host, so the host must outlive each thread that
        // posts through it.
        return [this](std::uint32_t code, McHidHandle handle) {
            {
                std::lock_guard<std::mutex> hold(m);
                events.push_back({code, handle});
            }
            cv.notify_all();
        };
    }
    // The events since the last take, and forget them.
    std::vector<Event> take() {
        std::lock_guard<std::mutex> hold(m);
        return std::exchange(events, {});
    }
    // Also true for an event posted before the call, and it leaves the event in the list. To wait
    // for a second event of the same kind, call take() first.
    bool waitFor(const Event& wanted, std::chrono::milliseconds limit = 2000ms) {
        std::unique_lock<std::mutex> hold(m);
        return cv.wait_for(hold, limit,
                           [&] { return std::find(events.begin(), events.end(), wanted) != events.end(); });
    }
    std::size_t count(std::uint32_t code) {
        std::lock_guard<std::mutex> hold(m);
        return static_cast<std::size_t>(
            std::count_if(events.begin(), events.end(), [&](const Event& e) { return e.code == code; }));
    }

private:
    std::mutex m;
    std::condition_variable cv;
    std::vector<Event> events;
};

inline DeviceInfo hidDevice(const std::string& path, std::uint16_t vendor, std::uint16_t product) {
    DeviceInfo info;
    info.path = path;
    info.vendorId = vendor;
    info.productId = product;
    return info;
}

// Members in this order so that the list goes first and its threads never outlive the fakes.
class DeviceListFixture : public ::testing::Test {
protected:
    FakeBackend backend;
    RecordingHost host;
    std::mutex linesLock;
    std::vector<std::string> lines;
    // The callback uses linesLock and lines, possibly from the list's own threads, so both have to
    // exist before the list and outlive it.
    DeviceList list{backend, host.poster(), [this](const std::string& line) {
                        std::lock_guard<std::mutex> hold(linesLock);
                        lines.push_back(line);
                    }};

    std::vector<std::string> diagnostics() {
        std::lock_guard<std::mutex> hold(linesLock);
        return lines;
    }
    // Polls with these devices present and returns what was notified.
    std::vector<Event> pollWith(std::vector<DeviceInfo> devices) {
        backend.setPresent(std::move(devices));
        list.poll();
        // Besides the pass's own events this returns what readers have posted since the last take.
        return host.take();
    }
};

}  // namespace nativetest
