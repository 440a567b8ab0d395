/*
 * Runs the live view: typed bytes become key codes, the codes change the selected panel or the
 * block's inputs, and the screen is drawn again from a snapshot of the block. runView owns the
 * terminal and the timing, while ViewSession keeps the panel, the status, the log and the buttons
 * in progress. Each pass reads, decodes, handles the keys and ends due presses, and only then
 * draws, if a key came or the time is up. The session has to be finished on the way out, or a
 * button still held would stay closed in the block.
 */
#include "view.h"

#include <algorithm>

#include "view_terminal.h"

namespace tolvane::panel {

using vhid::VirtualBlock;

bool parseViewOptions(const std::vector<std::string>& args, ViewOptions& options, std::string& error) {
    options = ViewOptions{};
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--check") {
            options.check = true;
        } else if (args[i] == "--log") {
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                error = "view: --log needs a file name";
                return false;
            }
            // The next word is taken as it stands: "--log --check" names a file "--check" and
            // leaves check false. The ++i keeps the loop from reading it again as an option.
            options.logPath = args[++i];
        } else {
            error = "view: unknown option \"" + args[i] + "\"";
            return false;
        }
    }
    return true;
}

ViewSession::ViewSession(VirtualBlock& b, std::string blockName, std::string logPath)
    : block(b), log(std::move(logPath)) {
    status.blockName = std::move(blockName);
    // The status points into this very session, so the log must live as long as the status is
    // drawn; a copied session would still show the first one's log.
    status.log = &log;
}

bool ViewSession::handleKey(int key, ViewClock::time_point now) {
    // Global keys are looked up first, so a panel binding for the same key code would never be
    // reached.
    if (const GlobalKey* g = findGlobalKey(key)) {
        const int current = static_cast<int>(status.selected);
        switch (g->action) {
            case ViewKey::Quit: return false;
            case ViewKey::NextPanel: status.selected = static_cast<Panel>((current + 1) % panelCount); break;
            case ViewKey::PreviousPanel:
                // panelCount is added because the remainder of a negative number is negative in
                // C++: from panel 0 of eight, (0 + 8 - 1) % 8 gives 7.
                status.selected = static_cast<Panel>((current + panelCount - 1) % panelCount);
                break;
            case ViewKey::SelectPanel: status.selected = static_cast<Panel>(g->panel); break;
            case ViewKey::None: break;
        }
        return true;
    }
    if (const KeyBinding* k = findBinding(status.selected, key)) {
        status.lastAction = controls.apply(*k, block, now);
    } else {
        status.lastAction = keyName(key) + " does nothing on " + panelTitle(status.selected);
    }
    return true;
}

void ViewSession::tick(ViewClock::time_point now) { controls.service(block, now); }

void ViewSession::refresh(ViewClock::time_point now) {
    log.poll();
    const std::uint32_t frames = block.frames.load(std::memory_order_acquire);
    if (!rateStarted) {
        rateStarted = true;
        rateFrames = frames;
        rateSince = now;
    } else if (now - rateSince >= std::chrono::seconds(1)) {
        const double seconds = std::chrono::duration<double>(now - rateSince).count();
        // The unsigned difference stays right when the counter wraps: from 4294967290 to 20 is 26
        // frames, which over 1.3 s gives 20 per second.
        status.frameRate = (frames - rateFrames) / seconds;
        rateFrames = frames;
        rateSince = now;
    }
}

std::vector<std::string> ViewSession::render(bool ansi) { return renderScreen(takeSnapshot(block), status, ansi); }

void ViewSession::finish() { controls.releaseAll(block); }

namespace {

// The screen from the top left, each line erased to its end, nothing scrolled.
std::string frameText(std::vector<std::string> lines, int columns, int rows) {
    const bool cramped = columns > 0 && rows > 0 && (columns < screenColumns || rows < screenRows);
    if (cramped) {
        for (std::string& l : lines)
            if (static_cast<int>(l.size()) > columns) l.resize(static_cast<std::size_t>(columns));
        if (static_cast<int>(lines.size()) > rows) lines.resize(static_cast<std::size_t>(rows));
        if (!lines.empty())
            lines[0] = ("terminal " + std::to_string(columns) + "x" + std::to_string(rows) + ", the view needs " +
                        std::to_string(screenColumns) + "x" + std::to_string(screenRows))
                           .substr(0, static_cast<std::size_t>(columns));
    }
    std::string out = "\x1b[H";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        out += lines[i];
        out += "\x1b[0m\x1b[K";
        // No line break after the last line, since one on the bottom row would scroll the screen.
        if (i + 1 < lines.size()) out += "\r\n";
    }
    out += "\x1b[J";
    return out;
}

}  // namespace

int runView(const ViewOptions& options, VirtualBlock& block, const std::string& blockName, std::ostream& /*out*/,
            std::ostream& err) {
    std::string why;
    if (!terminalAvailable(why)) {
        err << "tolvane-panel: the view is not available: " << why << "\n";
        return 1;
    }
    // Silent when it can: a script asks with the terminal as standard output.
    if (options.check) return 0;
    Terminal terminal;
    if (!terminal.open(why)) {
        err << "tolvane-panel: " << why << "\n";
        return 1;
    }
    ViewSession session(block, blockName, options.logPath);
    constexpr auto redrawEvery = std::chrono::milliseconds(100);
    constexpr int serviceMs = 10;  // taps end three frames after their press, so look often
    std::string pending;
    auto nextDraw = ViewClock::now();
    bool running = true;
    while (running && !terminal.stopRequested()) {
        const std::string typed = terminal.read(serviceMs);
        pending += typed;
        const auto now = ViewClock::now();
        // A pass that read nothing tells decodeKeys to stop waiting: "\x1b[" with "Z" in the next
        // read is still one Shift-Tab, but an ESC with nothing behind it becomes the Esc key.
        const std::vector<int> keys = decodeKeys(pending, typed.empty());
        for (int key : keys)
            if (!session.handleKey(key, now)) running = false;
        session.tick(now);
        if (!keys.empty() || now >= nextDraw) {
            int columns = 0, rows = 0;
            terminal.size(columns, rows);
            session.refresh(now);
            const bool ansi = columns == 0 || columns >= screenColumns;
            terminal.write(frameText(session.render(ansi), columns, rows));
            nextDraw = now + redrawEvery;
        }
    }
    session.finish();
    terminal.close();
    return 0;
}

}  // namespace tolvane::panel
