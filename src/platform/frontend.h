#pragma once
// The window framework seam: the application object, the main window's controls and modal
// dialogs. Front ends: Win32 (real controls), console (one line per change) and the recording
// front end of the tests. Everything here runs on the window thread except post(),
// postCloseRequest() and onWindowThread(), which any thread may call.
#include <cstdint>
#include <functional>
#include <string>

namespace platform {

// The controls that carry behaviour, by their form names. Caption is the window's title bar.
enum class Control {
    Caption,
    FSLbl,
    ContLbl,
    VersionLbl,
    MainStatusBar,
    Label1,
    Memo1,
    Label20,
    Label23,
};
const char* controlName(Control c);

// The eight enable check boxes, by Tag.
constexpr int CheckBoxCount = 8;
const char* checkBoxName(int tag);  // "GaugesCB", ... "AutopilotCB"
const char* checkBoxText(int tag);  // "Enable Rotary Encoders", ... "Enable Autopilot"

enum class DialogButtons { Ok, RetryCancel };
enum class DialogAnswer { Ok, Retry, Cancel };

// A message of the main window: returns true when handled (then the window does not see it).
using MessageHook = std::function<bool(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam)>;

// What the window calls back into the form, always on the window thread.
struct FormEvents {
    std::function<void()> create;                      // FormCreate
    std::function<bool()> closeQuery;                  // FormCloseQuery: true = may close
    std::function<void(int tag, bool checked)> click;  // CBClick, after the box changed
    std::function<void(int value)> loopRateChange;     // CSpinEdit8Change, value in 1..100
};

class FrontEnd {
public:
    virtual ~FrontEnd() = default;

    virtual void setTitle(const std::string& title) = 0;
    // Creates the main window; runs events.create before returning.
    virtual void createMainWindow(const FormEvents& events) = 0;
    virtual void setText(Control control, const std::string& text) = 0;
    virtual void setChecked(int tag, bool checked) = 0;
    virtual void hookMainWindow(MessageHook hook) = 0;
    virtual DialogAnswer messageDialog(const std::string& text, DialogButtons buttons) = 0;
    virtual void showException(const std::string& text) = 0;
    // Runs the message loop until the main window has closed.
    virtual void run() = 0;
    // Handles the messages pending now, then returns.
    virtual void processMessages() = 0;
    // What the HID library's Connect receives: the HWND on Windows, a McHidHost* on Linux.
    virtual void* hidHost() = 0;

    virtual void post(std::function<void()> task) = 0;
    // Asks the main window to close (WM_CLOSE); the close query still decides.
    virtual void postCloseRequest() = 0;
    virtual bool onWindowThread() const = 0;
};

}  // namespace platform
