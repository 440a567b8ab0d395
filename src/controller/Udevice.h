#pragma once
// The binding to the HID access library: loads it, hooks the main window for its notifications,
// binds the controller by vendor and product ID and buffers the last input report.
#include <atomic>
#include <cstdint>
#include <mutex>

#include "mchid.h"

namespace tolvane {

// The controller's maker's USB vendor ID, a build setting.
constexpr std::uint32_t controllerVendorId = TOLVANE_VENDOR_ID;
constexpr std::uint32_t controllerProductIdMin = 8;
constexpr std::uint32_t controllerProductIdMax = 8;
constexpr std::uint32_t HidEventMessage = MCHID_EVENT_MESSAGE;  // WM_APP + 200

// The library's entry points, looked up by name in this order.
struct HidLibrary {
    McHidConnectFn Connect = nullptr;
    McHidDisconnectFn Disconnect = nullptr;
    McHidGetItemFn GetItem = nullptr;
    McHidGetItemCountFn GetItemCount = nullptr;
    McHidReadFn Read = nullptr;
    McHidWriteFn Write = nullptr;
    McHidReadExFn ReadEx = nullptr;
    McHidWriteExFn WriteEx = nullptr;
    McHidGetHandleFn GetHandle = nullptr;
    McHidGetVendorIdFn GetVendorID = nullptr;
    McHidGetProductIdFn GetProductID = nullptr;
    McHidGetVersionFn GetVersion = nullptr;
    McHidGetTextFn GetVendorName = nullptr;
    McHidGetTextFn GetProductName = nullptr;
    McHidGetTextFn GetSerialNumber = nullptr;
    McHidGetReportLengthFn GetInputReportLength = nullptr;
    McHidGetReportLengthFn GetOutputReportLength = nullptr;
    McHidSetReadNotifyFn SetReadNotify = nullptr;
    McHidIsReadNotifyEnabledFn IsReadNotifyEnabled = nullptr;
    McHidIsAvailableFn IsAvailable = nullptr;
};

class TDeviceDM {
public:
    // Loads the library, connects it to the main window and installs hidEventHook.
    void DataModuleCreate();
    // Tests: binds to a library given as entry points instead of a loaded file.
    void bindLibrary(const HidLibrary& library);

    bool hidEventHook(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);

    bool controllerConnected() const { return boundProductId.load() != 0; }
    McHidBool sendReport(const std::uint8_t* data, int length);
    void copyInputReport(std::uint8_t* destination, int length);
    std::uint32_t reportsReceived() const { return reportsReceived_.load(); }

    std::uint32_t handle() const { return deviceHandle.load(); }
    bool libraryLoaded() const { return loaded; }

    // Tests only: back to the state at creation, library forgotten.
    void reset();

private:
    std::atomic<std::uint32_t> deviceHandle{0};
    std::atomic<std::uint32_t> boundProductId{0};
    std::atomic<std::uint32_t> reportsReceived_{0};
    std::uint32_t arrivedHandle = 0;  // the matching device of the last arrival (window thread)
    std::uint8_t inputBuffer[1 + 64] = {};  // report ID, then the report; room for a longer one
    std::mutex inputLock;

    HidLibrary lib;
    bool loaded = false;
};

extern TDeviceDM DeviceDM;

}  // namespace tolvane
