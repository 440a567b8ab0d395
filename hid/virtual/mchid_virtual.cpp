// The HID access library of the emulated controller. The program sees one device that arrives,
// leaves, takes output reports and answers each with an input report; tolvane-panel plays the
// user on the other side of the shared block.
#define MCHID_EXPORTS
#include "mchid.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "host_post.h"
#include "virtual_block.h"

namespace tolvane::vhid {
namespace {

constexpr int boardCountsPerSecond = 40;  // a plausible rate for the board counter
constexpr auto watchPeriod = std::chrono::milliseconds(5);
constexpr auto lookForBlockPeriod = std::chrono::milliseconds(100);
constexpr std::uint32_t firstHandle = 0x100;

struct Library {
    std::mutex lock;  // Connect/Disconnect against the watcher and the calls
    void* host = nullptr;
    SharedBlock shared;
    // Null until tolvane-panel (or a test) has made the block: no block, no controller.
    std::atomic<VirtualBlock*> block{nullptr};
    std::thread watcher;
    std::atomic<bool> stopping{false};
    // The device as the program knows it: 0 while none has arrived.
    std::atomic<std::uint32_t> handle{0};
    std::atomic<std::uint32_t> handlesIssued{0};
    std::atomic<bool> readNotify{false};
    std::chrono::steady_clock::time_point boardStart;
    std::uint8_t boardBase = 0;

    ~Library() {
        // Stops the watcher before the process tears down what it posts to. On Windows the
        // thread is already gone at process exit, so there is nothing to join.
#ifdef _WIN32
        if (watcher.joinable()) watcher.detach();
#else
        stopWatcher();
#endif
    }

    void stopWatcher() {
        stopping = true;
        if (watcher.joinable()) watcher.join();
        stopping = false;
    }
};

Library& library() {
    static Library instance;
    return instance;
}

// Announces arrivals and removals as the user side attaches and detaches the device.
void watch(Library& lib) {
    // The user side makes the block; until it exists there is no device to announce.
    while (!lib.stopping && !lib.block.load()) {
        std::string error;
        VirtualBlock* found = nullptr;
        if (openVirtualBlock(blockName(), lib.shared, found, error, /*existingOnly=*/true)) {
            lib.boardStart = std::chrono::steady_clock::now();
            lib.boardBase = found->input[boardCounterByte];
            lib.block = found;
            break;
        }
        if (!error.empty()) {
            std::fprintf(stderr, "mcHID-virtual: %s\n", error.c_str());
            return;
        }
        std::this_thread::sleep_for(lookForBlockPeriod);
    }
    if (lib.stopping) return;
    VirtualBlock& b = *lib.block.load();
    std::uint32_t seenArrivals = 0;
    bool present = false;
    while (!lib.stopping) {
        const bool attached = b.attached.load() != 0;
        const std::uint32_t arrivals = b.arrivals.load();
        if (present && (!attached || arrivals != seenArrivals)) {
            const std::uint32_t gone = lib.handle.exchange(0);
            lib.readNotify = false;
            present = false;
            postToHost(lib.host, MCHID_REMOVED, gone);
        }
        if (!present && attached) {
            const std::uint32_t h = firstHandle + lib.handlesIssued.fetch_add(1);
            seenArrivals = arrivals;
            present = true;
            lib.handle = h;
            postToHost(lib.host, MCHID_ARRIVED, h);
            postToHost(lib.host, MCHID_CHANGED, h);
        }
        std::this_thread::sleep_for(watchPeriod);
    }
}

// The device behind a handle, or null for a wrong handle or a removed device.
VirtualBlock* deviceFor(McHidHandle handle) {
    Library& lib = library();
    VirtualBlock* b = lib.block.load();
    if (!b || handle == 0 || handle != lib.handle.load()) return nullptr;
    if (!b->attached.load()) return nullptr;
    return b;
}

VirtualBlock* deviceFor(std::uint32_t vendorId, std::uint32_t productId) {
    Library& lib = library();
    VirtualBlock* b = lib.block.load();
    if (!b || !b->attached.load() || lib.handle.load() == 0) return nullptr;
    if (b->vendorId.load() != vendorId || b->productId.load() != productId) return nullptr;
    return b;
}

std::uint32_t copyText(const char* value, char* text, std::uint32_t length) {
    if (!text || length == 0) return 0;
    std::snprintf(text, length, "%s", value);
    return 1;
}

}  // namespace
}  // namespace tolvane::vhid

using namespace tolvane::vhid;

extern "C" {

McHidBool MCHID_CALL Connect(void* host) {
    Library& lib = library();
    std::lock_guard<std::mutex> hold(lib.lock);
    lib.stopWatcher();
    lib.host = host;
    lib.handle = 0;
    lib.readNotify = false;
    if (VirtualBlock* b = lib.block.load()) {
        lib.boardStart = std::chrono::steady_clock::now();
        lib.boardBase = b->input[boardCounterByte];
    }
    lib.watcher = std::thread(watch, std::ref(lib));
    return 1;
}

McHidBool MCHID_CALL Disconnect(void) {
    Library& lib = library();
    std::lock_guard<std::mutex> hold(lib.lock);
    lib.stopWatcher();
    lib.host = nullptr;
    lib.handle = 0;
    lib.readNotify = false;
    lib.block = nullptr;
    closeSharedBlock(lib.shared);
    return 1;
}

McHidHandle MCHID_CALL GetItem(uint32_t index) { return index == 0 ? library().handle.load() : 0; }

uint32_t MCHID_CALL GetItemCount(void) { return library().handle.load() != 0 ? 1 : 0; }

McHidBool MCHID_CALL Read(McHidHandle handle, void* data) {
    VirtualBlock* b = deviceFor(handle);
    if (!b || !data) return 0;
    auto* bytes = static_cast<std::uint8_t*>(data);
    BlockLock hold(*b);
    bytes[0] = 0;  // the report ID
    std::memcpy(bytes + 1, b->input, inputReportLength);
    return 1;
}

McHidBool MCHID_CALL Write(McHidHandle handle, void* data) {
    VirtualBlock* b = deviceFor(handle);
    if (!b || !data) return 0;
    Library& lib = library();
    recordOutputReport(*b, static_cast<const std::uint8_t*>(data) + 1);
    // The board answers every report with a fresh input report; its own counter runs on.
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - lib.boardStart);
    {
        BlockLock hold(*b);
        b->input[boardCounterByte] =
            static_cast<std::uint8_t>(lib.boardBase + elapsed.count() * boardCountsPerSecond / 1000);
    }
    if (lib.readNotify) postToHost(lib.host, MCHID_READ, handle);
    return 1;
}

McHidBool MCHID_CALL ReadEx(uint32_t vendorId, uint32_t productId, void* data) {
    return Read(deviceFor(vendorId, productId) ? library().handle.load() : 0, data);
}

McHidBool MCHID_CALL WriteEx(uint32_t vendorId, uint32_t productId, void* data) {
    return Write(deviceFor(vendorId, productId) ? library().handle.load() : 0, data);
}

McHidHandle MCHID_CALL GetHandle(uint32_t vendorId, uint32_t productId) {
    return deviceFor(vendorId, productId) ? library().handle.load() : 0;
}

uint32_t MCHID_CALL GetVendorID(McHidHandle handle) {
    VirtualBlock* b = deviceFor(handle);
    return b ? b->vendorId.load() : 0;
}

uint32_t MCHID_CALL GetProductID(McHidHandle handle) {
    VirtualBlock* b = deviceFor(handle);
    return b ? b->productId.load() : 0;
}

uint32_t MCHID_CALL GetVersion(McHidHandle handle) { return deviceFor(handle) ? 0x0100 : 0; }

uint32_t MCHID_CALL GetVendorName(McHidHandle handle, char* text, uint32_t length) {
    return deviceFor(handle) ? copyText("Tolvane", text, length) : 0;
}

uint32_t MCHID_CALL GetProductName(McHidHandle handle, char* text, uint32_t length) {
    return deviceFor(handle) ? copyText("Virtual controller", text, length) : 0;
}

uint32_t MCHID_CALL GetSerialNumber(McHidHandle handle, char* text, uint32_t length) {
    return deviceFor(handle) ? copyText("0001", text, length) : 0;
}

// Lengths include the report ID byte, as the buffers passed to Read and Write do.
uint32_t MCHID_CALL GetInputReportLength(McHidHandle handle) {
    return deviceFor(handle) ? 1 + inputReportLength : 0;
}

uint32_t MCHID_CALL GetOutputReportLength(McHidHandle handle) {
    return deviceFor(handle) ? 1 + outputReportLength : 0;
}

void MCHID_CALL SetReadNotify(McHidHandle handle, McHidBool on) {
    if (deviceFor(handle)) library().readNotify = on != 0;
}

McHidBool MCHID_CALL IsReadNotifyEnabled(McHidHandle handle) {
    return deviceFor(handle) && library().readNotify ? 1 : 0;
}

McHidBool MCHID_CALL IsAvailable(uint32_t vendorId, uint32_t productId) {
    return deviceFor(vendorId, productId) ? 1 : 0;
}

}  // extern "C"
