#pragma once
// The I/O thread: calls BoardDM.MainLoop once per period at the highest priority.
#include <atomic>
#include <cstdint>
#include <thread>

namespace tolvane {

class TIOThread {
public:
    // keepRunning: the loop runs while it is true. Cleared by the main window's close query.
    std::atomic<bool> keepRunning{false};
    // True from the start of Execute until its loop has ended.
    std::atomic<bool> running{false};
    // The cycle period; 25 at the start of Execute, then 1000 div the loop-rate control.
    std::atomic<std::int32_t> periodMs{25};

    // Created suspended: start() runs Execute on a new thread of time-critical priority.
    void start();
    void Execute();
    // Waits for the thread to end (program exit, tests).
    void join();

    // The sleep after a pass that took elapsedMs: period - 1 - elapsed, within 0..period.
    static std::int32_t sleepAfterPass(std::int32_t periodMs, std::int32_t elapsedMs);

private:
    std::thread thread;
};

extern TIOThread IOThread;

}  // namespace tolvane
