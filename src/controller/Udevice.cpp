/*
 * Finds the controller through a HID library loaded at run time and carries reports both ways.
 * DataModuleCreate resolves the entry points and hands them to bindLibrary, which connects the
 * library and hooks the main window. From then on hidEventHook follows the device: an arrival
 * records the product ID, a list change fetches the handle, and a read notification fills the
 * input buffer. The I/O thread sends through sendReport and collects input through
 * copyInputReport; atomics and inputLock guard what the two threads share.
 */
#include "controller/Udevice.h"

#include <cstring>

#include "platform/application.h"
#include "platform/library.h"

namespace tolvane {

TDeviceDM DeviceDM;

namespace {
// Fn is deduced from the field, so each entry gets its own signature. The cast checks nothing: the
// types in HidLibrary must match what the library exports.
template <typename Fn>
void lookUp(platform::LibraryHandle library, const char* name, Fn& entry) {
    entry = reinterpret_cast<Fn>(platform::findSymbol(library, name));
}
}  // namespace

void TDeviceDM::DataModuleCreate() {
    platform::LibraryHandle library = platform::loadLibrary(platform::hidLibraryName());
    // Without a library the program carries on: loaded stays false, so hidEventHook passes every
    // message by and sendReport returns 0.
    if (!library) {
        platform::askDialog("Error loading dll", platform::DialogButtons::Ok);
        return;
    }
    HidLibrary l;
    lookUp(library, "Connect", l.Connect);
    lookUp(library, "Disconnect", l.Disconnect);
    lookUp(library, "GetItem", l.GetItem);
    lookUp(library, "GetItemCount", l.GetItemCount);
    lookUp(library, "Read", l.Read);
    lookUp(library, "Write", l.Write);
    lookUp(library, "ReadEx", l.ReadEx);
    lookUp(library, "WriteEx", l.WriteEx);
    lookUp(library, "GetHandle", l.GetHandle);
    lookUp(library, "GetVendorID", l.GetVendorID);
    lookUp(library, "GetProductID", l.GetProductID);
    lookUp(library, "GetVersion", l.GetVersion);
    lookUp(library, "GetVendorName", l.GetVendorName);
    lookUp(library, "GetProductName", l.GetProductName);
    lookUp(library, "GetSerialNumber", l.GetSerialNumber);
    lookUp(library, "GetInputReportLength", l.GetInputReportLength);
    lookUp(library, "GetOutputReportLength", l.GetOutputReportLength);
    lookUp(library, "SetReadNotify", l.SetReadNotify);
    lookUp(library, "IsReadNotifyEnabled", l.IsReadNotifyEnabled);
    lookUp(library, "IsAvailable", l.IsAvailable);
    bindLibrary(l);
}

void TDeviceDM::bindLibrary(const HidLibrary& library) {
    lib = library;
    // Must be true before the hook goes in, since hidEventHook ignores all messages while it is
    // false.
    loaded = true;
    // A library missing one of the calls we make would crash on its first use; such a file is
    // not an HID access library of ours, so it is treated like a missing one.
    if (!lib.Connect || !lib.GetVendorID || !lib.GetProductID || !lib.GetHandle ||
        !lib.SetReadNotify || !lib.Read || !lib.Write) {
        loaded = false;
        platform::askDialog("Error loading dll", platform::DialogButtons::Ok);
        return;
    }
    if (platform::hasFrontEnd()) {
        lib.Connect(platform::frontEnd().hidHost());
        deviceHandle = 0;
        platform::frontEnd().hookMainWindow(
            [this](std::uint32_t m, std::uintptr_t w, std::intptr_t l) { return hidEventHook(m, w, l); });
    } else {
        lib.Connect(nullptr);
        deviceHandle = 0;
    }
}

bool TDeviceDM::hidEventHook(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
    if (message != HidEventMessage || !loaded) return false;
    const auto device = static_cast<McHidHandle>(lParam);
    switch (wParam) {
        case MCHID_ARRIVED: {
            const std::uint32_t product = lib.GetProductID(device);
            if (lib.GetVendorID(device) == controllerVendorId && product >= controllerProductIdMin &&
                product <= controllerProductIdMax) {
                // controllerConnected tests this ID, so the controller counts as connected from
                // here on, although its handle is fetched only at the next list change.
                boundProductId = product;
                arrivedHandle = device;
            }
            return true;
        }
        case MCHID_REMOVED:
            // A controller pulled out between its arrival and the list change never got its
            // handle; matching the arrival too keeps it from staying "connected" for good.
            if (device == deviceHandle.load() || (deviceHandle.load() == 0 && device == arrivedHandle)) {
                deviceHandle = 0;
                boundProductId = 0;
            }
            return true;
        case MCHID_CHANGED:
            deviceHandle = lib.GetHandle(controllerVendorId, boundProductId.load());
            // Asked for again with each handle lookup, as the request applies to the handle passed
            // in.
            lib.SetReadNotify(deviceHandle.load(), 1);
            return true;
        case MCHID_READ:
            if (lib.GetVendorID(device) == controllerVendorId &&
                lib.GetProductID(device) == boundProductId.load()) {
                std::lock_guard<std::mutex> hold(inputLock);
                lib.Read(device, inputBuffer);
                // Raised after the buffer is filled and with the lock still held, so a reader that
                // sees the new count copies this report or a later one, never half of one.
                reportsReceived_ = reportsReceived_.load() + 1;
            }
            return true;
        default:
            return false;
    }
}

McHidBool TDeviceDM::sendReport(const std::uint8_t* data, int length) {
    if (!loaded) return 0;
    // Starts zeroed, so short data is padded: 49 bytes fill positions 1 to 49 and leave 50 to 64
    // at zero. Data beyond 64 bytes is cut off.
    std::uint8_t buffer[1 + 64] = {};
    if (length > 64) length = 64;
    buffer[0] = 0;  // report ID
    std::memcpy(buffer + 1, data, static_cast<std::size_t>(length));
    return lib.Write(deviceHandle.load(), buffer);
}

// The report ID is skipped, so destination[0] is the first data byte. Asking for more than 64
// bytes copies 64 and leaves the rest of the destination as it was.
void TDeviceDM::copyInputReport(std::uint8_t* destination, int length) {
    if (length > 64) length = 64;
    std::lock_guard<std::mutex> hold(inputLock);
    std::memcpy(destination, inputBuffer + 1, static_cast<std::size_t>(length));
}

// The window hook stays installed, but with loaded false it turns every message away until a
// library is bound again.
void TDeviceDM::reset() {
    deviceHandle = 0;
    boundProductId = 0;
    reportsReceived_ = 0;
    arrivedHandle = 0;
    std::memset(inputBuffer, 0, sizeof inputBuffer);
    lib = HidLibrary{};
    loaded = false;
}

}  // namespace tolvane
