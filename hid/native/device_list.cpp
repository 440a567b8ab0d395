/*
 * Keeps a list of attached HID devices in step with the system and tells the host about arrivals,
 * removals and input reports. A watcher thread runs poll() at intervals, or at once when a reader
 * sees its device fail. Each reader thread stores the newest report and posts MCHID_READ; read()
 * copies the stored report out later. Locks nest as pollLock, then lock, then a device's
 * readerControl, and threads are joined without lock held. A stopped list cannot be started again.
 */
#include "device_list.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

namespace tolvane::hid {

// The handle is fixed at creation, so the reader uses it without lock. connection, wanted,
// openTried, failureShown and notify change only under lock. latest has a mutex of its own, so
// storing a report never waits for a slow open made under lock.
struct DeviceList::Device {
    McHidHandle handle = 0;
    DeviceInfo info;
    std::shared_ptr<DeviceConnection> connection;  // shared with a Write in flight
    bool wanted = false;     // GetHandle asked for it: the watcher keeps trying to open it
    bool openTried = false;  // the open has been attempted at least once
    bool failureShown = false;
    // Stays set when the open fails, so that poll() can start the reader once a later open
    // succeeds.
    bool notify = false;
    std::atomic<bool> lost{false};  // the reader saw the device fail
    std::atomic<bool> readerStop{false};
    std::mutex readerControl;  // starting and stopping the reader thread
    // Stays joinable after readerLoop returns, until stopReader joins it; destroying it before
    // that would terminate the process.
    std::thread reader;
    std::mutex reportLock;
    std::vector<std::uint8_t> latest;  // report ID, then the report
};

namespace {

// Pads to four digits: 0x2F gives "002f".
std::string hex4(std::uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04x", static_cast<unsigned>(value));
    return text;
}

std::string openFailureText(const DeviceInfo& info, const OpenResult& result) {
    return "mcHID: cannot open " + info.path + " (USB " + hex4(info.vendorId) + ":" + hex4(info.productId) +
           "): " + result.text;
}

// The IDs count too: a path taken over by a different device is then a removal and an arrival.
bool sameDevice(const DeviceInfo& a, const DeviceInfo& b) {
    return a.path == b.path && a.vendorId == b.vendorId && a.productId == b.productId;
}

// Handles are never reused in one process, so a late notification for an old handle can never
// be taken for a device that arrived since.
std::atomic<McHidHandle> handleCounter{0};

}  // namespace

DeviceList::DeviceList(HidBackend& backend_, HostPost post_, DiagnosticSink diagnostic_)
    : backend(backend_), post(std::move(post_)), diagnostic(std::move(diagnostic_)) {}

DeviceList::~DeviceList() { stop(); }

// Zero means "no device" in find(), item() and handleFor(), so it is skipped should the counter
// wrap.
McHidHandle DeviceList::nextHandle() {
    McHidHandle h = ++handleCounter;
    while (h == 0) h = ++handleCounter;
    return h;
}

// Also finds a lost device that poll() has not removed yet; callers that need a working one test
// lost themselves.
DeviceList::DevicePtr DeviceList::find(McHidHandle handle) {
    if (handle == 0) return nullptr;
    for (auto& d : devices)
        if (d->handle == handle) return d;
    return nullptr;
}

DeviceList::DevicePtr DeviceList::findPresent(std::uint32_t vendorId, std::uint32_t productId) {
    for (auto& d : devices)
        if (!d->lost && d->info.vendorId == vendorId && d->info.productId == productId) return d;
    return nullptr;
}

// A lost device is refused here: poll() opens its replacement under a new handle.
bool DeviceList::ensureOpen(Device& device) {
    if (device.connection) return true;
    if (device.lost) return false;
    device.openTried = true;
    OpenResult result = backend.open(device.info);
    if (result.connection) {
        device.connection = std::move(result.connection);
        return true;
    }
    // Told once per device: the watcher retries every pass and must not repeat itself.
    if (!device.failureShown) {
        device.failureShown = true;
        // Runs with lock held, so the sink must not call back into this list.
        if (diagnostic) diagnostic(openFailureText(device.info, result));
    }
    return false;
}

void DeviceList::startReader(Device& device) {
    std::lock_guard<std::mutex> control(device.readerControl);
    // A reader that ended by itself is still joinable, so no second thread is assigned over it.
    if (device.reader.joinable() || !device.connection || device.lost) return;
    // An earlier stopReader leaves the flag set, and the new loop would end at once.
    device.readerStop = false;
    // The thread shares the connection but has only a plain pointer to the Device, so poll() and
    // stop() join it before they let the device go.
    device.reader = std::thread(&DeviceList::readerLoop, this, &device, device.connection);
}

// readerControl is held during the join, so a startReader meanwhile waits for the old thread to
// end. The loop sees the flag only between reads, which can take about readerWaitMs.
void DeviceList::stopReader(Device& device) {
    std::lock_guard<std::mutex> control(device.readerControl);
    device.readerStop = true;
    if (device.reader.joinable()) device.reader.join();
}

void DeviceList::readerLoop(Device* device, std::shared_ptr<DeviceConnection> connection) {
    std::vector<std::uint8_t> buffer(maxReportBytes);
    while (!device->readerStop) {
        int n = connection->readReport(buffer.data(), buffer.size(), readerWaitMs);
        if (n < 0) {
            // Unplugged (or failed for good): the watcher reports the removal, and looks at once
            // rather than at its next tick.
            device->lost = true;
            {
                // Set under watchLock, so the watcher cannot miss it between testing its condition
                // and going to sleep.
                std::lock_guard<std::mutex> hold(watchLock);
                watchNow = true;
            }
            watchWake.notify_all();
            return;
        }
        if (n == 0) continue;
        const std::size_t count = std::min(static_cast<std::size_t>(n), buffer.size());
        {
            std::lock_guard<std::mutex> hold(device->reportLock);
            // Stored before the post, so the host finds this report or a newer one. Older reports
            // are overwritten: after three quick ones the host gets three notifications but may
            // read the last one three times.
            device->latest.assign(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(count));
        }
        if (!device->readerStop) post(MCHID_READ, device->handle);
    }
}

// Compares a fresh enumeration with the known devices. With A and B known and B and C listed, A is
// removed, B keeps its handle and C gets a new one; the host is told A removed, C arrived, list
// changed.
void DeviceList::poll() {
    std::lock_guard<std::mutex> pass(pollLock);
    // Done before lock is taken, so other calls go on while the system enumerates.
    std::vector<DeviceInfo> found = backend.enumerate();
    // A device with several top-level collections may be listed once per collection.
    std::vector<DeviceInfo> unique;
    for (auto& f : found)
        if (std::none_of(unique.begin(), unique.end(), [&](const DeviceInfo& u) { return u.path == f.path; }))
            unique.push_back(std::move(f));

    std::vector<std::pair<std::uint32_t, McHidHandle>> removals, arrivals;
    std::vector<DevicePtr> gone;
    {
        std::lock_guard<std::mutex> hold(lock);
        // After stop() the list is empty, and a pass would take every device for a new arrival.
        if (stopped) return;
        // Marks listings claimed by a known device; those left unmarked are the arrivals.
        std::vector<bool> matched(unique.size(), false);
        std::vector<DevicePtr> kept;
        for (auto& d : devices) {
            std::size_t at = 0;
            while (at < unique.size() && (matched[at] || !sameDevice(unique[at], d->info))) ++at;
            if (at == unique.size()) {
                removals.emplace_back(MCHID_REMOVED, d->handle);
                // Keeps the Device alive, once it is off the list, until its reader has been
                // joined below.
                gone.push_back(d);
                continue;
            }
            matched[at] = true;
            if (d->lost) {
                // Still listed after its reader failed: either the system has not caught up with
                // the unplug, or the device was unplugged and plugged in again between two passes.
                // Only a new open tells the two apart.
                OpenResult again = backend.open(unique[at]);
                if (!again.connection) {
                    // Nothing is posted yet; the next pass tries the open again.
                    kept.push_back(d);
                    continue;
                }
                removals.emplace_back(MCHID_REMOVED, d->handle);
                gone.push_back(d);
                // The replacement starts with wanted and notify off and no stored report, so the
                // host has to ask again with the new handle.
                auto fresh = std::make_shared<Device>();
                fresh->handle = nextHandle();
                fresh->info = unique[at];
                fresh->connection = std::move(again.connection);
                fresh->openTried = true;
                arrivals.emplace_back(MCHID_ARRIVED, fresh->handle);
                kept.push_back(fresh);
                continue;
            }
            kept.push_back(d);
        }
        for (std::size_t i = 0; i < unique.size(); ++i) {
            if (matched[i]) continue;
            auto fresh = std::make_shared<Device>();
            fresh->handle = nextHandle();
            fresh->info = std::move(unique[i]);
            arrivals.emplace_back(MCHID_ARRIVED, fresh->handle);
            kept.push_back(fresh);
        }
        devices = std::move(kept);

        // Opens that failed (permission denied, say) may work now that the user fixed them.
        for (auto& d : devices)
            if (d->wanted && !d->connection && !d->lost && ensureOpen(*d) && d->notify) startReader(*d);
    }
    // A device plugged in again thus leaves under its old handle before it arrives under the new
    // one. lock is free by now, so a host thread that reacts at once can call in.
    for (auto& e : removals) post(e.first, e.second);
    for (auto& e : arrivals) post(e.first, e.second);
    if (!removals.empty() || !arrivals.empty()) post(MCHID_CHANGED, 0);
    for (auto& d : gone) stopReader(*d);
}

void DeviceList::start(std::chrono::milliseconds interval) {
    {
        std::lock_guard<std::mutex> hold(watchLock);
        // watchStop is never cleared, so a call after stop() does nothing.
        if (watcher.joinable() || watchStop) return;
    }
    // The first pass runs before Connect returns, so the devices already attached are known
    // (and notified) at once.
    poll();
    std::lock_guard<std::mutex> hold(watchLock);
    watcher = std::thread(&DeviceList::watcherLoop, this, interval);
}

void DeviceList::watcherLoop(std::chrono::milliseconds interval) {
    std::unique_lock<std::mutex> hold(watchLock);
    while (!watchStop) {
        // watchNow may have been set while poll() ran and nobody was waiting; the condition is
        // then already true and the next pass follows at once.
        watchWake.wait_for(hold, interval, [this] { return watchStop || watchNow; });
        if (watchStop) break;
        watchNow = false;
        // Released for the pass, as stop() and a failing reader need it to set their flags.
        hold.unlock();
        poll();
        hold.lock();
    }
}

void DeviceList::stop() {
    std::thread ending;
    {
        std::lock_guard<std::mutex> hold(watchLock);
        watchStop = true;
        // Moved out so that the join runs without watchLock, which the watcher needs in order to
        // finish. A second call finds nothing to join.
        ending = std::move(watcher);
    }
    watchWake.notify_all();
    if (ending.joinable()) ending.join();

    // Waits for a pass that a direct caller of poll() may still be running.
    std::lock_guard<std::mutex> pass(pollLock);
    std::vector<DevicePtr> all;
    {
        std::lock_guard<std::mutex> hold(lock);
        stopped = true;
        all.swap(devices);
    }
    // A connection still used by write() closes only when that write ends.
    for (auto& d : all) stopReader(*d);
}

std::uint32_t DeviceList::itemCount() {
    std::lock_guard<std::mutex> hold(lock);
    return static_cast<std::uint32_t>(
        std::count_if(devices.begin(), devices.end(), [](const DevicePtr& d) { return !d->lost; }));
}

// Skips lost devices as itemCount() does, so the indexes agree while the list stands still. If a
// device goes during a walk, the last index gives 0.
McHidHandle DeviceList::item(std::uint32_t index) {
    std::lock_guard<std::mutex> hold(lock);
    for (auto& d : devices) {
        if (d->lost) continue;
        if (index == 0) return d->handle;
        --index;
    }
    return 0;
}

McHidHandle DeviceList::handleFor(std::uint32_t vendorId, std::uint32_t productId) {
    std::lock_guard<std::mutex> hold(lock);
    DevicePtr d = findPresent(vendorId, productId);
    if (!d) return 0;
    d->wanted = true;
    ensureOpen(*d);
    return d->handle;
}

bool DeviceList::available(std::uint32_t vendorId, std::uint32_t productId) {
    std::lock_guard<std::mutex> hold(lock);
    return findPresent(vendorId, productId) != nullptr;
}

bool DeviceList::info(McHidHandle handle, DeviceInfo& out) {
    std::lock_guard<std::mutex> hold(lock);
    DevicePtr d = find(handle);
    if (!d) return false;
    out = d->info;
    return true;
}

// Gives 0 for an unknown handle and also for a device that has not been opened yet.
std::uint32_t DeviceList::inputReportLength(McHidHandle handle) {
    std::lock_guard<std::mutex> hold(lock);
    DevicePtr d = find(handle);
    return d && d->connection ? d->connection->inputReportLength() : 0;
}

std::uint32_t DeviceList::outputReportLength(McHidHandle handle) {
    std::lock_guard<std::mutex> hold(lock);
    DevicePtr d = find(handle);
    return d && d->connection ? d->connection->outputReportLength() : 0;
}

// data needs room for the whole stored report, at most maxReportBytes. Reading does not use the
// report up: a second call returns the same one until the next arrives.
bool DeviceList::read(McHidHandle handle, std::uint8_t* data) {
    if (!data) return false;
    DevicePtr d;
    {
        std::lock_guard<std::mutex> hold(lock);
        d = find(handle);
    }
    if (!d || d->lost) return false;
    std::lock_guard<std::mutex> hold(d->reportLock);
    if (d->latest.empty()) return false;
    std::memcpy(data, d->latest.data(), d->latest.size());
    return true;
}

bool DeviceList::write(McHidHandle handle, const std::uint8_t* data) {
    if (!data) return false;
    std::shared_ptr<DeviceConnection> connection;
    {
        std::lock_guard<std::mutex> hold(lock);
        DevicePtr d = find(handle);
        if (!d || d->lost) return false;
        // A failed open is retried by the watcher, not on every write (25 ms apart).
        if (!d->connection && !d->openTried) ensureOpen(*d);
        // This reference keeps the connection open while the report is sent without lock, even if
        // poll() removes the device meanwhile.
        connection = d->connection;
    }
    if (!connection) return false;
    std::uint32_t length = connection->outputReportLength();
    // The caller passes no length, so data must hold as many bytes as are sent: 51 when the device
    // gives 0 or 1.
    if (length < 2) length = fallbackOutputReportLength;
    return connection->writeReport(data, length);
}

void DeviceList::setReadNotify(McHidHandle handle, bool on) {
    DevicePtr d;
    {
        std::lock_guard<std::mutex> hold(lock);
        d = find(handle);
        if (!d) return;
        d->notify = on;
        if (on) {
            d->wanted = true;
            if (ensureOpen(*d)) startReader(*d);
            return;
        }
    }
    // Joined after lock is released, so other calls need not wait for the reader. The connection
    // stays open for writes and the last report stays readable.
    stopReader(*d);
}

bool DeviceList::readNotifyEnabled(McHidHandle handle) {
    std::lock_guard<std::mutex> hold(lock);
    DevicePtr d = find(handle);
    return d && d->notify;
}

}  // namespace tolvane::hid
