#pragma once
// The serve loop of tolvane-fg, one turn at a time: FlightGear's lines into the adapter, the
// program's writes out to FlightGear, and the module host open exactly while FlightGear is there,
// so that losing FlightGear looks to the program like a simulator that went away.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "fg_adapter.h"
#include "fg_link.h"
#include "module_host.h"

namespace tolvane::flightgear {

class Bridge {
public:
    Bridge(simmodule::SimModule& module, Adapter& adapter, UdpLink& link);
    ~Bridge();
    Bridge(const Bridge&) = delete;
    Bridge& operator=(const Bridge&) = delete;

    // Takes every line waiting (waiting up to waitMs for the first), sends the writes, opens the
    // host after a line and closes it when no line came for StaleAfter.
    void step(int waitMs, Clock::time_point now);
    bool serving() const { return host_ != nullptr; }

    // FlightGear sends 40 lines a second; this long without one means it is gone (a reposition
    // pauses its output for a second or two, which must not count).
    static constexpr std::chrono::milliseconds StaleAfter{4000};

    // Where the bridge reports what happens (default: standard output and error).
    std::function<void(const std::string& text, bool error)> report;

private:
    void close();

    simmodule::SimModule& module_;
    Adapter& adapter_;
    UdpLink& link_;
    std::unique_ptr<simmodule::ModuleHost> host_;
    Clock::time_point lastLine_{};
    Clock::time_point lastOpenTry_{};
    bool triedOpen_ = false;
    bool warnedBadLine_ = false;
    std::string line_;
};

}  // namespace tolvane::flightgear
