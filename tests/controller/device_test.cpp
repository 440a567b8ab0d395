/*
 * Feeds HID library events to DeviceDM and checks what it then believes about the controller.
 * Binding takes two events: an arrival with the right vendor and product marks the controller as
 * connected, and the list change that follows fetches its handle and turns on read notification.
 * Reports are counted and answers arrive only once that handle is known. DeviceDM and the fake
 * library are globals, so both are reset before the library is bound.
 */
#include <gtest/gtest.h>

#include "controller/Udevice.h"
#include "fake_hid.h"
#include "platform/testing/recording_frontend.h"

using namespace tolvane;

class Binding : public ::testing::Test {
protected:
    void SetUp() override {
        fakehid::reset();
        DeviceDM.reset();
        // Binding calls the library's Connect, so the fake must be reset before this line for its
        // count to be 1.
        DeviceDM.bindLibrary(fakehid::library());
    }
    void TearDown() override { DeviceDM.reset(); }
    platform::RecordingFrontEnd ui;
};

TEST_F(Binding, ConnectsOnceAndHooksTheMainWindow) {
    EXPECT_EQ(1, fakehid::state.connects);
    ASSERT_TRUE(static_cast<bool>(ui.hook));
    // The device is put in the list by hand because the event is to travel through the installed
    // hook; plug() would call DeviceDM directly. Without the entry, the vendor and product lookups
    // would return 0.
    fakehid::state.devices.push_back({7, controllerVendorId, 8});
    EXPECT_TRUE(ui.deliver(MCHID_EVENT_MESSAGE, MCHID_ARRIVED, 7));
    EXPECT_TRUE(DeviceDM.controllerConnected());
    EXPECT_FALSE(ui.deliver(0x0010 /* another message */, MCHID_ARRIVED, 7));
}

TEST_F(Binding, OnlyTheControllersVendorAndProductBind) {
    struct Case {
        std::uint32_t vendor, product;
        bool binds;
    } cases[] = {
        {controllerVendorId, 8, true},
        {controllerVendorId, 7, false},
        {controllerVendorId, 9, false},
        {controllerVendorId ^ 0x1111, 8, false},
    };
    for (const Case& c : cases) {
        // Each case starts unbound, otherwise the connection made by the first case would still
        // stand in the ones that must not bind.
        fakehid::reset();
        DeviceDM.reset();
        DeviceDM.bindLibrary(fakehid::library());
        fakehid::plug(3, c.vendor, c.product);
        EXPECT_EQ(c.binds, DeviceDM.controllerConnected()) << std::hex << c.vendor << ":" << c.product;
    }
}

TEST_F(Binding, ArrivalWithoutListChangeConnectsButReceivesNothing) {
    fakehid::plug(3, controllerVendorId, 8, /*listChange=*/false);
    EXPECT_TRUE(DeviceDM.controllerConnected());
    // The handle is fetched at the list change, so after the arrival alone it is still 0 and read
    // notification is off.
    EXPECT_EQ(0u, DeviceDM.handle());
    EXPECT_EQ(0u, fakehid::state.readNotify);
    std::uint8_t data[50] = {};
    DeviceDM.sendReport(data, 50);  // written to handle 0: no answer
    EXPECT_EQ(0u, DeviceDM.reportsReceived());
}

TEST_F(Binding, RemovalOfTheBoundHandleDisconnectsOthersDoNot) {
    fakehid::plug(3, controllerVendorId, 8);
    // Device 4 has the controller's product number under another vendor. Its arrival and list
    // change must leave handle 3 bound.
    fakehid::plug(4, 0x0001, 8);
    fakehid::unplug(4);
    EXPECT_TRUE(DeviceDM.controllerConnected());
    fakehid::unplug(3);
    EXPECT_FALSE(DeviceDM.controllerConnected());
    EXPECT_EQ(0u, DeviceDM.handle());
}

TEST_F(Binding, RemovalBeforeTheListChangeStillDisconnects) {
    fakehid::plug(3, controllerVendorId, 8, /*listChange=*/false);
    // With no handle bound, the removal has to be recognised by vendor and product. The fake
    // therefore reports it while the device is still in its list.
    fakehid::unplug(3);
    EXPECT_FALSE(DeviceDM.controllerConnected());
    // A removal of another device while no handle is bound changes nothing.
    fakehid::plug(5, controllerVendorId, 8, /*listChange=*/false);
    // Handle 6 is not in the list, so its vendor and product read as 0 and do not match the
    // controller.
    fakehid::unplug(6);
    EXPECT_TRUE(DeviceDM.controllerConnected());
}

TEST_F(Binding, UnknownCodesAreNotHandled) {
    fakehid::plug(3, controllerVendorId, 8);
    const auto received = DeviceDM.reportsReceived();
    for (std::uintptr_t code : {0u, 5u}) {
        // Unknown codes must be refused without side effects, so connection, handle and count are
        // all compared afterwards.
        EXPECT_FALSE(DeviceDM.hidEventHook(MCHID_EVENT_MESSAGE, code, 3));
    }
    EXPECT_TRUE(DeviceDM.controllerConnected());
    EXPECT_EQ(3u, DeviceDM.handle());
    EXPECT_EQ(received, DeviceDM.reportsReceived());
}

TEST_F(Binding, ReportsOfOtherDevicesAreNotCounted) {
    fakehid::plug(3, controllerVendorId, 8);
    // Device 4 has the right vendor but the wrong product, and is listed without an arrival so
    // that only the read event is tested.
    fakehid::state.devices.push_back({4, controllerVendorId, 9});
    DeviceDM.hidEventHook(MCHID_EVENT_MESSAGE, MCHID_READ, 4);
    EXPECT_EQ(0u, DeviceDM.reportsReceived());
    DeviceDM.hidEventHook(MCHID_EVENT_MESSAGE, MCHID_READ, 3);
    EXPECT_EQ(1u, DeviceDM.reportsReceived());
}

TEST_F(Binding, CopySkipsTheReportId) {
    fakehid::plug(3, controllerVendorId, 8);
    // Each byte gets its own value, 100 plus its index, so a shift shows. Byte 0 is the report ID;
    // the copy starts at byte 1, which gives 101, and ends at byte 52, which gives 152.
    for (int i = 0; i < 53; ++i) fakehid::state.report[i] = static_cast<std::uint8_t>(100 + i);
    DeviceDM.hidEventHook(MCHID_EVENT_MESSAGE, MCHID_READ, 3);
    std::uint8_t out[52] = {};
    DeviceDM.copyInputReport(out, 52);
    EXPECT_EQ(101, out[0]);
    EXPECT_EQ(152, out[51]);
}

// Stands outside the fixture because that binds the fake library, while here the real loading has
// to fail.
TEST(BindingLoad, MissingLibraryShowsTheErrorAndStaysDisconnected) {
    platform::RecordingFrontEnd ui;
    DeviceDM.reset();
#ifdef _WIN32
    _putenv_s("TOLVANE_HID_LIBRARY", "no-such-library.dll");
#else
    setenv("TOLVANE_HID_LIBRARY", "/nonexistent/libno-such.so", 1);
#endif
    DeviceDM.DataModuleCreate();
    ASSERT_EQ(1u, ui.dialogs.size());
    EXPECT_EQ("Error loading dll", ui.dialogs[0]);
    EXPECT_FALSE(DeviceDM.controllerConnected());
    EXPECT_FALSE(static_cast<bool>(ui.hook));
    // An event that arrives without a loaded library must be refused before any library function
    // is called.
    EXPECT_FALSE(DeviceDM.hidEventHook(MCHID_EVENT_MESSAGE, MCHID_ARRIVED, 1));
}
