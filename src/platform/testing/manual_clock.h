#pragma once
// A clock for tests: time stands still until a test advances it or the code under test sleeps.
#include <cstdint>
#include <vector>

#include "platform/clock.h"

namespace platform {

class ManualClock : public ClockSource {
public:
    explicit ManualClock(Tick start = 1000) : t_(start) { installClock(this); }
    ~ManualClock() override { installClock(nullptr); }
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    Tick now() override { return t_; }
    void sleep(std::uint32_t ms) override {
        sleeps.push_back(ms);
        t_ += ms;
    }
    void advance(std::uint32_t ms) { t_ += ms; }
    void set(Tick t) { t_ = t; }

    std::vector<std::uint32_t> sleeps;

private:
    Tick t_;
};

}  // namespace platform
