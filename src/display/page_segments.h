#pragma once
// The single segments and segment lists of the display pages, shared by the renderers and the
// glass decoder.
#include <array>

#include "display/glyphs.h"

namespace tolvane {

// Switches all 320 segments of the OutputReport off.
void clearSegments();

// The course page's scale, in order; the last nine (from 124) are the half shown without signal.
extern const std::array<SegmentCode, 18> cdiScaleMap;
constexpr int CdiHalfScaleFirst = 9;

// The needle's two segments for positions -15..+15 (both may be the same segment).
constexpr int CdiNeedleMin = -15;
constexpr int CdiNeedleMax = 15;
extern const std::array<std::array<SegmentCode, 2>, 31> cdiNeedleMap;
inline const std::array<SegmentCode, 2>& cdiNeedle(int index) {
    return cdiNeedleMap[static_cast<std::size_t>(index - CdiNeedleMin)];
}

// What the transponder's lamp test leaves dark.
extern const std::array<SegmentCode, 10> lampTestDark;

}  // namespace tolvane
