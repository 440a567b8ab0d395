#pragma once
// Cutting a double toward zero into a page field or knob value. Cells can hold whatever the
// simulator sent, so values beyond 32 bits (or not a number) saturate instead of being undefined.
#include <cmath>
#include <cstdint>
#include <limits>

namespace tolvane {

inline std::int32_t truncateToInt(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

}  // namespace tolvane
