#pragma once
// tolvane-panel's commands: each plays the user of the emulated controller through its shared
// block. Kept apart from main() so tests can run them against a block of their own.
#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "virtual_block.h"

namespace tolvane::panel {

enum class Verb { Attach, Detach, Press, Release, Tap, Hold, Turn, Analog, Wait, Frames, Glass, Input, View, Identity, Remove };

struct Command {
    Verb verb = Verb::Input;
    int first = 0;   // input bit, counter, analog value, frame count or vendor ID
    int second = 0;  // milliseconds, step, raw reading or product ID
};

// Exit codes of the tool.
constexpr int exitDone = 0;
constexpr int exitFailed = 1;  // timed out, or the block could not be opened
constexpr int exitBadArguments = 2;

// Checks a command line (without the program's name). On failure `error` says what is wrong.
bool parseCommand(const std::vector<std::string>& args, Command& command, std::string& error);
std::string usageText();

struct PanelOptions {
    std::chrono::milliseconds frameTimeout{20000};
};

// Runs a parsed command on the block; returns the exit code.
int runCommand(const Command& command, vhid::VirtualBlock& block, std::ostream& out, std::ostream& err,
               const PanelOptions& options = {});

// The whole tool: parse, open the block named by TOLVANE_VIRTUAL_CONTROLLER, run.
int panelMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace tolvane::panel
