// The six single knobs for instruments that have no display on the controller.
#include <cstdint>

#include "app/enable_flags.h"
#include "panels/cells.h"
#include "panels/panel_inputs.h"
#include "panels/panel_reset.h"
#include "panels/panels.h"

namespace tolvane {

namespace {

struct Gauge {
    SimValue& cell;
    int counter;
    float factor;  // single precision on purpose: -0.01 moves the altimeter by 0.0099999998
    bool wrap360;
};

constexpr int GaugeCount = 6;

// A rising counter lowers every value except the autopilot heading.
Gauge gauges[GaugeCount] = {
    {GaugeObs1, 23, -2.0f, true},
    {GaugeObs2, 22, -2.0f, true},
    {GaugeAltimeter, 21, -0.01f, false},
    {GaugeApHeading, 20, 2.0f, true},
    {GaugeHeadingIndicator, 19, -2.0f, true},
    {GaugeAdfCard, 18, -2.0f, true},
};

// The counter byte each gauge saw last; only moves while the check box is ticked.
std::int32_t gaugeLastSeen[GaugeCount] = {};

}  // namespace

int gaugesPanel() {
    if (!panelEnabled(GaugesTag)) return 0;
    for (int i = 0; i < GaugeCount; ++i)
        addCounterDelta(gauges[i].cell, gauges[i].counter, gaugeLastSeen[i], gauges[i].factor, gauges[i].wrap360);
    // The write cycle clears every mark after the panel cycle, so these are this pass's changes.
    if (GaugeObs1.pending) return 1;
    if (GaugeObs2.pending) return 2;
    return 0;
}

void resetGaugesPanel() {
    for (std::int32_t& last : gaugeLastSeen) last = 0;
}

}  // namespace tolvane
