#pragma once
// tolvane-panel view: the live terminal view of the virtual controller, and the session behind
// it (the chosen panel, the keys' actions, the status line) that tests drive without a terminal.
#include <ostream>
#include <string>
#include <vector>

#include "view_keys.h"
#include "view_screen.h"
#include "virtual_block.h"

namespace tolvane::panel {

struct ViewOptions {
    bool check = false;   // --check: only say whether the view can run here
    std::string logPath;  // --log FILE: the program's console output
};

// The words after "view".
bool parseViewOptions(const std::vector<std::string>& args, ViewOptions& options, std::string& error);

class ViewSession {
public:
    ViewSession(vhid::VirtualBlock& block, std::string blockName, std::string logPath = {});
    // One key; false when it asks the view to end.
    bool handleKey(int key, ViewClock::time_point now);
    // Ends taps and holds that are due.
    void tick(ViewClock::time_point now);
    // Before a redraw: what the program added to its log, and the frame rate.
    void refresh(ViewClock::time_point now);
    std::vector<std::string> render(bool ansi);
    // Lets go of held buttons.
    void finish();

    Panel selected() const { return status.selected; }
    const std::string& lastAction() const { return status.lastAction; }

private:
    vhid::VirtualBlock& block;
    ViewControls controls;
    ProgramLog log;
    ViewStatus status;
    std::uint32_t rateFrames = 0;
    ViewClock::time_point rateSince{};
    bool rateStarted = false;
};

// Runs the view on this terminal until 'q', Ctrl-C or a termination request.
int runView(const ViewOptions& options, vhid::VirtualBlock& block, const std::string& blockName, std::ostream& out,
            std::ostream& err);

}  // namespace tolvane::panel
