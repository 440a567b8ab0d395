// The view draws with a POSIX terminal's raw mode and escape sequences; the Windows tool keeps
// the other commands and says so instead.
#include "view_terminal.h"

namespace tolvane::panel {

bool terminalAvailable(std::string& why) {
    why = "view needs a Linux terminal";
    return false;
}

bool Terminal::open(std::string& error) { return terminalAvailable(error); }
void Terminal::close() {}
std::string Terminal::read(int) { return {}; }
void Terminal::write(const std::string&) {}
bool Terminal::stopRequested() const { return true; }
void Terminal::size(int& columns, int& rows) const { columns = rows = 0; }

}  // namespace tolvane::panel
