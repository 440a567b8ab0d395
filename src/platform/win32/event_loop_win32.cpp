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
        if (window) DestroyWindow(window);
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
        if (msg == TaskMessage && self) {
            self->runTasks();
            return 0;
        }
        if (self && self->handler && self->handler(msg, static_cast<std::uintptr_t>(w), static_cast<std::intptr_t>(l)))
            return 0;
        return DefWindowProcA(hwnd, msg, w, l);
    }

    // One wake-up may stand for several tasks, and a task may find its wake-up already used.
    void runTasks() {
        for (;;) {
            std::function<void()> task;
            {
                std::lock_guard<std::mutex> hold(lock);
                if (tasks.empty()) return;
                task = std::move(tasks.front());
                tasks.pop_front();
            }
            task();
        }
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
