#include "controller/simulator_steps.h"

namespace tolvane {

void creationStep() {}
void firstPassStep() {}
void simulatorStep(platform::Tick) {}
void shutdownStep() {}
bool simHoldOver(platform::Tick) { return true; }

}  // namespace tolvane
