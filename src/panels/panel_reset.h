#pragma once
// Tests only: each panel module's state back to how the program starts (input objects not yet
// created, modes and page record zero). gtest runs every test of a suite in one process.

namespace tolvane {

void resetComNavPanels();
void resetDmePanel();
void resetAdfPanel();
void resetPanelCycle();

}  // namespace tolvane

// Gauges, transponder, audio panel and autopilot.
#include <functional>
#include <string>

namespace tolvane {

void resetGaugesPanel();
void resetTransponderPanel();
void resetAudioPanel();
void resetAutopilotPanel();
// Receives the autopilot's sound cues instead of playSoundCue; an empty hook restores it.
void setAutopilotCueHook(std::function<void(const std::string&)> hook);

}  // namespace tolvane
