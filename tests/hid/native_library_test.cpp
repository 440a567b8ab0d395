// The built native library as the program sees it: loaded from its file, all twenty calls found
// by their plain names, safe to connect and to call without a controller attached.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "mchid.h"
#include "platform/library.h"

namespace {

// Looked up as plain strings, so an export under a decorated C++ name would not be found.
const char* const abiNames[] = {
    "Connect",       "Disconnect",      "GetItem",        "GetItemCount",         "Read",
    "Write",         "ReadEx",          "WriteEx",        "GetHandle",            "GetVendorID",
    "GetProductID",  "GetVersion",      "GetVendorName",  "GetProductName",       "GetSerialNumber",
    "GetInputReportLength", "GetOutputReportLength", "SetReadNotify", "IsReadNotifyEnabled", "IsAvailable",
};

// Loads the library on the first call and keeps it for the whole run. It is never unloaded, so
// function pointers taken from it stay valid in both tests. A null result is kept as well, which
// is why each test asserts on it before looking anything up.
platform::LibraryHandle nativeLibrary() {
    static platform::LibraryHandle library = platform::loadLibrary(NATIVE_HID_LIBRARY);
    return library;
}

// The cast takes Fn on trust: a type that does not match the exported function compiles and fails
// only when called.
template <typename Fn>
Fn entry(const char* name) {
    return reinterpret_cast<Fn>(platform::findSymbol(nativeLibrary(), name));
}

TEST(NativeHidLibrary, ExportsAllTwentyCallsByTheirPlainNames) {
    ASSERT_NE(nativeLibrary(), nullptr) << NATIVE_HID_LIBRARY;
    // Pins the size of the table, so a name dropped from it fails here and does not quietly narrow
    // the check.
    EXPECT_EQ(sizeof abiNames / sizeof abiNames[0], 20u);
    for (const char* name : abiNames) EXPECT_NE(platform::findSymbol(nativeLibrary(), name), nullptr) << name;
}

TEST(NativeHidLibrary, WorksWithoutAControllerAndDisconnects) {
    ASSERT_NE(nativeLibrary(), nullptr);
    auto Connect = entry<McHidConnectFn>("Connect");
    auto Disconnect = entry<McHidDisconnectFn>("Disconnect");
    auto GetItem = entry<McHidGetItemFn>("GetItem");
    auto GetItemCount = entry<McHidGetItemCountFn>("GetItemCount");
    auto GetHandle = entry<McHidGetHandleFn>("GetHandle");
    auto Read = entry<McHidReadFn>("Read");
    auto Write = entry<McHidWriteFn>("Write");
    auto GetVendorID = entry<McHidGetVendorIdFn>("GetVendorID");
    auto GetVendorName = entry<McHidGetTextFn>("GetVendorName");
    auto SetReadNotify = entry<McHidSetReadNotifyFn>("SetReadNotify");
    auto IsAvailable = entry<McHidIsAvailableFn>("IsAvailable");
    // Stops the test before a missing entry point is called through a null pointer.
    ASSERT_TRUE(Connect && Disconnect && GetItem && GetItemCount && GetHandle && Read && Write && GetVendorID &&
                GetVendorName && SetReadNotify && IsAvailable);

    std::uint8_t buffer[1 + 64] = {};
    EXPECT_EQ(GetItemCount(), 0u) << "nothing known before Connect";
    EXPECT_EQ(Write(1, buffer), 0);

    // Whatever this machine has attached: the calls answer and nothing is posted to a null host.
    ASSERT_EQ(Connect(nullptr), 1);
    // The count depends on the machine, so the calls are checked against each other. Valid indexes
    // run from 0 to count - 1, which makes GetItem(count) the first one past the end; with nothing
    // attached, count is 0 and the loop does not run.
    const std::uint32_t count = GetItemCount();
    EXPECT_EQ(GetItem(count), 0u);
    for (std::uint32_t i = 0; i < count; ++i) EXPECT_NE(GetItem(i), 0u);
    // Vendor and product 0xFFFF name no real device.
    EXPECT_EQ(GetHandle(0xFFFF, 0xFFFF), 0u);
    EXPECT_EQ(IsAvailable(0xFFFF, 0xFFFF), 0);
    // Handle 0 is what GetHandle gives for no match, so every call has to take it as no device.
    EXPECT_EQ(Read(0, buffer), 0);
    EXPECT_EQ(Write(0, buffer), 0);
    EXPECT_EQ(GetVendorID(0), 0u);
    char text[8] = "x";
    EXPECT_EQ(GetVendorName(0, text, sizeof text), 0u);
    SetReadNotify(0, 1);
    EXPECT_EQ(Disconnect(), 1);
    EXPECT_EQ(GetItemCount(), 0u);
    EXPECT_EQ(Disconnect(), 1) << "twice is harmless";
}

#ifdef UDEV_RULE_FILE
TEST(NativeHidLibrary, TheUdevRuleNamesTheControllerByVendorAndProduct) {
    std::ifstream file(UDEV_RULE_FILE);
    ASSERT_TRUE(file) << UDEV_RULE_FILE;
    char vendor[8];
    // Four lower-case hex digits with leading zeros, as udev shows the ID: 0x4D8 would become
    // "04d8".
    std::snprintf(vendor, sizeof vendor, "%04x", static_cast<unsigned>(TOLVANE_VENDOR_ID));
    std::string line, rule;
    int rules = 0;
    while (std::getline(file, line))
        if (!line.empty() && line[0] != '#') {
            // Only the last rule line is kept; the check for exactly one rule makes it the whole
            // content.
            rule = line;
            ++rules;
        }
    EXPECT_EQ(rules, 1);
    EXPECT_NE(rule.find("SUBSYSTEM==\"hidraw\""), std::string::npos) << rule;
    EXPECT_NE(rule.find("ATTRS{idVendor}==\"" + std::string(vendor) + "\""), std::string::npos) << rule;
    EXPECT_NE(rule.find("ATTRS{idProduct}==\"0008\""), std::string::npos) << rule;
    // This tag has the login manager give the user at the seat access to the node.
    EXPECT_NE(rule.find("TAG+=\"uaccess\""), std::string::npos) << rule;
}
#endif

}  // namespace
