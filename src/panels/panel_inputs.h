#pragma once
// The three input primitives the panel handlers read the controller through.
#include <cstdint>

#include "panels/sim_value.h"

namespace tolvane {

// One push button or switch on one input bit (active low: 0 = pressed, switch closed).
struct PanelButton {
    std::int32_t wasPressed = 0;
    std::int32_t inputBit = 0;
    std::int32_t longLatched = 0;
    std::uint32_t lastReleasedTick = 0;
    std::int32_t pressEdge = 0;
    std::int32_t releaseEdge = 0;
    std::int32_t toggle = 0;
    std::int32_t pressed = 0;
    std::int32_t longPress = 0;
    std::int32_t holdMs = 0;
    std::int32_t userState = 0;

    explicit PanelButton(int bit) : inputBit(bit) {}
    // True when this update produced a press edge, an unswallowed release edge or a long press.
    bool update();
};

// One concentric knob: the fine counter is the inner ring, the coarse counter the outer ring.
struct RotaryEncoder {
    std::int32_t lastFine = 0;
    std::int32_t lastCoarse = 0;
    std::int32_t fineCounter = 0;
    std::int32_t coarseCounter = 0;
    std::int32_t value = 0;
    std::int32_t minValue = 0;
    std::int32_t maxValue = 0;  // exclusive when wrapping, inclusive when clamping
    std::int32_t coarseStep = 100;
    std::int32_t fineStep = 1;
    std::int32_t fineSpan = 0;
    std::int32_t wrap = 1;

    RotaryEncoder(int fine, int coarse) : fineCounter(fine), coarseCounter(coarse) {}
    // Applies the movement since the previous update; true when value changed.
    bool update();
    // Takes the counters as they are without moving the value (turns while disabled are dropped).
    void track();
};

// Adds (counter change) x factor to the cell and marks it pending; lastSeen is the caller's.
void addCounterDelta(SimValue& cell, int counter, std::int32_t& lastSeen, float factor, bool wrap360);

}  // namespace tolvane
