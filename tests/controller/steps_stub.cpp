// The cycle's suite checks the cycle alone: its steps do nothing here.
#include "controller/panel_steps.h"
#include "controller/simulator_steps.h"

namespace tolvane {

void creationStep() {}
void firstPassStep() {}
void simulatorStep(platform::Tick) {}
void shutdownStep() {}
bool simHoldOver(platform::Tick) { return true; }
void panelStep(platform::Tick) {}

}  // namespace tolvane
