#pragma once
// The eight panel-enable check boxes as the panels see them: one boolean each, written by the
// window thread, read by the I/O thread in every pass.

namespace tolvane {

// Tags of the check boxes on the main window.
enum PanelTag {
    GaugesTag = 0,
    AudioTag = 1,
    Com1Tag = 2,
    Com2Tag = 3,
    DmeTag = 4,
    TransponderTag = 5,
    AdfTag = 6,
    AutopilotTag = 7,
};

bool panelEnabled(int tag);
void setPanelEnabled(int tag, bool checked);

}  // namespace tolvane
