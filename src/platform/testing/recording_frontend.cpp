/*
 * Keeps what the code under test shows in fields a test can inspect, and holds posted tasks until
 * processMessages or run drains them. Constructing the object registers it as the current front
 * end. Events and messages reach the code through stored callbacks, and a close request passes
 * through the task queue, so it takes effect only when pumped. The lock guards that queue alone.
 */
#include "platform/testing/recording_frontend.h"

#include "platform/application.h"

namespace platform {

RecordingFrontEnd::RecordingFrontEnd() : windowThread(std::this_thread::get_id()) { setFrontEnd(this); }

RecordingFrontEnd::~RecordingFrontEnd() {
    // Unregisters only itself, so a front end installed later stays in place.
    if (hasFrontEnd() && &frontEnd() == this) setFrontEnd(nullptr);
}

void RecordingFrontEnd::setTitle(const std::string& t) { title = t; }

void RecordingFrontEnd::createMainWindow(const FormEvents& e) {
    events = e;
    if (events.create) events.create();
}

void RecordingFrontEnd::setText(Control control, const std::string& text) {
    texts[control] = text;
    history.push_back(std::string(controlName(control)) + ": " + text);
}

void RecordingFrontEnd::setChecked(int tag, bool c) {
    if (tag >= 0 && tag < CheckBoxCount) checked[tag] = c;
}

void RecordingFrontEnd::hookMainWindow(MessageHook h) { hook = std::move(h); }

DialogAnswer RecordingFrontEnd::messageDialog(const std::string& text, DialogButtons buttons) {
    dialogs.push_back(text);
    // With no scripted answer left, an Ok-only dialog gets Ok and other dialogs get Cancel.
    if (answers.empty()) return buttons == DialogButtons::Ok ? DialogAnswer::Ok : DialogAnswer::Cancel;
    DialogAnswer a = answers.front();
    answers.pop_front();
    return a;
}

void RecordingFrontEnd::showException(const std::string& text) { exceptions.push_back(text); }

void RecordingFrontEnd::run() {
    while (!closed) processMessages();
}

void RecordingFrontEnd::processMessages() {
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard<std::mutex> hold(lock);
            if (tasks.empty()) return;
            task = std::move(tasks.front());
            tasks.pop_front();
        }
        // Runs with the lock released, so a task may call post; what it adds is run before this
        // loop returns.
        task();
    }
}

void RecordingFrontEnd::post(std::function<void()> task) {
    std::lock_guard<std::mutex> hold(lock);
    tasks.push_back(std::move(task));
}

void RecordingFrontEnd::postCloseRequest() {
    post([this] {
        ++closeRequests;
        // Without a closeQuery handler the close is granted. Refused requests are counted too.
        if (!events.closeQuery || events.closeQuery()) closed = true;
    });
}

bool RecordingFrontEnd::onWindowThread() const { return std::this_thread::get_id() == windowThread; }

bool RecordingFrontEnd::deliver(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam) {
    return hook ? hook(msg, wParam, lParam) : false;
}

void RecordingFrontEnd::adoptCurrentThread() { windowThread = std::this_thread::get_id(); }

std::vector<std::string> RecordingFrontEnd::historyOf(Control control) const {
    std::vector<std::string> out;
    // Including the colon keeps a control whose name merely begins with this one out of the
    // result.
    const std::string prefix = std::string(controlName(control)) + ": ";
    for (const std::string& h : history)
        if (h.compare(0, prefix.size(), prefix) == 0) out.push_back(h.substr(prefix.size()));
    return out;
}

}  // namespace platform
