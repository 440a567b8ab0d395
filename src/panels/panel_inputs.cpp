#include "panels/panel_inputs.h"

#include <algorithm>
#include <cstdint>

#include "controller/reports.h"
#include "platform/clock.h"

namespace tolvane {

bool PanelButton::update() {
    const platform::Tick now = platform::tickCount();
    pressed = getInputBit(inputBit) == 0 ? 1 : 0;

    releaseEdge = (wasPressed && !pressed) ? 1 : 0;
    pressEdge = (!wasPressed && pressed) ? 1 : 0;
    wasPressed = pressed;

    if (holdMs > 0) {
        longPress = 0;
        if (!pressed) {
            lastReleasedTick = now;
        } else if (!longLatched && platform::tickDiff(now, lastReleasedTick) >= holdMs) {
            longPress = 1;
            longLatched = 1;
        }
    }

    if (releaseEdge) {
        if (longLatched) {
            // The release that ends a long press is swallowed.
            longLatched = 0;
            releaseEdge = 0;
        } else {
            toggle = !toggle;
        }
    }
    return pressEdge || releaseEdge || longPress;
}

namespace {
// Previous minus current, corrected by 255 (not 256) as the controller's counters demand.
std::int32_t counterSteps(std::int32_t last, std::int32_t now) {
    std::int32_t d = last - now;
    if (d > 128) d -= 255;
    if (d < -128) d += 255;
    return d;
}

// Brings the value into [minValue, maxValue) by whole spans; true when it had to move. Taken as
// one step rather than a span at a time, so a value the simulator saturated at the end of the
// 32-bit range costs no more than any other.
bool wrapIntoRange(std::int32_t& value, std::int32_t minValue, std::int32_t maxValue) {
    if (value >= minValue && value < maxValue) return false;
    const std::int64_t span = static_cast<std::int64_t>(maxValue) - minValue;
    std::int64_t offset = (static_cast<std::int64_t>(value) - minValue) % span;
    if (offset < 0) offset += span;
    value = static_cast<std::int32_t>(minValue + offset);
    return true;
}
}  // namespace

bool RotaryEncoder::update() {
    const std::int32_t saved = value;
    const std::int32_t a = getCounterByte(fineCounter);
    const std::int32_t b = getCounterByte(coarseCounter);
    const std::int32_t dFine = counterSteps(lastFine, a);
    const std::int32_t dCoarse = counterSteps(lastCoarse, b);
    lastFine = a;
    lastCoarse = b;

    if (dFine != 0 || dCoarse != 0) {
        // In 64 bits: a value taken over from the simulator may sit at the ends of the 32-bit
        // range, and a step must not carry it past them.
        std::int64_t next = value;
        if (fineSpan > 0) {
            // Fine steps stay inside their block: take off whole blocks that the step would carry.
            std::int64_t e = (next % fineSpan) + std::int64_t{dFine} * fineStep;
            if (e < 0) e = e - fineSpan;
            next = next - (e / fineSpan) * fineSpan;
        }
        next = next + std::int64_t{dFine} * fineStep + std::int64_t{dCoarse} * coarseStep;
        value = static_cast<std::int32_t>(std::clamp<std::int64_t>(next, INT32_MIN, INT32_MAX));
        if (minValue >= maxValue) return true;
        if (wrap) {
            wrapIntoRange(value, minValue, maxValue);
            return true;
        }
        bool result = true;
        if (value < minValue || value > maxValue) {
            value = saved;
            result = false;
        }
        if (value < minValue) value = minValue;
        if (value > maxValue) value = maxValue;
        return result;
    }

    if (minValue >= maxValue) return false;
    if (wrap) return wrapIntoRange(value, minValue, maxValue);
    if (value < minValue) {
        value = minValue;
        return true;
    }
    if (value > maxValue) {
        value = maxValue;
        return true;
    }
    return false;
}

void RotaryEncoder::track() {
    lastFine = getCounterByte(fineCounter);
    lastCoarse = getCounterByte(coarseCounter);
}

void addCounterDelta(SimValue& cell, int counter, std::int32_t& lastSeen, float factor, bool wrap360) {
    const std::int32_t c = getCounterByte(counter);
    if (c == lastSeen) return;
    std::int32_t d = c - lastSeen;  // here current minus previous
    if (d > 128)
        d -= 256;
    else if (d < -128)
        d += 256;
    cell.value = static_cast<double>(static_cast<long double>(cell.value) +
                                     static_cast<long double>(d) * static_cast<long double>(factor));
    lastSeen = c;
    if (wrap360) {
        if (cell.value >= 360)
            cell.value -= 360;
        else if (cell.value < 0)
            cell.value += 360;
    }
    cell.pending = 1;
}

}  // namespace tolvane
