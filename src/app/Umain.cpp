#include "app/Umain.h"

#include <string>

#include "app/enable_flags.h"
#include "app/settings.h"
#include "controller/Uiothread.h"
#include "platform/application.h"
#include "platform/clock.h"
#include "platform/sound.h"
#include "platform/version.h"

namespace tolvane {

TMainForm MainForm;

namespace {
// The loop-rate control's range: passes per second.
constexpr int MinLoopRate = 1;
constexpr int MaxLoopRate = 100;
// How long the close query lets the I/O thread finish its pass.
constexpr std::uint32_t CloseWaitMs = 100;
}  // namespace

platform::FormEvents TMainForm::events() {
    platform::FormEvents e;
    e.create = [this] { FormCreate(); };
    e.closeQuery = [this] { return FormCloseQuery(); };
    e.click = [this](int tag, bool checked) { CBClick(tag, checked); };
    e.loopRateChange = [this](int value) { CSpinEdit8Change(value); };
    return e;
}

void TMainForm::FormCreate() {
    std::string product, version;
    // Without a version resource the caption keeps the title and the label shows only "v".
    if (platform::readVersionStrings(product, version)) {
        platform::showText(platform::Control::Caption, product);
        platform::showText(platform::Control::VersionLbl, "v" + version);
    }

    // Gauges, audio panel, COM/NAV 1, COM/NAV 2, DME, transponder, ADF, autopilot: Tag order.
    for (int tag = 0; tag < platform::CheckBoxCount; ++tag) {
        const bool checked = readEnableFlag(tag);
        setPanelEnabled(tag, checked);
        if (platform::hasFrontEnd()) platform::frontEnd().setChecked(tag, checked);
    }
}

bool TMainForm::FormCloseQuery() {
    platform::stopSound();
    if (IOThread.running) {
        IOThread.keepRunning = false;
        if (platform::hasFrontEnd()) platform::frontEnd().processMessages();
        platform::sleepMs(CloseWaitMs);
        if (platform::hasFrontEnd()) platform::frontEnd().processMessages();
    }
    // Refused while the thread still runs; its own close request closes the window later.
    return !IOThread.running;
}

void TMainForm::CBClick(int tag, bool checked) {
    if (tag < 0 || tag >= platform::CheckBoxCount) return;
    setPanelEnabled(tag, checked);
    writeEnableFlag(tag, checked);
}

void TMainForm::CSpinEdit8Change(int value) {
    // Anything outside the range (0, negative, not a number) keeps the period it had.
    if (value < MinLoopRate || value > MaxLoopRate) return;
    IOThread.periodMs = 1000 / value;
}

}  // namespace tolvane
