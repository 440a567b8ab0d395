#pragma once
// The terminal under the panel view: raw keys in, escape sequences out, and the terminal put
// back as it was on the way out, also after Ctrl-C or a termination request. One backend file
// per system; on Windows the view is not offered.
#include <string>

namespace tolvane::panel {

// Whether the view can draw here; when not, `why` says so.
bool terminalAvailable(std::string& why);

class Terminal {
public:
    Terminal() = default;
    ~Terminal() { close(); }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // Raw keys, no echo, the alternate screen and a hidden cursor; the stop signals are caught.
    bool open(std::string& error);
    void close();
    // The bytes typed, waiting at most timeoutMs for the first one; "" when none came.
    std::string read(int timeoutMs);
    void write(const std::string& text);
    // Ctrl-C, a termination request or a hang-up arrived.
    bool stopRequested() const;
    // The window's size; 0 when unknown.
    void size(int& columns, int& rows) const;

private:
    bool opened = false;
};

}  // namespace tolvane::panel
