#include <windows.h>

#include <deque>
#include <mutex>

#include "platform/event_loop.h"

namespace platform {

namespace {

// Posted tasks wait in our own queue; this private message only wakes the window. Any program on
// the desktop can post to a window, so nothing in a message may be taken for an address.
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
        // The messages of the window's destruction must not reach a handler whose captures may
        // already be gone.
        handler = nullptr;
        if (window) {
            SetWindowLongPtrA(window, GWLP_USERDATA, 0);
            DestroyWindow(window);
        }
    }

    void post(std::function<void()> task) override {
        {
            std::lock_guard<std::mutex> hold(lock);
            tasks.push_back(std::move(task));
        }
        PostMessageA(window, TaskMessage, 0, 0);
    }

    void postMessage(std::uint32_t msg, std::uintptr_t w, std::intptr_t l) override {
        PostMessageA(window, msg, static_cast<WPARAM>(w), static_cast<LPARAM>(l));
    }

    bool onLoopThread() const override { return GetCurrentThreadId() == owner; }
    void setMessageHandler(MessageHandler h) override { handler = std::move(h); }

    void run() override {
        quitting = false;
        while (!quitting) {
            // Wake at least every 50 ms: a task whose wake-up message was refused (a full
            // queue) still runs, and quit() is seen even without a message.
            const DWORD r = MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
            MSG m;
            while (!quitting && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
                if (m.message == WM_QUIT) return;
                TranslateMessage(&m);
                DispatchMessageA(&m);
            }
            if (r == WAIT_TIMEOUT && !quitting) runOneTask();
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
        if (msg == TaskMessage && self) {
            self->runOneTask();
            return 0;
        }
        if (self && self->handler && self->handler(msg, static_cast<std::uintptr_t>(w), static_cast<std::intptr_t>(l)))
            return 0;
        return DefWindowProcA(hwnd, msg, w, l);
    }

    // One wake-up per task, so tasks keep their place among the window's other messages.
    void runOneTask() {
        std::function<void()> task;
        {
            std::lock_guard<std::mutex> hold(lock);
            if (tasks.empty()) return;
            task = std::move(tasks.front());
            tasks.pop_front();
        }
        task();
    }

    DWORD owner;
    HWND window = nullptr;
    std::mutex lock;
    std::deque<std::function<void()>> tasks;
    MessageHandler handler;
    bool quitting = false;
};

}  // namespace

std::unique_ptr<EventLoop> makeEventLoop() { return std::make_unique<WindowLoop>(); }

}  // namespace platform
