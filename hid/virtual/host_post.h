#pragma once
// Hands one notification to the host given to Connect: an HWND on Windows, a McHidHost* elsewhere.
#include <cstdint>

namespace tolvane::vhid {

void postToHost(void* host, std::uint32_t code, std::uint32_t handle);

}  // namespace tolvane::vhid
