#include "controller/panel_steps.h"

#include "controller/simulator_steps.h"
#include "panels/panels.h"
#include "sim/sim_writes.h"

namespace tolvane {

// Run together and in this order, so every mark a handler sets is staged in the same pass.
void panelStep(platform::Tick now) {
    if (!simHoldOver(now)) return;
    runPanelCycle();
    stagePendingCells();
}

}  // namespace tolvane
