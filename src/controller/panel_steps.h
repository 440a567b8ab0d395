#pragma once
// Where the panel logic and the write staging join the controller cycle.
#include "platform/clock.h"

namespace tolvane {

void panelStep(platform::Tick now);

}  // namespace tolvane
