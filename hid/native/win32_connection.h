#pragma once
// One opened HID device on Windows: overlapped reads and writes on the device's file handle.
#include <windows.h>

#include <memory>

#include "hid_backend.h"

namespace tolvane::hid {

// Takes over the handle (opened with FILE_FLAG_OVERLAPPED) and closes it when done. Lengths as
// HidP_GetCaps gives them, report ID included; 0 when unknown.
std::unique_ptr<DeviceConnection> makeWin32Connection(HANDLE device, std::uint32_t inputLength,
                                                      std::uint32_t outputLength);

}  // namespace tolvane::hid
