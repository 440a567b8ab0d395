#pragma once
// Staging of changed cells for the simulator, sent by the next exchange.

namespace tolvane {

// Takes every pending cell the simulator link knows and stages it in the simulator's encoding.
void stagePendingCells();

}  // namespace tolvane
