#pragma once
// Shared by the panel tests: drive the InputReport the way the controller would (inputs active
// low, knob counters, analog readings) and run handlers pass by pass on a manual clock.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "app/enable_flags.h"
#include "controller/reports.h"
#include "panels/cells.h"
#include "platform/testing/manual_clock.h"

namespace paneltest {

constexpr std::uint32_t PassMs = 25;

// Input n closed (pressed) or open (released); 0 in the report means closed.
inline void setInput(int n, bool pressed) {
    std::uint8_t& b = tolvane::InputReport[n / 8];
    const std::uint8_t mask = static_cast<std::uint8_t>(1 << (n % 8));
    b = pressed ? static_cast<std::uint8_t>(b & ~mask) : static_cast<std::uint8_t>(b | mask);
}
inline void press(int n) { setInput(n, true); }
inline void release(int n) { setInput(n, false); }

// Every button released and every switch open, as a controller at rest reports them.
inline void releaseAllInputs() { std::memset(tolvane::InputReport, 0xFF, 14); }

inline int counterByte(int c) { return tolvane::InputReport[14 + c]; }
inline void setCounter(int c, int value) { tolvane::InputReport[14 + c] = static_cast<std::uint8_t>(value); }
// Moves counter c by delta counts, wrapping between 255 and 0 like the controller.
inline void turnCounter(int c, int delta) { setCounter(c, (counterByte(c) + delta + 256) % 256); }

// The raw 10-bit reading of analog value a (getAnalogValue takes 10 off readings above 10).
inline void setAnalogRaw(int a, int raw) {
    const int g = a / 4;
    const int k = a % 4;
    std::uint8_t& high = tolvane::InputReport[38 + 5 * g];
    high = static_cast<std::uint8_t>((high & ~(3 << (2 * k))) | (((raw >> 8) & 3) << (2 * k)));
    const int low = 39 + 5 * g + k;
    if (low < tolvane::InputReportSize) tolvane::InputReport[low] = static_cast<std::uint8_t>(raw & 0xFF);
}

// The start values the program stores at its first pass.
inline void storeStartValues() {
    using namespace tolvane;
    for (SimValue* cell : {&Com1Active, &Com1Standby, &Com2Active, &Com2Standby}) cell->value = 118.0;
    for (SimValue* cell : {&Nav1Active, &Nav1Standby, &Nav2Active, &Nav2Standby, &DmeFrequency})
        cell->value = 108.0;
    for (SimValue* cell : {&AdfActive, &AdfStandby}) cell->value = 200.0;
    AudioCom1Mic.value = 1.0;
    for (SimValue& p : Com1Presets) p.value = 118.0;
    for (SimValue& p : Com2Presets) p.value = 118.0;
}

// Reports and cells as at program start, controller at rest, every panel's box ticked.
// A suite derives from it and resets its own handlers in its SetUp.
class PanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        tolvane::resetReports();
        tolvane::resetAllCells();
        releaseAllInputs();
        storeStartValues();
        for (int tag = 0; tag < 8; ++tag) tolvane::setPanelEnabled(tag, true);
    }
    void TearDown() override {
        for (int tag = 0; tag < 8; ++tag) tolvane::setPanelEnabled(tag, false);
    }

    // Runs one pass of handler, then lets a pass period go by; returns what the handler did.
    template <typename Handler>
    auto pass(Handler handler) {
        if constexpr (std::is_void_v<decltype(handler())>) {
            handler();
            clock.advance(PassMs);
        } else {
            auto result = handler();
            clock.advance(PassMs);
            return result;
        }
    }
    // Runs n passes, returning true if any of them reported a change (false for void handlers).
    template <typename Handler>
    bool passes(Handler handler, int n) {
        bool any = false;
        for (int i = 0; i < n; ++i)
            if constexpr (std::is_void_v<decltype(handler())>)
                pass(handler);
            else if (pass(handler))
                any = true;
        return any;
    }

    platform::ManualClock clock{100000};
};

}  // namespace paneltest
