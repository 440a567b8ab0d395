#pragma once
// Where settings files and the simulator link join the controller cycle.
#include "platform/clock.h"

namespace tolvane {

void creationStep();
void firstPassStep();
void simulatorStep(platform::Tick now);
void shutdownStep();
// True when no simulator hold is active at now.
bool simHoldOver(platform::Tick now);

// Tests only: the scheduling state as at program start.
void resetSimulatorStepsForTests();

}  // namespace tolvane
