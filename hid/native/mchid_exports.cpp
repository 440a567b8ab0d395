// The twenty calls of the HID access library, over one process-wide DeviceList.
#define MCHID_EXPORTS
#include <cstring>
#include <memory>
#include <mutex>

#include "device_list.h"
#include "hid_backend.h"
#include "host.h"
#include "mchid.h"

namespace tolvane::hid {

namespace {

// Never destroyed: on Windows a destructor would run while the DLL detaches, after the system
// has already ended the watcher and reader threads it would wait for.
struct LibraryState {
    std::mutex lock;
    // Made by the first Connect and then kept, since a DeviceList holds a plain reference to it.
    std::unique_ptr<HidBackend> backend;
    // Null before Connect and after Disconnect; the device calls then return 0 or do nothing.
    std::shared_ptr<DeviceList> list;
};

LibraryState& state() {
    static LibraryState* s = new LibraryState;
    return *s;
}

// Returns a shared reference, so a list that Disconnect takes away during a call lives until that
// call is done. The state's lock is held only for the copy.
std::shared_ptr<DeviceList> currentList() {
    LibraryState& s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    return s.list;
}

// Without a buffer it returns the full size, terminator not counted, so a caller can ask first and
// allocate one more. With a buffer it returns what was copied: "Mouse" with length 4 gives "Mou"
// and 3.
std::uint32_t copyText(const std::string& value, char* text, std::uint32_t length) {
    if (!text || length == 0) return static_cast<std::uint32_t>(value.size());
    const std::size_t n = std::min<std::size_t>(value.size(), length - 1);
    std::memcpy(text, value.data(), n);
    text[n] = '\0';
    return static_cast<std::uint32_t>(n);
}

// Runs field on a copy of the description, after the list's lock is released. For an unknown
// handle field is not called, so the text calls return 0 and leave the caller's buffer untouched.
template <typename Field>
std::uint32_t describe(McHidHandle handle, Field field) {
    auto list = currentList();
    DeviceInfo info;
    if (!list || !list->info(handle, info)) return 0;
    return field(info);
}

}  // namespace

void disconnectAll() {
    LibraryState& s = state();
    std::shared_ptr<DeviceList> old;
    {
        std::lock_guard<std::mutex> hold(s.lock);
        // Taken out under the lock but stopped after it, so other calls do not wait while the
        // threads are joined; they find no list. A second call finds null and does nothing.
        old = std::move(s.list);
    }
    if (old) old->stop();
}

}  // namespace tolvane::hid

using tolvane::hid::currentList;
using tolvane::hid::DeviceInfo;

extern "C" {

McHidBool MCHID_CALL Connect(void* host) {
    using namespace tolvane::hid;
    // The old watcher and readers have ended before the new list exists, so the two never post
    // side by side.
    disconnectAll();
    LibraryState& s = state();
    std::shared_ptr<DeviceList> list;
    {
        std::lock_guard<std::mutex> hold(s.lock);
        if (!s.backend) s.backend = makeSystemBackend();
        list = std::make_shared<DeviceList>(*s.backend, makeHostPost(host), writeDiagnostic);
        // Published before start(), whose first pass already posts arrivals: a host that reacts at
        // once must find this list. start() itself runs outside the lock, so such calls are not
        // held up.
        s.list = list;
    }
    list->start();
    return 1;
}

McHidBool MCHID_CALL Disconnect(void) {
    tolvane::hid::disconnectAll();
    return 1;
}

McHidHandle MCHID_CALL GetItem(uint32_t index) {
    auto list = currentList();
    return list ? list->item(index) : 0;
}

uint32_t MCHID_CALL GetItemCount(void) {
    auto list = currentList();
    return list ? list->itemCount() : 0;
}

// Gives a report only once SetReadNotify has started the reader, as nothing else stores one.
McHidBool MCHID_CALL Read(McHidHandle handle, void* data) {
    auto list = currentList();
    return list && list->read(handle, static_cast<std::uint8_t*>(data)) ? 1 : 0;
}

McHidBool MCHID_CALL Write(McHidHandle handle, void* data) {
    auto list = currentList();
    return list && list->write(handle, static_cast<const std::uint8_t*>(data)) ? 1 : 0;
}

// handleFor opens the device if need be but starts no reader, so this too depends on
// SetReadNotify. With no such device the handle is 0, which read() refuses.
McHidBool MCHID_CALL ReadEx(uint32_t vendorId, uint32_t productId, void* data) {
    auto list = currentList();
    return list && list->read(list->handleFor(vendorId, productId), static_cast<std::uint8_t*>(data)) ? 1 : 0;
}

McHidBool MCHID_CALL WriteEx(uint32_t vendorId, uint32_t productId, void* data) {
    auto list = currentList();
    return list && list->write(list->handleFor(vendorId, productId), static_cast<const std::uint8_t*>(data)) ? 1
                                                                                                           : 0;
}

// Also marks the device as wanted, so after a failed open the watcher keeps trying.
McHidHandle MCHID_CALL GetHandle(uint32_t vendorId, uint32_t productId) {
    auto list = currentList();
    return list ? list->handleFor(vendorId, productId) : 0;
}

uint32_t MCHID_CALL GetVendorID(McHidHandle handle) {
    return tolvane::hid::describe(handle, [](const DeviceInfo& i) { return std::uint32_t{i.vendorId}; });
}

uint32_t MCHID_CALL GetProductID(McHidHandle handle) {
    return tolvane::hid::describe(handle, [](const DeviceInfo& i) { return std::uint32_t{i.productId}; });
}

// The release is binary-coded decimal: 1.23 comes back as 0x0123, not 123.
uint32_t MCHID_CALL GetVersion(McHidHandle handle) {
    return tolvane::hid::describe(handle, [](const DeviceInfo& i) { return std::uint32_t{i.release}; });
}

uint32_t MCHID_CALL GetVendorName(McHidHandle handle, char* text, uint32_t length) {
    return tolvane::hid::describe(
        handle, [&](const DeviceInfo& i) { return tolvane::hid::copyText(i.vendorName, text, length); });
}

uint32_t MCHID_CALL GetProductName(McHidHandle handle, char* text, uint32_t length) {
    return tolvane::hid::describe(
        handle, [&](const DeviceInfo& i) { return tolvane::hid::copyText(i.productName, text, length); });
}

uint32_t MCHID_CALL GetSerialNumber(McHidHandle handle, char* text, uint32_t length) {
    return tolvane::hid::describe(
        handle, [&](const DeviceInfo& i) { return tolvane::hid::copyText(i.serialNumber, text, length); });
}

uint32_t MCHID_CALL GetInputReportLength(McHidHandle handle) {
    auto list = currentList();
    return list ? list->inputReportLength(handle) : 0;
}

uint32_t MCHID_CALL GetOutputReportLength(McHidHandle handle) {
    auto list = currentList();
    return list ? list->outputReportLength(handle) : 0;
}

void MCHID_CALL SetReadNotify(McHidHandle handle, McHidBool on) {
    auto list = currentList();
    if (list) list->setReadNotify(handle, on != 0);
}

McHidBool MCHID_CALL IsReadNotifyEnabled(McHidHandle handle) {
    auto list = currentList();
    return list && list->readNotifyEnabled(handle) ? 1 : 0;
}

// Only looks in the list: unlike GetHandle it opens nothing, so a device that cannot be opened
// still counts as available.
McHidBool MCHID_CALL IsAvailable(uint32_t vendorId, uint32_t productId) {
    auto list = currentList();
    return list && list->available(vendorId, productId) ? 1 : 0;
}

}  // extern "C"
