// The knob keys against the program's own knob primitives: the right-hand key of each pair
// raises the value the knob sets, the left-hand key lowers it.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "controller/reports.h"
#include "panels/panel_inputs.h"
#include "view_keys.h"

using namespace tolvane::panel;

namespace {

// One ring of a concentric knob, with the settings its panel gives the encoder.
struct Ring {
    // Units differ from panel to panel, so min, max, the steps and start only have meaning within
    // one row. Both rings of a knob repeat the same encoder settings and differ in their keys.
    Panel panel;
    int lower, raise;  // keys
    int fine, coarse;  // the encoder's counters
    int min, max, coarseStep, fineStep, fineSpan, wrap, start;
};

// A value must rise when its counter falls with a positive step or climbs with a negative one.
// COM/NAV '>' counts up and so has a coarse step of -1000; DME '>' counts down with +100. The
// start values leave room for a step either way, so no limit interferes.
const Ring rings[] = {
    {Panel::ComNav1, ',', '.', 2, 4, 118000, 136000, -1000, 50, 1000, 1, 125500},
    {Panel::ComNav1, '<', '>', 2, 4, 118000, 136000, -1000, 50, 1000, 1, 125500},
    {Panel::ComNav1, '[', ']', 3, 5, 108000, 118000, -1000, 50, 1000, 1, 112500},
    {Panel::ComNav1, '{', '}', 3, 5, 108000, 118000, -1000, 50, 1000, 1, 112500},
    {Panel::ComNav2, ',', '.', 6, 8, 118000, 136000, -1000, 50, 1000, 1, 125500},
    {Panel::ComNav2, '<', '>', 6, 8, 118000, 136000, -1000, 50, 1000, 1, 125500},
    {Panel::ComNav2, '[', ']', 7, 9, 108000, 118000, -1000, 50, 1000, 1, 112500},
    {Panel::ComNav2, '{', '}', 7, 9, 108000, 118000, -1000, 50, 1000, 1, 112500},
    {Panel::Dme, ',', '.', 11, 10, 10800, 11800, 100, 10, 100, 1, 11250},
    {Panel::Dme, '<', '>', 11, 10, 10800, 11800, 100, 10, 100, 1, 11250},
    {Panel::Adf, ',', '.', 13, 12, 200, 1800, 100, 10, 100, 1, 850},
    {Panel::Adf, '<', '>', 13, 12, 200, 1800, 100, 10, 100, 1, 850},
    {Panel::Autopilot, ',', '.', 14, 15, 0, 100000, 1000, 100, 0, 0, 5000},
    {Panel::Autopilot, '<', '>', 14, 15, 0, 100000, 1000, 100, 0, 0, 5000},
};

TEST(ViewKnobKeys, TheRightHandKeyRaisesWhatTheKnobSets) {
    for (const Ring& r : rings) {
        SCOPED_TRACE(std::string(panelTitle(r.panel)) + " keys " + keyName(r.lower) + " " + keyName(r.raise));
        auto block = std::make_unique<tolvane::vhid::VirtualBlock>();
        tolvane::vhid::initialiseBlock(*block);
        // Away from the byte's wrap, which the encoder does not count.
        block->input[14 + r.fine] = 100;
        block->input[14 + r.coarse] = 100;
        ViewControls controls;
        tolvane::RotaryEncoder knob(r.fine, r.coarse);
        knob.minValue = r.min;
        knob.maxValue = r.max;
        knob.coarseStep = r.coarseStep;
        knob.fineStep = r.fineStep;
        knob.fineSpan = r.fineSpan;
        knob.wrap = r.wrap;
        // One turn follows the whole path: the key changes the block, the block is copied into the
        // program's global report, and the encoder reads that report. The result is the change in
        // value, so only its sign needs checking.
        const auto turn = [&](int key) {
            controls.apply(*findBinding(r.panel, key), *block, ViewClock::now());
            std::memcpy(tolvane::InputReport, block->input, tolvane::InputReportSize);
            const int before = knob.value;
            knob.update();
            return knob.value - before;
        };
        std::memcpy(tolvane::InputReport, block->input, tolvane::InputReportSize);
        // The report must already hold the preset counts of 100 when the encoder starts tracking.
        // Otherwise the first turn would include the distance from some other count.
        knob.track();
        knob.value = r.start;
        EXPECT_GT(turn(r.raise), 0);
        EXPECT_LT(turn(r.lower), 0);
    }
}

TEST(ViewKnobKeys, TheUpperCaseGaugeKeyRaisesItsValue) {
    struct Gauge {
        int lower, raise, counter;
        float factor;
    };
    // The signs of counter and factor must agree: 'O' counts -1 and -1 x -2.0 gives +2, while 'H'
    // counts +1 with a factor of +2.0.
    const Gauge gauges[] = {{'o', 'O', 23, -2.0f}, {'p', 'P', 22, -2.0f}, {'b', 'B', 21, -0.01f},
                            {'h', 'H', 20, 2.0f},  {'i', 'I', 19, -2.0f}, {'a', 'A', 18, -2.0f}};
    for (const Gauge& g : gauges) {
        SCOPED_TRACE(keyName(g.raise));
        auto block = std::make_unique<tolvane::vhid::VirtualBlock>();
        tolvane::vhid::initialiseBlock(*block);
        ViewControls controls;
        tolvane::SimValue cell;
        cell.value = 100.0;
        // This matches the fresh counter. 'O' then takes the counter from 0 to 255, which has to
        // count as one step down; taken as 255 steps up it would lower the value by 510. The lower
        // key returns to 0, so last must have moved on by then.
        std::int32_t last = 0;
        const auto turn = [&](int key) {
            controls.apply(*findBinding(Panel::Gauges, key), *block, ViewClock::now());
            std::memcpy(tolvane::InputReport, block->input, tolvane::InputReportSize);
            const double before = cell.value;
            tolvane::addCounterDelta(cell, g.counter, last, g.factor, false);
            return cell.value - before;
        };
        EXPECT_GT(turn(g.raise), 0);
        EXPECT_LT(turn(g.lower), 0);
    }
}

}  // namespace
