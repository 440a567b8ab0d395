/*
 * Runs the controller cycle. DataModuleCreate claims the single-instance mark, clears the reports
 * and starts the I/O thread, which calls MainLoop once per period. A pass refreshes the rate and
 * connection texts, waits out the settling time after a re-initialisation, then reads the inputs,
 * runs the simulator and panel steps and writes the outputs. errorPasses links the passes: it
 * grows while errors last until the cycle re-initialises, and a complete pass clears it.
 */
#include "controller/Uboard.h"

#include <string>

#include "controller/Udevice.h"
#include "controller/Uiothread.h"
#include "controller/panel_steps.h"
#include "controller/reports.h"
#include "controller/simulator_steps.h"
#include "platform/application.h"

namespace tolvane {

TBoardDM BoardDM;

namespace {
constexpr std::int32_t RateWindowMs = 1000;
constexpr std::int32_t SettleMs = 10000;
constexpr std::int32_t ReinitialiseAfter = 150;
constexpr std::int32_t ErrorHoldPasses = 100;
constexpr std::int32_t DownloadErrorHoldPasses = 6000;

const char* const AlreadyInUse =
    "Link with the zirav evovu zaravovivu is already in use. Please close other applications using "
    "the central control unit";

void status(const std::string& text) { platform::showText(platform::Control::MainStatusBar, text); }

// Nothing needs transferring to the controller; the empty download succeeds so a working
// controller goes straight into normal operation.
bool runDownload() { return true; }
}  // namespace

void TBoardDM::DataModuleCreate() {
    bool run = true;
    for (;;) {
        bool existed = false;
        instanceMark = platform::createInstanceMark(InstanceMarkName, existed);
        // Only a mark that was created and did not exist before ends the loop; a failed creation
        // leads to the same dialog as a second instance.
        if (instanceMark && !existed) break;
        platform::closeInstanceMark(instanceMark);
        instanceMark = nullptr;
        if (platform::askDialog(AlreadyInUse, platform::DialogButtons::RetryCancel) != platform::DialogAnswer::Retry) {
            run = false;
            break;
        }
    }
    resetReports();
    // One above ReinitialiseAfter, so the first pass that finds a controller goes through download
    // and settling before it reads a report.
    errorPasses = 151;
    IOThread.keepRunning = run;
    // Started even after Cancel: with keepRunning false, Execute skips its loop and goes straight
    // to the close request.
    IOThread.start();
    writeCounter = 0;
    creationStep();
}

void TBoardDM::DataModuleDestroy() { shutdownStep(); }

void TBoardDM::MainLoop() {
    firstPassStep();
    const platform::Tick now = platform::tickCount();

    // The first pass closes a window at once, whatever the tick count: measured from a start of 0,
    // a counter past 2^31 would read as the past and hold the rate text back for weeks.
    if (rateWindowStarted && platform::tickDiff(now, rateWindowStart) < RateWindowMs) {
        passCount += 1;
    } else {
        const std::int32_t b = getBoardCounter();
        std::int32_t delta = b - lastBoardCounter;
        // The board counter is one byte and wraps: from 250 to 4 the difference is -246, and
        // adding 256 gives the 10 steps made.
        if (delta < 0) delta += 256;
        platform::showText(platform::Control::Label1, "BoardFreq. : " + std::to_string(passCount) + "Hz / (" +
                                                          std::to_string(delta) + "Hz) -" + std::to_string(b));
        rateWindowStart = now;
        rateWindowStarted = true;
        passCount = 0;
        lastBoardCounter = b;
    }

    if (!DeviceDM.controllerConnected()) {
        platform::showText(platform::Control::ContLbl, "Zirav Evovu Zaravovivu: Not connected");
        status("");
        errorHold = 0;
        return;
    }
    platform::showText(platform::Control::ContLbl, "Zirav Evovu Zaravovivu: Connected");

    // A failing pass sets the hold again, so under lasting errors each later pass adds one to
    // errorPasses. Starting from 0, the first failure sets the hold and the 152nd pass reaches
    // 151, which triggers the re-initialisation below.
    if (errorHold > 0) {
        errorHold -= 1;
        if (errorHold == 0) status("Status: OK");
        errorPasses += 1;
    }

    if (settling) {
        if (platform::tickDiff(now, settleDeadline) <= 0) return;
        status("Status: OK");
        settling = false;
    }

    if (errorPasses > ReinitialiseAfter) {
        downloadToController();
        checkReset();
        // Cleared before settling; otherwise the pass that ends the wait would still find the
        // count above the limit and start the download again.
        errorPasses = 0;
        settleDeadline = now + SettleMs;
        settling = true;
        return;
    }

    if (readInputs()) return;
    simulatorStep(now);
    panelStep(now);
    if (writeOutputs()) return;
    // Reached only when both the read and the write succeeded, so errorPasses counts trouble since
    // the last complete pass.
    errorPasses = 0;
}

bool TBoardDM::readInputs() {
    if (readReport() != 0) {
        status("Status: Read Error");
        errorHold = ErrorHoldPasses;
        return true;
    }
    return false;
}

bool TBoardDM::writeOutputs() {
    // The cast wraps 255 to 0; the new count must be in the report before writeReport sends it.
    writeCounter = static_cast<std::uint8_t>(writeCounter + 1);
    setWriteCounter(writeCounter);
    if (writeReport() != 0) {
        status("Status: Write Error");
        errorHold = ErrorHoldPasses;
        return true;
    }
    return false;
}

void TBoardDM::downloadToController() {
    status("Status: Ok");
    errorHold = 0;
    status("Action: download in progress");
    if (!runDownload()) {
        status("Status: Download Error");
        errorHold = DownloadErrorHoldPasses;
    } else {
        status("Action: download completed");
    }
}

void TBoardDM::checkReset() {
    if (!DeviceDM.controllerConnected()) {
        status("Status: Reset Error");
        errorHold = ErrorHoldPasses;
    }
}

void TBoardDM::reset() {
    errorHold = 0;
    errorPasses = 151;
    settleDeadline = 0;
    settling = false;
    writeCounter = 0;
    passCount = 0;
    rateWindowStart = 0;
    rateWindowStarted = false;
    lastBoardCounter = 0;
    if (instanceMark) platform::closeInstanceMark(instanceMark);
    instanceMark = nullptr;
}

}  // namespace tolvane
