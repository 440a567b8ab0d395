#pragma once
// What the console front end needs of the terminal.
#include <functional>

namespace platform {

bool standardInputIsTerminal();
// Calls onStop (from a thread of its own) at the first Ctrl-C or termination request; a second
// one ends the process at once.
void installStopHandler(std::function<void()> onStop);

}  // namespace platform
