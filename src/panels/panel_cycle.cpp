// The one entry point of the panel logic: every handler runs in every pass, one display group
// is rendered per pass.
#include <cstdint>

#include "controller/reports.h"
#include "display/pages.h"
#include "panels/page_records.h"
#include "panels/panel_reset.h"
#include "panels/panels.h"

namespace tolvane {

// The group due by rotation at the start of a pass; handlers that changed something take it.
std::int32_t displayGroup = 0;

namespace {

constexpr std::int32_t GroupCount = 6;

void renderComNav1() { renderComNavPage(ComNav1Page); }
void renderComNav2() { renderComNavPage(ComNav2Page); }

// Renderer of each display group, by group number.
void (*const groupRenderers[GroupCount])() = {
    renderComNav1,        // 0 COM/NAV 1
    renderComNav2,        // 1 COM/NAV 2
    renderDmePage,        // 2 DME
    renderAdfPage,        // 3 ADF
    renderAutopilotPage,  // 4 autopilot
    renderTransponderPage,  // 5 transponder
};

}  // namespace

void runPanelCycle() {
    // The later a handler runs, the more say it has over the group shown.
    const int g = gaugesPanel();
    if (g != 0) displayGroup = g - 1;
    if (comNav1Panel()) displayGroup = 0;
    if (comNav2Panel()) displayGroup = 1;
    if (dmePanel()) displayGroup = 2;
    if (adfPanel()) displayGroup = 3;
    if (autopilotPanel()) displayGroup = 4;
    if (transponderPanel()) displayGroup = 5;
    audioPanel();

    // A gauge result outside 0..2 must not pick a renderer that does not exist.
    if (displayGroup < 0 || displayGroup >= GroupCount) displayGroup = 0;
    setDisplayGroup(displayGroup);
    groupRenderers[displayGroup]();

    displayGroup = displayGroup + 1;
    if (displayGroup > GroupCount - 1) displayGroup = 0;
}

void resetPanelCycle() { displayGroup = 0; }

}  // namespace tolvane
