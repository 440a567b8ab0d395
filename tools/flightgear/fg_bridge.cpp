/*
 * Each step drains the link into the adapter, sends what the adapter queued, and then decides
 * about the module host. Only a line the adapter accepts sets lastLine_, so lines in a foreign
 * format neither open the host nor keep it open.
 */
#include "fg_bridge.h"

#include <cstdio>

namespace tolvane::flightgear {

namespace {
constexpr auto OpenRetry = std::chrono::seconds(1);
}

Bridge::Bridge(simmodule::SimModule& module, Adapter& adapter, UdpLink& link)
    : module_(module), adapter_(adapter), link_(link) {
    report = [](const std::string& text, bool error) {
        std::fprintf(error ? stderr : stdout, "tolvane-fg: %s\n", text.c_str());
        std::fflush(error ? stderr : stdout);
    };
}

Bridge::~Bridge() { close(); }

void Bridge::close() {
    if (!host_) return;
    host_->stop();
    host_->join();
    host_.reset();
}

void Bridge::step(int waitMs, Clock::time_point now) {
    bool gotLine = false;
    // Once a line has been accepted the timeout drops to 0, so the rest of the queue is taken
    // without waiting.
    while (link_.receive(line_, gotLine ? 0 : waitMs)) {
        if (adapter_.takeLine(line_, now)) {
            gotLine = true;
            lastLine_ = now;
        } else if (!warnedBadLine_) {
            report("a line from FlightGear does not fit the protocol (was FlightGear started with the files of "
                   "this tolvane-fg?)",
                   true);
            warnedBadLine_ = true;
        }
    }
    for (const std::string& out : adapter_.takeOutgoing()) link_.send(out);

    // triedOpen_ lets the first attempt through at once; after a failure the next one waits for
    // OpenRetry and another accepted line.
    if (gotLine && !host_ && (!triedOpen_ || now - lastOpenTry_ >= OpenRetry)) {
        triedOpen_ = true;
        lastOpenTry_ = now;
        auto host = std::make_unique<simmodule::ModuleHost>(module_);
        std::string error;
        if (host->start(error)) {
            host_ = std::move(host);
            report("FlightGear is up; serving as " + module_.options().windowClass, false);
        } else {
            report(error, true);
        }
    }
    // lost() makes the next accepted line raise the change count, so the program sees a reload.
    if (host_ && now - lastLine_ > StaleAfter) {
        close();
        adapter_.lost();
        report("FlightGear went away; the program sees no simulator until it is back", false);
    }
}

}  // namespace tolvane::flightgear
