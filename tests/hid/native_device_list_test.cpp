// The native library's device list against a fake HID stack: which notifications each
// enumeration pass gives, how handles follow devices, opens that fail, Write's framing.
#include <map>
#include <set>
#include <thread>

#include "native_fake_backend.h"

using namespace nativetest;

namespace {

constexpr std::uint16_t vendor = 0x1209;
// controller and controllerElsewhere differ in path alone, controller and otherAtSamePath in
// vendor and product alone. The list has to tell both pairs apart.
const DeviceInfo controller = hidDevice("/dev/hidraw3", vendor, 8);
const DeviceInfo controllerElsewhere = hidDevice("/dev/hidraw5", vendor, 8);
const DeviceInfo keyboard = hidDevice("/dev/hidraw0", 0x046D, 0xC31C);
const DeviceInfo otherAtSamePath = hidDevice("/dev/hidraw3", 0x046D, 0xC077);

// One pass: the devices present, and the notifications expected as (code, device name), where
// 3 has no device. Arrivals must carry a handle never seen before; removals the handle that
// device arrived with.
struct Pass {
    const char* what;
    // The name is the test's own label for one plugged-in period: the same controller is c1 and
    // later c3, since it returns under a new handle.
    std::vector<std::pair<const char*, DeviceInfo>> present;
    std::vector<std::pair<std::uint32_t, const char*>> expected;
};

TEST_F(DeviceListFixture, EachPassNotifiesRemovalsThenArrivalsThenOneListChange) {
    // The passes run in order against one list, so each starts from what the one before left
    // behind. Reordering them or taking one out changes what the later ones should expect.
    const std::vector<Pass> passes = {
        {"controller plugged in", {{"c1", controller}}, {{1, "c1"}, {3, ""}}},
        {"nothing changed", {{"c1", controller}}, {}},
        {"unplugged", {}, {{2, "c1"}, {3, ""}}},
        {"nothing there", {}, {}},
        {"back on another port", {{"c2", controllerElsewhere}}, {{1, "c2"}, {3, ""}}},
        {"a second device", {{"c2", controllerElsewhere}, {"k", keyboard}}, {{1, "k"}, {3, ""}}},
        {"both gone at once", {}, {{2, "c2"}, {2, "k"}, {3, ""}}},
        {"two at once", {{"c3", controller}, {"k2", keyboard}}, {{1, "c3"}, {1, "k2"}, {3, ""}}},
        {"another device takes the path", {{"o", otherAtSamePath}, {"k2", keyboard}}, {{2, "c3"}, {1, "o"}, {3, ""}}},
        {"listed twice (two collections)", {{"o", otherAtSamePath}, {"o", otherAtSamePath}, {"k2", keyboard}}, {}},
    };
    std::map<std::string, McHidHandle> handles;
    // Keeps the handles of removed devices too, since a number may not come back for a later
    // arrival.
    std::vector<McHidHandle> seen;
    for (const Pass& pass : passes) {
        SCOPED_TRACE(pass.what);
        std::vector<DeviceInfo> present;
        for (const auto& p : pass.present) present.push_back(p.second);
        const std::vector<Event> got = pollWith(present);
        // This has to stop the test on a mismatch, because the loop below indexes both lists with
        // the same i.
        ASSERT_EQ(got.size(), pass.expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            const auto& [code, name] = pass.expected[i];
            EXPECT_EQ(got[i].code, code) << "event " << i;
            if (code == MCHID_ARRIVED) {
                EXPECT_NE(got[i].handle, 0u);
                EXPECT_EQ(std::count(seen.begin(), seen.end(), got[i].handle), 0) << "handle reused";
                seen.push_back(got[i].handle);
                handles[name] = got[i].handle;
            } else if (code == MCHID_REMOVED) {
                EXPECT_EQ(got[i].handle, handles.at(name));
            }
        }
        // Distinct paths are counted, because a device with two collections is listed twice but is
        // one item.
        std::set<std::string> paths;
        for (const auto& p : pass.present) paths.insert(p.second.path);
        EXPECT_EQ(list.itemCount(), paths.size());
    }
    // The list holds what is present, in the order it arrived; unknown handles describe nothing.
    EXPECT_EQ(list.item(0), handles["k2"]);
    // k2 stayed when c3 was removed, so it is now item 0 and o follows it. An index past the end
    // gives 0.
    EXPECT_EQ(list.item(1), handles["o"]);
    EXPECT_EQ(list.item(2), 0u);
    DeviceInfo info;
    ASSERT_TRUE(list.info(handles["o"], info));
    EXPECT_EQ(info.vendorId, 0x046D);
    EXPECT_EQ(info.productId, 0xC077);
    EXPECT_FALSE(list.info(handles["c1"], info));
    EXPECT_FALSE(list.info(0, info));
    EXPECT_TRUE(list.available(0x046D, 0xC31C));
    // The controller's old path is still listed, but under other numbers, so asking by vendor and
    // product finds nothing.
    EXPECT_FALSE(list.available(vendor, 8));
}

TEST_F(DeviceListFixture, HandleForOpensTheMatchingDeviceOnce) {
    const DeviceInfo seven = hidDevice("/dev/hidraw1", vendor, 7);
    pollWith({seven, controller});
    EXPECT_EQ(backend.openCount(), 0) << "enumerating opens nothing";
    const McHidHandle h = list.handleFor(vendor, 8);
    ASSERT_NE(h, 0u);
    // Items follow the order of the listing: product 7 is item 0 and product 8 is item 1.
    EXPECT_EQ(list.item(1), h);
    EXPECT_EQ(backend.openCount(), 1);
    // The second call gives the same handle and uses the connection that is already open, so the
    // count stays at 1.
    EXPECT_EQ(list.handleFor(vendor, 8), h);
    EXPECT_EQ(backend.openCount(), 1);
    EXPECT_EQ(list.handleFor(vendor, 9), 0u);
    // Product 0 is not a wildcard, although two devices of this vendor are present.
    EXPECT_EQ(list.handleFor(vendor, 0), 0u);
    // 53 and 51 are the fake's 1 + 52 and 1 + 50, report ID included. The lengths come from the
    // open connection, so the device left closed has 0.
    EXPECT_EQ(list.inputReportLength(h), 53u);
    EXPECT_EQ(list.outputReportLength(h), 51u);
    EXPECT_EQ(list.outputReportLength(list.item(0)), 0u) << "not opened";
}

TEST_F(DeviceListFixture, WriteSendsTheReportIdThenTheFiftyBytesAsOneReport) {
    pollWith({controller});
    const McHidHandle h = list.handleFor(vendor, 8);
    std::uint8_t frame[1 + 50 + 14];  // the binding's buffer is longer than the report
    // The factor 7 gives the bytes after the report ID different values, such as 8 in frame[1] and
    // 95 in frame[50], so a shifted or reordered report would not compare equal.
    for (std::size_t i = 0; i < sizeof frame; ++i) frame[i] = static_cast<std::uint8_t>(i * 7 + 1);
    frame[0] = 0;
    // write is given no length and goes by the device's output report length: 51 of the 65 bytes
    // are sent and the last 14 stay behind. A caller's buffer must be at least that long.
    ASSERT_TRUE(list.write(h, frame));
    const auto writes = backend.device(controller.path)->writes();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0], std::vector<std::uint8_t>(frame, frame + 51));

    // Handle 0, a handle that was not given out and a null frame are refused with false.
    EXPECT_FALSE(list.write(0, frame));
    EXPECT_FALSE(list.write(h + 1000, frame));
    EXPECT_FALSE(list.write(h, nullptr));
    pollWith({});
    EXPECT_FALSE(list.write(h, frame)) << "after removal";
}

TEST_F(DeviceListFixture, WriteToADeviceThatHidesItsReportLengthSendsFiftyBytes) {
    // The connection gets its lengths when it is opened, so this has to be set before the first
    // open.
    backend.outputLength = 0;
    pollWith({controller});
    const McHidHandle h = list.item(0);
    std::uint8_t frame[1 + 50] = {0, 0x55, 3};
    ASSERT_TRUE(list.write(h, frame)) << "opens on first use";
    const auto writes = backend.device(controller.path)->writes();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0], std::vector<std::uint8_t>(frame, frame + 51));
}

TEST_F(DeviceListFixture, ReportsAreNotifiedOncePerReportAndReadWithTheirReportId) {
    pollWith({controller, keyboard});
    const McHidHandle h = list.handleFor(vendor, 8);
    std::uint8_t buffer[1 + 64] = {};
    EXPECT_FALSE(list.read(h, buffer)) << "nothing received yet";
    // Opening a device does not switch its notifications on; that takes setReadNotify.
    EXPECT_FALSE(list.readNotifyEnabled(h));
    list.setReadNotify(h, true);
    EXPECT_TRUE(list.readNotifyEnabled(h));

    std::vector<std::uint8_t> report(1 + 52);
    // The values run from 254 down to 203 without a zero, so the 0 expected at buffer[53] shows
    // that the copy ended with the report.
    for (std::size_t i = 1; i < report.size(); ++i) report[i] = static_cast<std::uint8_t>(255 - i);
    auto device = backend.device(controller.path);
    device->feed(report);
    // Another thread takes the report from the device, so the test waits for the notification
    // before it reads.
    ASSERT_TRUE(host.waitFor({MCHID_READ, h}));
    ASSERT_TRUE(list.read(h, buffer));
    EXPECT_EQ(std::vector<std::uint8_t>(buffer, buffer + 53), report);
    EXPECT_EQ(buffer[53], 0) << "nothing beyond the report";

    report[1] = 9;
    device->feed(report);
    device->feed(report);
    ASSERT_TRUE(device->waitUntilBlocked());
    // A reader can still count as blocked just after a feed, before it has woken, so the
    // notifications get up to another second to arrive.
    for (int i = 0; i < 100 && host.count(MCHID_READ) < 3; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(host.count(MCHID_READ), 3u);
    ASSERT_TRUE(list.read(h, buffer));
    EXPECT_EQ(buffer[1], 9);
    EXPECT_FALSE(list.read(list.item(1), buffer)) << "the keyboard was never read";
}

TEST_F(DeviceListFixture, PermissionDeniedIsToldOnceAndTheOpenIsRetriedEachPass) {
    backend.refuse(controller.path, OpenError::PermissionDenied);
    pollWith({controller});
    const McHidHandle h = list.handleFor(vendor, 8);
    EXPECT_NE(h, 0u) << "the handle still names the device, so its removal matches";
    // Asked for while the device cannot be opened. The list keeps the wish, and reading starts
    // after the open that succeeds further down.
    list.setReadNotify(h, true);
    std::uint8_t frame[51] = {};
    EXPECT_FALSE(list.write(h, frame));
    for (int i = 0; i < 3; ++i) pollWith({controller});
    EXPECT_EQ(list.handleFor(vendor, 8), h);

    const auto told = diagnostics();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("/dev/hidraw3"), std::string::npos) << told[0];
    EXPECT_NE(told[0].find("1209:0008"), std::string::npos) << told[0];
    EXPECT_NE(told[0].find("permission denied; see the rule"), std::string::npos) << told[0];
    // handleFor made one attempt and the three passes at least one each.
    EXPECT_GE(backend.openCount(), 1 + 3) << "each pass tries again";

    // The user fixed the rights: the next pass opens it and the reader asked for starts.
    backend.allow(controller.path);
    // The late open posts nothing, because the device has already arrived under this handle.
    EXPECT_TRUE(pollWith({controller}).empty());
    auto device = backend.device(controller.path);
    ASSERT_NE(device, nullptr);
    device->feed(std::vector<std::uint8_t>(53, 1));
    EXPECT_TRUE(host.waitFor({MCHID_READ, h}));
    EXPECT_TRUE(list.write(h, frame));
    EXPECT_EQ(diagnostics().size(), 1u);
}

TEST_F(DeviceListFixture, UnpluggedWhileReadingIsRemovedAndPluggingInAgainBindsAgain) {
    pollWith({controller});
    const McHidHandle h = list.handleFor(vendor, 8);
    list.setReadNotify(h, true);
    auto device = backend.device(controller.path);
    // The reader has to be inside readReport first, so that the failure ends a read in progress.
    ASSERT_TRUE(device->waitUntilBlocked());
    device->fail();

    // The system may still list the node for a moment; while it cannot be opened nothing is told.
    backend.refuse(controller.path, OpenError::Other);
    // No pass runs here: the reading thread notices the failure by itself, so the list empties a
    // moment later.
    for (int i = 0; i < 100 && list.itemCount() != 0; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(list.itemCount(), 0u) << "a lost device is not offered";
    std::uint8_t buffer[65] = {};
    EXPECT_FALSE(list.write(h, buffer));
    EXPECT_FALSE(list.read(h, buffer));
    EXPECT_EQ(list.handleFor(vendor, 8), 0u);
    EXPECT_TRUE(pollWith({controller}).empty());
    EXPECT_TRUE(diagnostics().empty()) << "an unplug is no error to tell";

    // The removal is posted when the path leaves the listing, and it carries the handle from the
    // arrival.
    EXPECT_EQ(pollWith({}), (std::vector<Event>{{MCHID_REMOVED, h}, {MCHID_CHANGED, 0}}));
    EXPECT_TRUE(device->isClosed());

    backend.allow(controller.path);
    const auto back = pollWith({controller});
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].code, MCHID_ARRIVED);
    EXPECT_NE(back[0].handle, h);
    EXPECT_EQ(back[1].code, MCHID_CHANGED);
    const McHidHandle again = list.handleFor(vendor, 8);
    EXPECT_EQ(again, back[0].handle);
    list.setReadNotify(again, true);
    // device still refers to the failed one; the backend has to be asked for the device behind the
    // latest open.
    backend.device(controller.path)->feed(std::vector<std::uint8_t>(53, 2));
    EXPECT_TRUE(host.waitFor({MCHID_READ, again}));
}

TEST_F(DeviceListFixture, PluggedOutAndInBetweenTwoPassesIsARemovalAndAnArrival) {
    pollWith({controller});
    const McHidHandle h = list.handleFor(vendor, 8);
    list.setReadNotify(h, true);
    auto device = backend.device(controller.path);
    ASSERT_TRUE(device->waitUntilBlocked());
    // The backend goes on allowing opens here, and that makes the next pass post three events
    // where the refused open of the test above posts none.
    device->fail();
    for (int i = 0; i < 100 && list.itemCount() != 0; ++i) std::this_thread::sleep_for(10ms);

    // Same path, listed all along, and it opens again: a new device behind the old name.
    const auto got = pollWith({controller});
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], (Event{MCHID_REMOVED, h}));
    EXPECT_EQ(got[1].code, MCHID_ARRIVED);
    EXPECT_NE(got[1].handle, h);
    EXPECT_EQ(got[2].code, MCHID_CHANGED);
    EXPECT_EQ(list.handleFor(vendor, 8), got[1].handle);
    std::uint8_t frame[51] = {};
    EXPECT_TRUE(list.write(got[1].handle, frame));
}

TEST_F(DeviceListFixture, AReaderBlockedInAReadStopsPromptly) {
    pollWith({controller});
    const McHidHandle h = list.handleFor(vendor, 8);
    auto device = backend.device(controller.path);

    // Switched off while waiting for a report.
    list.setReadNotify(h, true);
    ASSERT_TRUE(device->waitUntilBlocked());
    auto began = std::chrono::steady_clock::now();
    // Switching off has to break into a read that is still waiting, since no report is on its way.
    list.setReadNotify(h, false);
    EXPECT_LT(std::chrono::steady_clock::now() - began, 1000ms);
    EXPECT_FALSE(list.readNotifyEnabled(h));
    // With no reader left, the report stays queued in the fake and is read once notifications are
    // on again.
    device->feed(std::vector<std::uint8_t>(53, 3));
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(host.count(MCHID_READ), 0u) << "no reader, no notification";

    // Removed while waiting: the pass ends the reader and closes the device.
    list.setReadNotify(h, true);
    ASSERT_TRUE(host.waitFor({MCHID_READ, h})) << "the report fed meanwhile";
    ASSERT_TRUE(device->waitUntilBlocked());
    began = std::chrono::steady_clock::now();
    // The pass itself ends the reader, so the connection is gone by the time poll returns.
    pollWith({});
    EXPECT_LT(std::chrono::steady_clock::now() - began, 1000ms);
    EXPECT_TRUE(device->isClosed());
}

TEST_F(DeviceListFixture, StopEndsTheWatcherAndBlockedReadersAndPostsNothingMore) {
    // Set before start, whose first pass has to find the controller.
    backend.setPresent({controller});
    list.start(20ms);
    EXPECT_EQ(host.take(), (std::vector<Event>{{MCHID_ARRIVED, list.item(0)}, {MCHID_CHANGED, 0}}))
        << "the devices already attached are told before start returns";
    const McHidHandle h = list.handleFor(vendor, 8);
    list.setReadNotify(h, true);
    auto device = backend.device(controller.path);
    ASSERT_TRUE(device->waitUntilBlocked());

    backend.setPresent({controller, keyboard});
    // take() has dropped the first change notice, so this one comes from a later tick of the
    // watcher that saw the keyboard.
    ASSERT_TRUE(host.waitFor({MCHID_CHANGED, 0}));

    const auto began = std::chrono::steady_clock::now();
    list.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - began, 1000ms);
    EXPECT_TRUE(device->isClosed());
    // Drops what was posted up to the stop, so that the check below sees later events alone.
    host.take();
    backend.setPresent({});
    device->feed(std::vector<std::uint8_t>(53, 4));
    // Five ticks of 20 ms: a watcher still running would have posted the removals by then.
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(host.take().empty());
    EXPECT_EQ(list.itemCount(), 0u);
}

TEST_F(DeviceListFixture, AFailingReaderWakesTheWatcherAtOnce) {
    backend.setPresent({controller});
    // With an hour between ticks, a removal inside waitFor's two seconds has to come from the
    // failed read waking the watcher.
    list.start(std::chrono::hours(1));
    const McHidHandle h = list.handleFor(vendor, 8);
    list.setReadNotify(h, true);
    auto device = backend.device(controller.path);
    ASSERT_TRUE(device->waitUntilBlocked());
    // The listing is emptied before the failure, so the pass that the failure sets off already
    // finds the device missing.
    backend.setPresent({});
    device->fail();
    EXPECT_TRUE(host.waitFor({MCHID_REMOVED, h})) << "not left to the next tick an hour away";
}

}  // namespace
