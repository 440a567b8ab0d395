#pragma once
// An HID access library in the test's own memory: devices with vendor and product IDs, and a
// controller that answers each written frame with an input report when told to.
#include <cstdint>
#include <cstring>
#include <vector>

#include "controller/Udevice.h"

namespace fakehid {

struct Device {
    McHidHandle handle;
    std::uint32_t vendor;
    std::uint32_t product;
};

struct State {
    std::vector<Device> devices;
    std::uint8_t report[53] = {};  // report ID, then 52 bytes
    std::vector<std::vector<std::uint8_t>> written;  // bytes 1..50 of every Write
    McHidHandle readNotify = 0;
    bool answerWrites = true;  // deliver code 4 right after each Write
    int connects = 0;
};

inline State state;

inline const Device* find(McHidHandle h) {
    for (const Device& d : state.devices)
        if (d.handle == h) return &d;
    return nullptr;
}

inline McHidBool MCHID_CALL Connect(void*) { ++state.connects; return 1; }
inline uint32_t MCHID_CALL GetVendorID(McHidHandle h) { const Device* d = find(h); return d ? d->vendor : 0; }
inline uint32_t MCHID_CALL GetProductID(McHidHandle h) { const Device* d = find(h); return d ? d->product : 0; }
inline McHidHandle MCHID_CALL GetHandle(uint32_t v, uint32_t p) {
    for (const Device& d : state.devices)
        if (d.vendor == v && d.product == p) return d.handle;
    return 0;
}
inline void MCHID_CALL SetReadNotify(McHidHandle h, McHidBool on) { state.readNotify = on ? h : 0; }
inline McHidBool MCHID_CALL Read(McHidHandle, void* data) {
    std::memcpy(data, state.report, sizeof state.report);
    return 1;
}
inline McHidBool MCHID_CALL Write(McHidHandle h, void* data) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    state.written.emplace_back(bytes + 1, bytes + 51);
    if (state.answerWrites && h != 0 && state.readNotify == h)
        tolvane::DeviceDM.hidEventHook(MCHID_EVENT_MESSAGE, MCHID_READ, static_cast<std::intptr_t>(h));
    return 1;
}

inline tolvane::HidLibrary library() {
    tolvane::HidLibrary l;
    l.Connect = Connect;
    l.GetVendorID = GetVendorID;
    l.GetProductID = GetProductID;
    l.GetHandle = GetHandle;
    l.SetReadNotify = SetReadNotify;
    l.Read = Read;
    l.Write = Write;
    return l;
}

inline void reset() { state = State{}; }

// Plugs a device in, as the library reports it: arrival, then (optionally) the list change.
inline void plug(McHidHandle h, std::uint32_t vendor, std::uint32_t product, bool listChange = true) {
    state.devices.push_back({h, vendor, product});
    tolvane::DeviceDM.hidEventHook(MCHID_EVENT_MESSAGE, MCHID_ARRIVED, static_cast<std::intptr_t>(h));
    if (listChange) tolvane::DeviceDM.hidEventHook(MCHID_EVENT_MESSAGE, MCHID_CHANGED, static_cast<std::intptr_t>(h));
}

inline void unplug(McHidHandle h) {
    tolvane::DeviceDM.hidEventHook(MCHID_EVENT_MESSAGE, MCHID_REMOVED, static_cast<std::intptr_t>(h));
    for (auto it = state.devices.begin(); it != state.devices.end(); ++it)
        if (it->handle == h) {
            state.devices.erase(it);
            break;
        }
}

}  // namespace fakehid
