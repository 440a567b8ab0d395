/*
 * Keeps the flags as atomics, so the two threads share them without a lock; an out-of-range tag
 * reads false and stores nothing.
 */
#include "app/enable_flags.h"

#include <atomic>

#include "platform/frontend.h"

namespace tolvane {

namespace {
std::atomic<bool> flags[platform::CheckBoxCount];
}

bool panelEnabled(int tag) { return tag >= 0 && tag < platform::CheckBoxCount && flags[tag].load(); }

void setPanelEnabled(int tag, bool checked) {
    if (tag >= 0 && tag < platform::CheckBoxCount) flags[tag].store(checked);
}

}  // namespace tolvane
