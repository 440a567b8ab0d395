#pragma once
// A front end for tests: records every text, answers dialogs from a script, and runs posted
// tasks when the test pumps it (or at once, for single-threaded tests).
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/frontend.h"

namespace platform {

class RecordingFrontEnd : public FrontEnd {
public:
    RecordingFrontEnd();
    ~RecordingFrontEnd() override;

    void setTitle(const std::string& title) override;
    void createMainWindow(const FormEvents& events) override;
    void setText(Control control, const std::string& text) override;
    void setChecked(int tag, bool checked) override;
    void hookMainWindow(MessageHook hook) override;
    DialogAnswer messageDialog(const std::string& text, DialogButtons buttons) override;
    void showException(const std::string& text) override;
    void run() override;
    void processMessages() override;
    void* hidHost() override { return host; }
    void post(std::function<void()> task) override;
    void postCloseRequest() override;
    bool onWindowThread() const override;

    // Delivers a window message through the hook, as the HID library's notification would.
    bool deliver(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam);
    // Tests that run the I/O side on another thread make that thread "the window thread" here.
    void adoptCurrentThread();

    std::string title;
    std::map<Control, std::string> texts;
    // Every text applied, in order, as "Name: text".
    std::vector<std::string> history;
    bool checked[CheckBoxCount] = {};
    std::vector<std::string> dialogs;
    std::deque<DialogAnswer> answers;  // answers to give; Cancel when empty
    std::vector<std::string> exceptions;
    int closeRequests = 0;
    bool closed = false;
    FormEvents events;
    MessageHook hook;
    void* host = nullptr;

    // Texts of one control in the order they were shown.
    std::vector<std::string> historyOf(Control control) const;

private:
    mutable std::mutex lock;
    std::deque<std::function<void()>> tasks;
    std::thread::id windowThread;
};

}  // namespace platform
