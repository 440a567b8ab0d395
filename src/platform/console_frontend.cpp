// The console front end: every control text that changes is printed as one line "NAME: text";
// check boxes as "AdfCB: [x] Enable ADF"; dialogs as "Dialog: text [Retry/Cancel]", answered
// from the terminal (Cancel when standard input is not one). Lines typed on standard input
// toggle check boxes ("AdfCB" or "toggle 6"), change the loop rate ("rate 50") or close ("quit").
#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "platform/console_io.h"
#include "platform/event_loop.h"
#include "platform/frontends.h"
#include "platform/library.h"

namespace platform {

namespace {

// The constructing thread becomes the window thread, since makeEventLoop binds the loop to its
// caller. Texts, check boxes and the closed flag belong to that thread; the command reader and the
// stop handler reach them by posting to the loop. inputLock guards the hand-over of a typed answer
// from readCommands to nextAnswer.
class ConsoleFrontEnd : public FrontEnd {
public:
    ConsoleFrontEnd() : loop(makeEventLoop()), interactive(standardInputIsTerminal()) {
        // Any non-empty value switches the memo on, even "0".
        showMemo = !environmentValue("TOLVANE_SHOW_MEMO").empty();
        // Looks hook up at each message, so hookMainWindow may be called later; without a hook the
        // message counts as unhandled.
        loop->setMessageHandler([this](std::uint32_t m, std::uintptr_t w, std::intptr_t l) {
            return hook ? hook(m, w, l) : false;
        });
    }

    void setTitle(const std::string&) override {}

    void createMainWindow(const FormEvents& e) override {
        events = e;
        // Runs while windowShown is still false, so setChecked calls made by the form print
        // nothing; the loop below then prints each box once in its final state.
        if (events.create) events.create();
        for (int tag = 0; tag < CheckBoxCount; ++tag) printCheckBox(tag);
        windowShown = true;
        // Comes before the reader thread starts: on POSIX that thread then inherits the blocked
        // signals, leaving them to sigwait.
        installStopHandler([this] { postCloseRequest(); });
        // Detached, as getline can block for as long as nobody types; the thread uses this object,
        // which has to stay alive meanwhile.
        std::thread([this] { readCommands(); }).detach();
    }

    void setText(Control control, const std::string& text) override {
        auto it = texts.find(control);
        // Repeats are dropped, but the first text of a control is printed even when it is empty.
        if (it != texts.end() && it->second == text) return;
        texts[control] = text;
        // The input report changes every pass; printed only on request.
        if (control == Control::Memo1 && !showMemo) return;
        print(std::string(controlName(control)) + ": " + text);
    }

    void setChecked(int tag, bool c) override {
        if (tag < 0 || tag >= CheckBoxCount) return;
        const bool changed = checked[tag] != c;
        checked[tag] = c;
        if (changed && windowShown) printCheckBox(tag);
    }

    void hookMainWindow(MessageHook h) override { hook = std::move(h); }

    DialogAnswer messageDialog(const std::string& text, DialogButtons buttons) override {
        const bool retry = buttons == DialogButtons::RetryCancel;
        print("Dialog: " + text + (retry ? " [Retry/Cancel]" : " [OK]"));
        if (!retry) return DialogAnswer::Ok;
        if (!interactive) return DialogAnswer::Cancel;
        const std::string answer = nextAnswer();
        // The first character decides: "r" and "Retry" give Retry, while "yes" or a blank line
        // gives Cancel.
        const bool yes = !answer.empty() && (answer[0] == 'r' || answer[0] == 'R');
        return yes ? DialogAnswer::Retry : DialogAnswer::Cancel;
    }

    void showException(const std::string& text) override { print("Exception: " + text); }

    void run() override {
        // A close handled by processMessages() before run() has already called quit(), and the
        // POSIX loop clears its quit flag on entry, so without this test it would wait on.
        if (!closed) loop->run();
    }
    void processMessages() override { loop->processPending(); }
    void* hidHost() override { return loop->nativeHost(); }
    void post(std::function<void()> task) override { loop->post(std::move(task)); }

    void postCloseRequest() override {
        // Posted even from the window thread, so the close query runs as a task of its own and not
        // inside the caller.
        loop->post([this] {
            // Several requests may be queued; those after an accepted one must not ask the form
            // again.
            if (closed) return;
            // A form without closeQuery counts as agreeing; a false answer leaves the loop
            // running, and a later request asks again.
            if (!events.closeQuery || events.closeQuery()) {
                closed = true;
                loop->quit();
            }
        });
    }

    bool onWindowThread() const override { return loop->onLoopThread(); }

private:
    void print(const std::string& line) {
        // Held over the whole line and its newline so that output from two threads does not mix.
        std::lock_guard<std::mutex> hold(outputLock);
        std::fputs(line.c_str(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }

    void printCheckBox(int tag) {
        print(std::string(checkBoxName(tag)) + ": [" + (checked[tag] ? "x" : " ") + "] " + checkBoxText(tag));
    }

    // A dialog on the window thread takes the next line typed, ahead of the command reader.
    std::string nextAnswer() {
        std::unique_lock<std::mutex> hold(inputLock);
        waitingForAnswer = true;
        // The window thread is blocked here and its loop is not pumping, so the reader passes the
        // line directly under inputLock; a posted one would never arrive. End of input also ends
        // the wait.
        answerReady.wait(hold, [this] { return hasAnswer || inputClosed; });
        waitingForAnswer = false;
        hasAnswer = false;
        return answer;
    }

    void readCommands() {
        std::string line;
        while (std::getline(std::cin, line)) {
            {
                std::lock_guard<std::mutex> hold(inputLock);
                if (waitingForAnswer) {
                    answer = line;
                    hasAnswer = true;
                    answerReady.notify_all();
                    continue;
                }
            }
            loop->post([this, line] { command(line); });
        }
        // End of input does not close the program; it releases a waiting dialog and ends this
        // thread.
        std::lock_guard<std::mutex> hold(inputLock);
        inputClosed = true;
        answerReady.notify_all();
    }

    void command(const std::string& line) {
        std::istringstream in(line);
        std::string word;
        in >> word;
        if (word.empty()) return;
        if (word == "quit" || word == "close" || word == "exit") {
            postCloseRequest();
            return;
        }
        if (word == "rate") {
            int value = 0;
            // "rate 50" passes 50 to the form; "rate" alone or "rate x" fails to parse and prints
            // the usage line.
            if (in >> value && events.loopRateChange) {
                print("CSpinEdit8: " + std::to_string(value));
                events.loopRateChange(value);
            } else {
                print("Usage: rate N (1..100 passes per second)");
            }
            return;
        }
        int tag = -1;
        // With nothing after it, the read fails and word stays "toggle", which matches no box and
        // leads to the help text.
        if (word == "toggle") in >> word;
        // "AdfCB", "6" and "toggle 6" all end up as tag 6.
        for (int t = 0; t < CheckBoxCount; ++t)
            if (word == checkBoxName(t) || word == std::to_string(t)) tag = t;
        if (tag < 0) {
            print("Commands: toggle <GaugesCB..AutopilotCB | 0..7>, rate <1..100>, quit");
            return;
        }
        // The box changes first, so click receives the new state. setChecked raises no click
        // itself, so a change made by the form does not call back into it.
        setChecked(tag, !checked[tag]);
        if (events.click) events.click(tag, checked[tag]);
    }

    std::unique_ptr<EventLoop> loop;
    FormEvents events;
    MessageHook hook;
    std::map<Control, std::string> texts;
    bool checked[CheckBoxCount] = {};
    bool closed = false;
    bool windowShown = false;
    bool interactive;
    bool showMemo = false;

    std::mutex outputLock;
    std::mutex inputLock;
    std::condition_variable answerReady;
    bool waitingForAnswer = false;
    bool hasAnswer = false;
    bool inputClosed = false;
    std::string answer;
};

}  // namespace

std::unique_ptr<FrontEnd> makeConsoleFrontEnd() { return std::make_unique<ConsoleFrontEnd>(); }

}  // namespace platform
