/*
 * Implements the loop as a mutex-guarded queue drained by the thread that constructed it. Window
 * messages arriving through the host callback are wrapped as tasks, so they keep their order among
 * posted ones. Tasks are taken out under the lock but run without it, which lets a task post
 * again. The handler and the quit flag have no lock and belong to the loop thread.
 */
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "mchid.h"
#include "platform/event_loop.h"

namespace platform {

namespace {

class QueueLoop : public EventLoop {
public:
    QueueLoop() : owner(std::this_thread::get_id()) {
        // Captures nothing and finds the loop through context, so the host must not be used once
        // the loop is destroyed.
        host.post = [](void* context, std::uint32_t msg, std::uintptr_t w, std::intptr_t l) {
            static_cast<QueueLoop*>(context)->postMessage(msg, w, l);
        };
        host.context = this;
    }

    void post(std::function<void()> task) override {
        {
            std::lock_guard<std::mutex> hold(lock);
            tasks.push_back(std::move(task));
        }
        wake.notify_one();
    }

    void postMessage(std::uint32_t msg, std::uintptr_t w, std::intptr_t l) override {
        post([this, msg, w, l] {
            if (handler) handler(msg, w, l);
        });
    }

    bool onLoopThread() const override { return std::this_thread::get_id() == owner; }
    void setMessageHandler(MessageHandler h) override { handler = std::move(h); }

    void run() override {
        // Forgets any quit() made before run() was entered.
        quitting = false;
        while (!quitting) {
            std::function<void()> task;
            {
                std::unique_lock<std::mutex> hold(lock);
                // Wakes for tasks, not for the quit flag, so quit() has to be called from within a
                // task; the loop then ends when that task returns.
                wake.wait(hold, [this] { return !tasks.empty(); });
                task = std::move(tasks.front());
                tasks.pop_front();
            }
            task();
        }
    }

    void quit() override { quitting = true; }

    void processPending() override {
        // Only what is pending now: a task that posts again must not keep us here.
        std::deque<std::function<void()>> batch;
        {
            std::lock_guard<std::mutex> hold(lock);
            batch.swap(tasks);
        }
        // The whole batch runs even if one of its tasks calls quit().
        for (auto& t : batch) t();
    }

    void* nativeHost() override { return &host; }

private:
    std::thread::id owner;
    std::mutex lock;
    std::condition_variable wake;
    std::deque<std::function<void()>> tasks;
    MessageHandler handler;
    bool quitting = false;
    McHidHost host{};
};

}  // namespace

std::unique_ptr<EventLoop> makeEventLoop() { return std::make_unique<QueueLoop>(); }

}  // namespace platform
