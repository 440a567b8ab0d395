// tolvane-panel: drives the emulated controller from the command line.
#include <iostream>

#include "panel_commands.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return tolvane::panel::panelMain(args, std::cout, std::cerr);
}
