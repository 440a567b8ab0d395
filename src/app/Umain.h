#pragma once
// The main window: connection texts, version, the eight enable check boxes, status line, and
// (outside the visible part) the rate text, the diagnostic texts and the loop-rate control.
#include "platform/frontend.h"

namespace tolvane {

class TMainForm {
public:
    // The handlers the front end calls on the window thread.
    platform::FormEvents events();

    // Runs after construction: caption and version from the version resource, size, and the
    // check boxes from radio.ini.
    void FormCreate();
    // May the window close? Stops the I/O thread through the close handshake.
    bool FormCloseQuery();
    // A check box changed; saved to radio.ini at once.
    void CBClick(int tag, bool checked);
    // The loop-rate control changed (1..100 passes per second).
    void CSpinEdit8Change(int value);
};

extern TMainForm MainForm;

}  // namespace tolvane
