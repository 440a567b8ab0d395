#pragma once
// The window thread's message loop behind one interface: posted tasks and window messages in
// arrival order, pumped by run() or one batch at a time by processPending().
#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

class EventLoop {
public:
    using MessageHandler = std::function<bool(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam)>;

    virtual ~EventLoop() = default;
    // Any thread.
    virtual void post(std::function<void()> task) = 0;
    virtual void postMessage(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam) = 0;
    virtual bool onLoopThread() const = 0;
    // Loop thread.
    virtual void setMessageHandler(MessageHandler handler) = 0;
    virtual void run() = 0;  // until quit()
    virtual void quit() = 0;
    virtual void processPending() = 0;
    // What a library posts window messages to: an HWND on Windows, a McHidHost* elsewhere.
    virtual void* nativeHost() = 0;
};

// Created on, and bound to, the calling thread.
std::unique_ptr<EventLoop> makeEventLoop();

}  // namespace platform
