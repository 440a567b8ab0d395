#pragma once
// What the panel view draws: the six display groups read back from their latest frames, the
// thirteen lamps, the program's connection texts and the key map with the switches' states.
// Rendered to a string, so the screen can be checked without a terminal.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "view_keys.h"
#include "virtual_block.h"

namespace tolvane::panel {

// One copy of what the view shows from the block, taken under its lock.
struct ViewSnapshot {
    std::uint8_t groupFrame[vhid::displayGroups][vhid::outputReportLength] = {};
    std::uint32_t groupFrameNumber[vhid::displayGroups] = {};
    std::uint8_t lastFrame[vhid::outputReportLength] = {};
    std::uint8_t input[vhid::inputReportLength] = {};
    std::uint32_t frames = 0;
    bool attached = false;
};
ViewSnapshot takeSnapshot(vhid::VirtualBlock& block);

// The program's console output, read as it grows: the last text of each control that matters
// to the view ("ContLbl: ...", "FSLbl: ...", "MainStatusBar: ..." and the check boxes).
class ProgramLog {
public:
    explicit ProgramLog(std::string path = {}) : path_(std::move(path)) {}
    bool enabled() const { return !path_.empty(); }
    const std::string& path() const { return path_; }
    // Reads what was added since the last call. A file that shrank is read again from the start.
    void poll();
    // Takes one line of the log.
    void take(const std::string& line);
    // The last text of a control, "" when none was seen.
    std::string text(const std::string& control) const;
    bool seen(const std::string& control) const { return texts_.count(control) != 0; }

private:
    std::string path_;
    std::uint64_t offset_ = 0;
    std::string partial_;
    std::map<std::string, std::string> texts_;
};

struct ViewStatus {
    Panel selected = Panel::ComNav1;
    std::string blockName;
    std::string lastAction;
    double frameRate = -1;  // frames per second over the last second; negative: not measured yet
    const ProgramLog* log = nullptr;
};

constexpr int screenColumns = 120;
constexpr int screenRows = 42;

// The whole screen as lines of at most screenColumns characters (ANSI attributes, when asked
// for, do not count).
std::vector<std::string> renderScreen(const ViewSnapshot& snapshot, const ViewStatus& status, bool ansi);

// The glass of one group as the lines of its box (plain text, without the box).
std::vector<std::string> glassLines(int group, const std::uint8_t* frame);

// Lamp n of a frame (output bit n).
bool lampLit(const std::uint8_t* frame, int lamp);

}  // namespace tolvane::panel
