/*
 * Keeps a plain pointer to one front end and steers work to its window thread. showText goes
 * through onWindowThread, which runs a task in place or posts it; askDialog follows the same split
 * but blocks until the answer is back. The pointer is neither owned nor locked, so set it before
 * other threads use these functions. The tables turn controls and check box tags into names.
 */
#include "platform/application.h"

#include <future>
#include <memory>

namespace platform {

namespace {
FrontEnd* current = nullptr;
}

void setFrontEnd(FrontEnd* frontEnd) { current = frontEnd; }
// Dereferences without a check, so hasFrontEnd() must hold first.
FrontEnd& frontEnd() { return *current; }
bool hasFrontEnd() { return current != nullptr; }

void onWindowThread(std::function<void()> task) {
    if (!current) return;
    if (current->onWindowThread())
        task();
    else
        current->post(std::move(task));
}

void showText(Control control, const std::string& text) {
    // Captures a copy of the text, as a posted task can run after the caller's string is gone.
    onWindowThread([control, text] { current->setText(control, text); });
}

DialogAnswer askDialog(const std::string& text, DialogButtons buttons) {
    if (!current) return DialogAnswer::Cancel;
    if (current->onWindowThread()) return current->messageDialog(text, buttons);
    // Shared because std::function needs a copyable callable and a promise can only be moved.
    auto answer = std::make_shared<std::promise<DialogAnswer>>();
    auto result = answer->get_future();
    current->post([answer, text, buttons] { answer->set_value(current->messageDialog(text, buttons)); });
    // Blocks until the window thread runs the task, so the caller must not hold a lock that thread
    // needs.
    return result.get();
}

const char* controlName(Control c) {
    switch (c) {
        case Control::Caption: return "Caption";
        case Control::FSLbl: return "FSLbl";
        case Control::ContLbl: return "ContLbl";
        case Control::VersionLbl: return "VersionLbl";
        case Control::MainStatusBar: return "MainStatusBar";
        case Control::Label1: return "Label1";
        case Control::Memo1: return "Memo1";
        case Control::Label20: return "Label20";
        case Control::Label23: return "Label23";
    }
    return "?";
}

namespace {
struct CheckBoxInfo {
    const char* name;
    const char* text;
};
// Tag order of the main window.
constexpr CheckBoxInfo checkBoxes[CheckBoxCount] = {
    {"GaugesCB", "Enable Rotary Encoders"}, {"AudioCB", "Enable Audiopanel"},
    {"Com1CB", "Enable COM/NAV 1"},         {"Com2CB", "Enable COM/NAV 2"},
    {"DmeCB", "Enable DME"},                {"TransponderCB", "Enable Transponder"},
    {"AdfCB", "Enable ADF"},                {"AutopilotCB", "Enable Autopilot"},
};
}  // namespace

const char* checkBoxName(int tag) { return tag >= 0 && tag < CheckBoxCount ? checkBoxes[tag].name : "?"; }
const char* checkBoxText(int tag) { return tag >= 0 && tag < CheckBoxCount ? checkBoxes[tag].text : "?"; }

}  // namespace platform
