#pragma once
// The page renderers: each draws one display group's record into the OutputReport's segments.
#include "panels/page_records.h"

namespace tolvane {

// Advances the record's blink clock as well.
void renderComNavPage(ComNavPage& page);
void renderDmePage();
void renderAdfPage();
void renderAutopilotPage();
void renderTransponderPage();

}  // namespace tolvane
