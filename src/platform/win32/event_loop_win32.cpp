#include <windows.h>

#include "platform/event_loop.h"

namespace platform {

namespace {

// A posted task travels as a heap pointer in lParam of this private message.
constexpr UINT TaskMessage = WM_APP + 1;
const char* const LoopClass = "TolvaneMessageLoop";

class WindowLoop : public EventLoop {
public:
    WindowLoop() : owner(GetCurrentThreadId()) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = &WindowLoop::procedure;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = LoopClass;
        RegisterClassA(&wc);  // fails harmlessly when already registered
        window = CreateWindowExA(0, LoopClass, "Tolvane", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 wc.hInstance, nullptr);
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~WindowLoop() override {
        if (window) DestroyWindow(window);
    }

    void post(std::function<void()> task) override {
        auto* heap = new std::function<void()>(std::move(task));
        if (!PostMessageA(window, TaskMessage, 0, reinterpret_cast<LPARAM>(heap))) delete heap;
    }

    void postMessage(std::uint32_t msg, std::uintptr_t w, std::intptr_t l) override {
        PostMessageA(window, msg, static_cast<WPARAM>(w), static_cast<LPARAM>(l));
    }

    bool onLoopThread() const override { return GetCurrentThreadId() == owner; }
    void setMessageHandler(MessageHandler h) override { handler = std::move(h); }

    void run() override {
        quitting = false;
        MSG m;
        while (!quitting && GetMessageA(&m, nullptr, 0, 0) > 0) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
    }

    void quit() override { quitting = true; PostMessageA(window, WM_NULL, 0, 0); }

    void processPending() override {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
    }

    void* nativeHost() override { return window; }

private:
    static LRESULT CALLBACK procedure(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
        auto* self = reinterpret_cast<WindowLoop*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
        if (msg == TaskMessage) {
            auto* task = reinterpret_cast<std::function<void()>*>(l);
            (*task)();
            delete task;
            return 0;
        }
        if (self && self->handler && self->handler(msg, static_cast<std::uintptr_t>(w), static_cast<std::intptr_t>(l)))
            return 0;
        return DefWindowProcA(hwnd, msg, w, l);
    }

    DWORD owner;
    HWND window = nullptr;
    MessageHandler handler;
    bool quitting = false;
};

}  // namespace

std::unique_ptr<EventLoop> makeEventLoop() { return std::make_unique<WindowLoop>(); }

}  // namespace platform
