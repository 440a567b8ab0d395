// The native main window: a small fixed window at the top left of the screen showing the
// connection texts, the version, the eight enable check boxes and a status line. The rate
// text, the diagnostic texts and the loop-rate control sit outside the visible part of the
// client area, where the cycle can still write to them.
#include <windows.h>
#include <commctrl.h>

#include <cstdlib>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "platform/frontends.h"
#include "platform/library.h"

namespace platform {

namespace {

// Tells the window that tasks wait in its queue. The message carries no pointer: any program
// on the desktop can post any message to our window, and must not make us call its address.
constexpr UINT TaskMessage = WM_APP + 1;
const char* const WindowClass = "TolvaneMainForm";

constexpr int WindowWidth = 205;
constexpr int WindowHeight = 252;
constexpr int StatusBarHeight = 20;

// Child-window identifiers; the check boxes take CheckBoxBase + Tag.
enum ControlId : int {
    IdFSLbl = 100,
    IdContLbl,
    IdVersionLbl,
    IdLabel1,
    IdMemo1,
    IdLabel20,
    IdLabel23,
    IdTimerLbl,
    IdSpinEdit,
    IdSpinButtons,
    IdStatusBar,
    CheckBoxBase = 200,
};

// The visible controls: position and size within the client area, design-time text.
struct LabelSpec {
    Control control;
    int id;
    int left, top, width, height;
    const char* text;
};
constexpr LabelSpec visibleLabels[] = {
    // As wide as a long connection text; what passes the window's edge is simply not seen.
    {Control::FSLbl, IdFSLbl, 8, 8, 280, 13, "Flight Simulator:"},
    {Control::ContLbl, IdContLbl, 8, 24, 280, 13, "Zirav Evovu Zaravovivu :"},
};
constexpr int checkBoxTop[CheckBoxCount] = {56, 80, 97, 114, 131, 148, 165, 182};
constexpr int CheckBoxLeft = 8, CheckBoxWidth = 177, CheckBoxHeight = 17;
// The version label is right-aligned with its right edge where the design put it.
constexpr int VersionRight = 186, VersionTop = 0, VersionWidth = 90, VersionHeight = 10;

// Outside the visible part (the design's client area is 626 x 714).
constexpr LabelSpec hiddenLabels[] = {
    {Control::Label1, IdLabel1, 300, 8, 300, 17, "Label1"},
    {Control::Label20, IdLabel20, 300, 32, 300, 13, "Label20"},
    {Control::Label23, IdLabel23, 300, 48, 300, 13, "Label23"},
};
constexpr int MemoLeft = 16, MemoTop = 300, MemoWidth = 593, MemoHeight = 241;
constexpr int TimerLeft = 300, TimerTop = 72;
constexpr int SpinMin = 1, SpinMax = 100, SpinInitial = 25;

std::string withWindowsLineEnds(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += text[i];
    }
    return out;
}

class Win32FrontEnd : public FrontEnd {
public:
    Win32FrontEnd() : owner(GetCurrentThreadId()), instance(GetModuleHandleA(nullptr)) {
        INITCOMMONCONTROLSEX icc{sizeof icc, ICC_BAR_CLASSES | ICC_UPDOWN_CLASS};
        InitCommonControlsEx(&icc);

        WNDCLASSA wc{};
        wc.lpfnWndProc = &Win32FrontEnd::procedure;
        wc.hInstance = instance;
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.hIcon = LoadIcon(nullptr, IDI_APPLICATION);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = WindowClass;
        RegisterClassA(&wc);

        // Created at once (hidden) so that tasks and HID notifications have a target before
        // the form itself is built.
        window = CreateWindowExA(0, WindowClass, "", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, 0, 0, WindowWidth,
                                 WindowHeight, nullptr, nullptr, instance, this);

        formFont = CreateFontA(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                               CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, "MS Sans Serif");
        versionFont = CreateFontA(-8, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                                  CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH | FF_MODERN, "Courier New");
        rateFont = CreateFontA(-13, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                               CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, "Arial Narrow");
    }

    ~Win32FrontEnd() override {
        if (window) DestroyWindow(window);
        for (HFONT f : {formFont, versionFont, rateFont})
            if (f) DeleteObject(f);
    }

    void setTitle(const std::string& t) override { title = t; }

    void createMainWindow(const FormEvents& e) override {
        events = e;
        // The constructor's caption; FormCreate replaces it with the product name.
        SetWindowTextA(window, title.c_str());
        SetWindowPos(window, nullptr, 0, 0, WindowWidth, WindowHeight, SWP_NOZORDER | SWP_NOACTIVATE);
        createControls();
        if (events.create) events.create();
        ready = true;
        ShowWindow(window, SW_SHOWNORMAL);
        UpdateWindow(window);
    }

    void setText(Control control, const std::string& text) override {
        if (control == Control::Caption) {
            SetWindowTextA(window, text.c_str());
            return;
        }
        auto it = controls.find(control);
        if (it == controls.end()) return;
        if (control == Control::MainStatusBar) {
            SendMessageA(it->second, SB_SETTEXTA, 0, reinterpret_cast<LPARAM>(text.c_str()));
            return;
        }
        const std::string shown = control == Control::Memo1 ? withWindowsLineEnds(text) : text;
        SetWindowTextA(it->second, shown.c_str());
    }

    void setChecked(int tag, bool c) override {
        if (tag < 0 || tag >= CheckBoxCount) return;
        checked[tag] = c;
        // BM_SETCHECK does not notify, so a load is not mistaken for a click.
        if (checkBoxes[tag]) SendMessageA(checkBoxes[tag], BM_SETCHECK, c ? BST_CHECKED : BST_UNCHECKED, 0);
    }

    void hookMainWindow(MessageHook h) override { hook = std::move(h); }

    DialogAnswer messageDialog(const std::string& text, DialogButtons buttons) override {
        const UINT type = MB_ICONERROR | (buttons == DialogButtons::RetryCancel ? MB_RETRYCANCEL : MB_OK);
        switch (MessageBoxA(window, text.c_str(), "Error", type)) {
            case IDRETRY: return DialogAnswer::Retry;
            case IDOK: return DialogAnswer::Ok;
            default: return DialogAnswer::Cancel;
        }
    }

    void showException(const std::string& text) override {
        MessageBoxA(IsWindow(window) ? window : nullptr, text.c_str(), title.c_str(), MB_OK | MB_ICONSTOP);
    }

    void run() override {
        MSG m;
        while (!closed && GetMessageA(&m, nullptr, 0, 0) > 0) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
    }

    void processMessages() override {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (m.message == WM_QUIT) {
                // Leave it for run(), which ends the program.
                PostQuitMessage(static_cast<int>(m.wParam));
                return;
            }
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
    }

    void* hidHost() override { return window; }

    void post(std::function<void()> task) override {
        {
            std::lock_guard<std::mutex> hold(taskLock);
            tasks.push_back(std::move(task));
        }
        PostMessageA(window, TaskMessage, 0, 0);
    }

    void postCloseRequest() override { PostMessageA(window, WM_CLOSE, 0, 0); }

    bool onWindowThread() const override { return GetCurrentThreadId() == owner; }

private:
    HWND child(const char* cls, const char* text, DWORD style, int x, int y, int w, int h, int id, HFONT font,
               DWORD exStyle = 0) {
        HWND c = CreateWindowExA(exStyle, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, window,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
        if (c) SendMessageA(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        return c;
    }

    void createControls() {
        if (controlsCreated) return;
        controlsCreated = true;
        for (const LabelSpec& l : visibleLabels)
            controls[l.control] = child("STATIC", l.text, SS_LEFT | SS_NOPREFIX, l.left, l.top, l.width, l.height,
                                        l.id, formFont);
        controls[Control::VersionLbl] =
            child("STATIC", "v", SS_RIGHT | SS_NOPREFIX | WS_DISABLED, VersionRight - VersionWidth, VersionTop,
                  VersionWidth, VersionHeight, IdVersionLbl, versionFont);
        for (int tag = 0; tag < CheckBoxCount; ++tag) {
            checkBoxes[tag] = child("BUTTON", checkBoxText(tag), BS_AUTOCHECKBOX | WS_TABSTOP, CheckBoxLeft,
                                    checkBoxTop[tag], CheckBoxWidth, CheckBoxHeight, CheckBoxBase + tag, formFont);
            SendMessageA(checkBoxes[tag], BM_SETCHECK, checked[tag] ? BST_CHECKED : BST_UNCHECKED, 0);
        }
        HWND status = child(STATUSCLASSNAMEA, "", CCS_BOTTOM, 0, 0, 0, StatusBarHeight, IdStatusBar, formFont);
        SendMessageA(status, SB_SETMINHEIGHT, StatusBarHeight, 0);
        SendMessageA(status, WM_SIZE, 0, 0);
        controls[Control::MainStatusBar] = status;

        for (const LabelSpec& l : hiddenLabels)
            controls[l.control] = child("STATIC", l.text, SS_LEFT | SS_NOPREFIX, l.left, l.top, l.width, l.height,
                                        l.id, l.control == Control::Label1 ? rateFont : formFont);
        controls[Control::Memo1] =
            child("EDIT", "", ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL, MemoLeft, MemoTop, MemoWidth,
                  MemoHeight, IdMemo1, formFont, WS_EX_CLIENTEDGE);
        child("STATIC", "Timer", SS_LEFT, TimerLeft, TimerTop + 3, 30, 13, IdTimerLbl, formFont);
        spinEdit = child("EDIT", "25", ES_NUMBER | ES_LEFT | WS_TABSTOP, TimerLeft + 34, TimerTop, 41, 21, IdSpinEdit,
                         formFont, WS_EX_CLIENTEDGE);
        HWND buttons = child(UPDOWN_CLASSA, "", UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_NOTHOUSANDS, 0,
                             0, 0, 0, IdSpinButtons, formFont);
        SendMessageA(buttons, UDM_SETBUDDY, reinterpret_cast<WPARAM>(spinEdit), 0);
        SendMessageA(buttons, UDM_SETRANGE32, SpinMin, SpinMax);
        SendMessageA(buttons, UDM_SETPOS32, 0, SpinInitial);
    }

    // The spin edit's text changed: typed, or by its buttons.
    void spinEditChanged() {
        if (!ready || !events.loopRateChange) return;
        char text[16] = {};
        GetWindowTextA(spinEdit, text, sizeof text);
        char* end = nullptr;
        const long value = std::strtol(text, &end, 10);
        // Empty or out of range while typing: the period stays as it was.
        if (end == text || *end != '\0' || value < SpinMin || value > SpinMax) return;
        events.loopRateChange(static_cast<int>(value));
    }

    // The tasks posted so far, in order; one wake-up may find several, a later one none.
    void runTasks() {
        for (;;) {
            std::function<void()> task;
            {
                std::lock_guard<std::mutex> hold(taskLock);
                if (tasks.empty()) return;
                task = std::move(tasks.front());
                tasks.pop_front();
            }
            task();
        }
    }

    LRESULT handle(UINT msg, WPARAM w, LPARAM l) {
        // The HID library's notifications and anything else hooked come first.
        if (hook && hook(msg, static_cast<std::uintptr_t>(w), static_cast<std::intptr_t>(l))) return 0;
        switch (msg) {
            case TaskMessage:
                runTasks();
                return 0;
            case WM_COMMAND: {
                const int id = LOWORD(w);
                if (id >= CheckBoxBase && id < CheckBoxBase + CheckBoxCount && HIWORD(w) == BN_CLICKED) {
                    const int tag = id - CheckBoxBase;
                    checked[tag] = SendMessageA(checkBoxes[tag], BM_GETCHECK, 0, 0) == BST_CHECKED;
                    if (events.click) events.click(tag, checked[tag]);
                    return 0;
                }
                if (id == IdSpinEdit && HIWORD(w) == EN_CHANGE) {
                    spinEditChanged();
                    return 0;
                }
                break;
            }
            case WM_CLOSE:
                if (!events.closeQuery || events.closeQuery()) {
                    closed = true;
                    DestroyWindow(window);
                }
                return 0;
            case WM_DESTROY:
                window = nullptr;
                PostQuitMessage(0);
                return 0;
            default: break;
        }
        return DefWindowProcA(currentWindow, msg, w, l);
    }

    static LRESULT CALLBACK procedure(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
        if (msg == WM_NCCREATE) {
            auto* create = reinterpret_cast<CREATESTRUCTA*>(l);
            SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        auto* self = reinterpret_cast<Win32FrontEnd*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
        if (!self) return DefWindowProcA(hwnd, msg, w, l);
        self->currentWindow = hwnd;
        // Exceptions must not cross the system's callback frames.
        try {
            return self->handle(msg, w, l);
        } catch (const std::exception& e) {
            self->showException(e.what());
        } catch (...) {
            self->showException("Unknown exception");
        }
        return 0;
    }

    DWORD owner;
    HINSTANCE instance;
    HWND window = nullptr;
    HWND currentWindow = nullptr;
    HWND spinEdit = nullptr;
    HWND checkBoxes[CheckBoxCount] = {};
    std::map<Control, HWND> controls;
    HFONT formFont = nullptr, versionFont = nullptr, rateFont = nullptr;
    std::string title;
    FormEvents events;
    MessageHook hook;
    bool checked[CheckBoxCount] = {};
    bool controlsCreated = false;
    bool ready = false;
    bool closed = false;
    std::mutex taskLock;
    std::deque<std::function<void()>> tasks;
};

}  // namespace

std::unique_ptr<FrontEnd> makeNativeFrontEnd() { return std::make_unique<Win32FrontEnd>(); }

}  // namespace platform
