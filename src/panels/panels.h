#pragma once
// The eight panel handlers and the panel cycle that runs them once per pass.

namespace tolvane {

// Each returns true when one of its controls changed something in this pass.
bool comNav1Panel();
bool comNav2Panel();
bool dmePanel();
bool adfPanel();
bool autopilotPanel();
bool transponderPanel();
// 0 nothing, 1 NAV 1 course gauge changed, 2 NAV 2 course gauge changed.
int gaugesPanel();
void audioPanel();

void runPanelCycle();

}  // namespace tolvane
