/*
 * Decides on which controller passes data is exchanged with the simulator, and does the one-time
 * loads before it and the closing of the link after it. A change seen in SimChangeWatch starts a
 * hold that stops exchanges until more than 15000 ms have passed. The hold and the polling phase
 * live in file-scope variables between passes.
 */
#include "controller/simulator_steps.h"

#include <optional>

#include "app/settings.h"
#include "panels/cells.h"
#include "platform/application.h"
#include "sim/sim_connection.h"
#include "sim/sim_reads.h"

namespace tolvane {

namespace {

constexpr std::int32_t SimHoldMs = 15000;

bool loadListsPending = true;
std::optional<platform::Tick> lastSimChange;
std::int32_t pollPhase = 0;

}  // namespace

void creationStep() { readRadioCfg(); }

void firstPassStep() {
    if (loadListsPending) {
        loadChannelLists();
        loadListsPending = false;
    }
}

bool simHoldOver(platform::Tick now) {
    return !lastSimChange || platform::tickDiff(now, *lastSimChange) > SimHoldMs;
}

void simulatorStep(platform::Tick now) {
    if (simHoldOver(now)) {
        const std::int32_t phase = pollPhase++;
        // Phases 0 and 1 exchange and phase 2 only restarts the count: two of three passes outside
        // a hold.
        if (phase >= 2) {
            pollPhase = 0;
        } else {
            if (ensureSimConnection()) {
                platform::showText(platform::Control::FSLbl, "Flight Simulator: Connected");
                // Passes 1 only on the first exchange after a hold.
                exchangeWithSimulator(lastSimChange ? 1 : 0);
            } else {
                platform::showText(platform::Control::FSLbl, "Flight Simulator: Not connected");
            }
            lastSimChange.reset();
        }
    }
    // A change already holds the panels of this same pass.
    if (SimChangeWatch.value != SimChangeWatchPrev.value) {
        SimChangeWatchPrev.value = SimChangeWatch.value;
        lastSimChange = now;
    }
}

void shutdownStep() { closeSimLink(); }

void resetSimulatorStepsForTests() {
    loadListsPending = true;
    lastSimChange.reset();
    pollPhase = 0;
}

}  // namespace tolvane
