#include "controller/panel_steps.h"

namespace tolvane {

void panelStep(platform::Tick) {}

}  // namespace tolvane
