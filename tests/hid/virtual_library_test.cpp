// The virtual HID library as the program sees it: loaded from its file, connected to a message
// loop, notifications checked in the order they arrive.
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "mchid.h"
#include "platform/event_loop.h"
#include "platform/library.h"
#include "virtual_fixture.h"

using namespace tolvane::vhid;

namespace {

// The entry points these tests call. The pointers may be null unless complete is true, so it has
// to be checked before any of them is used.
struct Api {
    McHidConnectFn Connect;
    McHidDisconnectFn Disconnect;
    McHidGetItemCountFn GetItemCount;
    McHidReadFn Read;
    McHidWriteFn Write;
    McHidGetHandleFn GetHandle;
    McHidGetVendorIdFn GetVendorID;
    McHidGetProductIdFn GetProductID;
    McHidSetReadNotifyFn SetReadNotify;
    McHidIsReadNotifyEnabledFn IsReadNotifyEnabled;
    McHidGetReportLengthFn GetInputReportLength;
    bool complete = false;
};

template <typename Fn>
Fn entry(platform::LibraryHandle library, const char* name) {
    return reinterpret_cast<Fn>(platform::findSymbol(library, name));
}

// Loads the library once for all tests and never unloads it, so the pointers stay valid. If the
// file or any name is missing, the result comes back with complete still false and every pointer
// null.
const Api& api() {
    static const Api loaded = [] {
        Api a{};
        platform::LibraryHandle lib = platform::loadLibrary(VIRTUAL_HID_LIBRARY);
        if (!lib) return a;
        // Every name the program looks up must be there, by its plain name.
        const char* names[] = {"Connect", "Disconnect", "GetItem", "GetItemCount", "Read", "Write", "ReadEx",
                               "WriteEx", "GetHandle", "GetVendorID", "GetProductID", "GetVersion",
                               "GetVendorName", "GetProductName", "GetSerialNumber", "GetInputReportLength",
                               "GetOutputReportLength", "SetReadNotify", "IsReadNotifyEnabled", "IsAvailable"};
        // Checks all twenty names, though only eleven pointers are kept, so a missing call the
        // tests do not use is still noticed.
        for (const char* n : names)
            if (!platform::findSymbol(lib, n)) return a;
        a.Connect = entry<McHidConnectFn>(lib, "Connect");
        a.Disconnect = entry<McHidDisconnectFn>(lib, "Disconnect");
        a.GetItemCount = entry<McHidGetItemCountFn>(lib, "GetItemCount");
        a.Read = entry<McHidReadFn>(lib, "Read");
        a.Write = entry<McHidWriteFn>(lib, "Write");
        a.GetHandle = entry<McHidGetHandleFn>(lib, "GetHandle");
        a.GetVendorID = entry<McHidGetVendorIdFn>(lib, "GetVendorID");
        a.GetProductID = entry<McHidGetProductIdFn>(lib, "GetProductID");
        a.SetReadNotify = entry<McHidSetReadNotifyFn>(lib, "SetReadNotify");
        a.IsReadNotifyEnabled = entry<McHidIsReadNotifyEnabledFn>(lib, "IsReadNotifyEnabled");
        a.GetInputReportLength = entry<McHidGetReportLengthFn>(lib, "GetInputReportLength");
        a.complete = true;
        return a;
    }();
    return loaded;
}

// One notification as it came through the message loop: the code from the first message parameter,
// the handle from the second. The defaulted comparison covers both fields, so whole sequences can
// be compared as vectors.
struct Event {
    std::uintptr_t code;
    McHidHandle handle;
    bool operator==(const Event&) const = default;
};

// Lets a failed comparison print codes and handles in place of raw bytes.
std::ostream& operator<<(std::ostream& os, const Event& e) { return os << "{" << e.code << ", " << e.handle << "}"; }

const std::uint32_t vendor = static_cast<std::uint32_t>(TOLVANE_VENDOR_ID);

// Ties a fresh virtual block, the loaded library and a message loop together. A test changes the
// block as the device would, the library's watcher posts what it notices to the loop, and the
// handler appends it to events while the test pumps.
class VirtualLibrary : public vhidtest::BlockFixture {
protected:
    void SetUp() override {
        // Comes first because it sets the variable that names the block, which must be in place
        // before the library connects.
        BlockFixture::SetUp();
        ASSERT_TRUE(api().complete) << "cannot load " << VIRTUAL_HID_LIBRARY << " with all its entry points";
        loop = platform::makeEventLoop();
        loop->setMessageHandler([this](std::uint32_t msg, std::uintptr_t w, std::intptr_t l) {
            if (msg != MCHID_EVENT_MESSAGE) return false;
            events.push_back({w, static_cast<McHidHandle>(l)});
            return true;
        });
    }
    void TearDown() override {
        // Disconnect goes before the loop is destroyed, as the watcher posts to that loop's host,
        // and the block is removed last. The guard matters when SetUp gave up on an incomplete
        // library, since the pointer would then be null.
        if (api().complete) api().Disconnect();
        loop.reset();
        BlockFixture::TearDown();
    }

    // Pumps the loop until `count` events arrived in all (the watcher posts from its own thread).
    const std::vector<Event>& waitForEvents(std::size_t count) {
        // The count is a total since events was last cleared, not a number of new arrivals. After
        // three seconds the wait ends with whatever has come, so callers check the size before
        // they index.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (events.size() < count && std::chrono::steady_clock::now() < deadline) {
            loop->processPending();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return events;
    }

    // Connects and waits for the arrival, returning the device's handle.
    McHidHandle connectAttached() {
        EXPECT_EQ(1, api().Connect(loop->nativeHost()));
        waitForEvents(2);
        // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
        // Without any event the caller gets handle 0, which names no device.
        EXPECT_GE(events.size(), 2u);
        return events.empty() ? 0 : static_cast<McHidHandle>(events[0].handle);
    }

    // Gives unwanted events time to turn up. waitForEvents returns as soon as it has enough and so
    // cannot show that nothing more follows.
    void settle() {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        loop->processPending();
    }

    std::unique_ptr<platform::EventLoop> loop;
    std::vector<Event> events;
};

}  // namespace

TEST_F(VirtualLibrary, ConnectAnnouncesTheAttachedDeviceArrivedThenListChanged) {
    const McHidHandle h = connectAttached();
    settle();
    ASSERT_NE(0u, h);
    EXPECT_EQ((std::vector<Event>{{MCHID_ARRIVED, h}, {MCHID_CHANGED, h}}), events);
    EXPECT_EQ(vendor, api().GetVendorID(h));
    EXPECT_EQ(8u, api().GetProductID(h));
    EXPECT_EQ(h, api().GetHandle(vendor, 8));
    EXPECT_EQ(0u, api().GetHandle(vendor, 7));
    // Flipping one bit gives a vendor that differs from the real one whatever the build defines.
    EXPECT_EQ(0u, api().GetHandle(vendor ^ 1, 8));
    EXPECT_EQ(1u, api().GetItemCount());
    // One byte of report ID plus the 52 bytes of the report.
    EXPECT_EQ(53u, api().GetInputReportLength(h));
}

TEST_F(VirtualLibrary, DetachedAtConnectAnnouncesNothingUntilAttached) {
    block->attached = 0;
    EXPECT_EQ(1, api().Connect(loop->nativeHost()));
    settle();
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(0u, api().GetHandle(vendor, 8));
    // The counter goes up before the flag. The other way round, the watcher could announce the
    // device under the old count and then take the new count for a re-plug, adding a removal and a
    // second arrival.
    block->arrivals.fetch_add(1);
    block->attached = 1;
    waitForEvents(2);
    ASSERT_EQ(2u, events.size());
    EXPECT_EQ(MCHID_ARRIVED, events[0].code);
    EXPECT_EQ(MCHID_CHANGED, events[1].code);
}

TEST_F(VirtualLibrary, DetachRemovesTheDeviceAndItsHandleStopsWorking) {
    const McHidHandle h = connectAttached();
    // Switched on for the old handle so that the check on h2 at the end shows the setting does not
    // carry over.
    api().SetReadNotify(h, 1);
    block->attached = 0;
    // Two events from connecting and one removal. A removal brings no list-changed event of its
    // own, so the return makes five in all.
    waitForEvents(3);
    ASSERT_EQ(3u, events.size());
    EXPECT_EQ((Event{MCHID_REMOVED, h}), events[2]);

    std::uint8_t buffer[64] = {};
    EXPECT_EQ(0, api().Write(h, buffer));
    EXPECT_EQ(0, api().Read(h, buffer));
    EXPECT_EQ(0u, api().GetVendorID(h));
    EXPECT_EQ(0u, api().GetHandle(vendor, 8));
    // The refused write did not reach the block either.
    EXPECT_EQ(0u, block->writes.load());

    // It comes back under a new handle; the old one stays dead.
    block->arrivals.fetch_add(1);
    block->attached = 1;
    waitForEvents(5);
    ASSERT_EQ(5u, events.size());
    const auto h2 = static_cast<McHidHandle>(events[3].handle);
    EXPECT_EQ((std::vector<Event>{{MCHID_ARRIVED, h2}, {MCHID_CHANGED, h2}}),
              std::vector<Event>(events.begin() + 3, events.end()));
    EXPECT_NE(h, h2);
    EXPECT_EQ(0u, api().GetVendorID(h));
    EXPECT_EQ(h2, api().GetHandle(vendor, 8));
    EXPECT_FALSE(api().IsReadNotifyEnabled(h2));  // the program switches it on again at code 3
}

TEST_F(VirtualLibrary, ReplugBetweenTwoLooksIsStillARemovalAndAnArrival) {
    const McHidHandle h = connectAttached();
    // A new identity re-plugs the device without the attached flag ever reading 0.
    block->productId = 9;
    // Raised after the new product ID is in place, so a watcher that sees the new count also reads
    // the new identity. The count is all that gives this re-plug away, as the flag stays 1
    // throughout.
    block->arrivals.fetch_add(1);
    waitForEvents(5);
    ASSERT_EQ(5u, events.size());
    EXPECT_EQ((Event{MCHID_REMOVED, h}), events[2]);
    EXPECT_EQ(MCHID_ARRIVED, events[3].code);
    EXPECT_EQ(9u, api().GetProductID(static_cast<McHidHandle>(events[3].handle)));
}

TEST_F(VirtualLibrary, WriteStoresTheReportAndAnswersWithAnInputReport) {
    const McHidHandle h = connectAttached();
    settle();
    events.clear();

    std::uint8_t send[1 + outputReportLength];
    // Byte 0 is the report ID and is not stored: block->output begins with 101 from send[1], not
    // with the 100 in send[0].
    for (int i = 0; i < 1 + outputReportLength; ++i) send[i] = static_cast<std::uint8_t>(i + 100);
    // Before read notifications are switched on, a report is taken but not announced.
    EXPECT_EQ(1, api().Write(h, send));
    settle();
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(0, std::memcmp(send + 1, block->output, outputReportLength));

    api().SetReadNotify(h, 1);
    EXPECT_TRUE(api().IsReadNotifyEnabled(h));
    // Each write is announced separately, even when several come before the loop is pumped.
    for (int n = 0; n < 3; ++n) {
        send[1] = static_cast<std::uint8_t>(n);
        EXPECT_EQ(1, api().Write(h, send));
    }
    waitForEvents(3);
    EXPECT_EQ((std::vector<Event>{{MCHID_READ, h}, {MCHID_READ, h}, {MCHID_READ, h}}), events);
    // The three announced writes and the earlier silent one.
    EXPECT_EQ(4u, block->writes.load());

    // Read gives report ID 0 and the 52 bytes of the input report, as the user left them.
    {
        // The lock covers both edits, so no one holding it sees half a change, and the scope
        // releases it before Read is called.
        BlockLock hold(*block);
        setInputBit(block->input, 20, false);
        setAnalogRaw(block->input, 5, 800);
    }
    std::uint8_t got[1 + inputReportLength + 8];
    // The filler and the eight spare bytes reveal a Read that writes beyond the report.
    std::memset(got, 0xEE, sizeof got);
    EXPECT_EQ(1, api().Read(h, got));
    EXPECT_EQ(0, got[0]);
    // Input 20 is bit 4 of byte 2, and 0xFF without 0x10 is 0xEF; the extra 1 in the index skips
    // the report ID.
    EXPECT_EQ(0xEF, got[1 + 2]);  // input 20 pressed
    // Raw 800 is 0x320: its high part 3 sits in bits 2..3 of byte 43 and its low byte 0x20 in byte
    // 45.
    EXPECT_EQ(0x0C, got[1 + 43]);
    EXPECT_EQ(0x20, got[1 + 45]);
    EXPECT_EQ(0, std::memcmp(block->input, got + 1, inputReportLength));
    EXPECT_EQ(0xEE, got[1 + inputReportLength]);  // nothing past the report
}

TEST_F(VirtualLibrary, BoardCounterRunsOnItsOwn) {
    const McHidHandle h = connectAttached();
    std::uint8_t send[1 + outputReportLength] = {};
    std::uint8_t got[1 + inputReportLength] = {};
    api().Write(h, send);
    api().Read(h, got);
    const int first = got[1 + boardCounterByte];
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    api().Write(h, send);
    api().Read(h, got);
    // The mask keeps the difference right when the byte wraps: from 250 to 6 is -244, which
    // becomes 12.
    const int advanced = (got[1 + boardCounterByte] - first) & 0xFF;
    // About 40 a second: 12 in 300 ms; a slow machine may add a little.
    EXPECT_GE(advanced, 8);
    EXPECT_LE(advanced, 30);
}

TEST_F(VirtualLibrary, CallsWithAWrongHandleOrWithoutConnectionFailQuietly) {
    std::uint8_t buffer[64] = {};
    // Not connected yet.
    EXPECT_EQ(0, api().Write(0x100, buffer));
    EXPECT_EQ(0, api().Read(0x100, buffer));
    EXPECT_EQ(0u, api().GetHandle(vendor, 8));

    const McHidHandle h = connectAttached();
    // The no-device value, a near miss next to the live handle, and the largest value.
    for (McHidHandle wrong : {0u, h + 1, 0xFFFFFFFFu}) {
        EXPECT_EQ(0, api().Write(wrong, buffer)) << wrong;
        EXPECT_EQ(0, api().Read(wrong, buffer)) << wrong;
        EXPECT_EQ(0u, api().GetVendorID(wrong)) << wrong;
        EXPECT_EQ(0u, api().GetProductID(wrong)) << wrong;
        api().SetReadNotify(wrong, 1);
        EXPECT_FALSE(api().IsReadNotifyEnabled(wrong));
    }
    EXPECT_EQ(0, api().Write(h, nullptr));
    EXPECT_EQ(0, api().Read(h, nullptr));
    // Neither the wrong handles nor the null buffer were counted as a write.
    EXPECT_EQ(0u, block->writes.load());

    // h was valid until here, so the failures that follow come from the disconnect alone. TearDown
    // disconnects once more, which must do no harm.
    api().Disconnect();
    EXPECT_EQ(0, api().Write(h, buffer));
    EXPECT_EQ(0u, api().GetVendorID(h));
}
