#pragma once
// Keeps the module's offset table in step with FlightGear: each output line of FlightGear
// becomes table values, each write of the program becomes an input line for FlightGear. The
// program's blocks are answered from the table by the module host at once; nothing here waits
// for FlightGear.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "fg_mapping.h"
#include "fg_protocol.h"
#include "sim_module.h"

namespace tolvane::flightgear {

using Clock = std::chrono::steady_clock;

class Adapter {
public:
    // Installs itself as the module's write hook; the module must outlive the adapter.
    Adapter(simmodule::SimModule& module, Family family);
    ~Adapter();
    Adapter(const Adapter&) = delete;
    Adapter& operator=(const Adapter&) = delete;

    const std::vector<MappingRow>& rows() const { return rows_; }

    // One output line of FlightGear. False (and nothing changes) for a line that does not fit
    // the protocol, e.g. from a FlightGear started with another protocol file.
    bool takeLine(const std::string& line, Clock::time_point now);
    // The input lines for FlightGear that the program's writes produced, oldest first.
    std::vector<std::string> takeOutgoing();
    // FlightGear went away: its next line counts as a reload of the flight.
    void lost();
    std::uint16_t changeCount();

    // A written value stays in the table until FlightGear's line shows the write applied, or
    // this long: a line sent before FlightGear saw the write must not take it back.
    static constexpr std::chrono::milliseconds WriteHold{2000};

private:
    void clientWrote(std::uint32_t offset, std::uint32_t count, simmodule::OffsetTable& table, Clock::time_point now);
    void queueRow(std::size_t index, const simmodule::OffsetTable& table, Clock::time_point now);

    simmodule::SimModule& module_;
    std::vector<MappingRow> rows_;
    OutputLayout layout_;

    struct Hold {
        std::uint32_t serial = 0;
        Clock::time_point until{};
    };
    // Everything below is guarded by mutex_, taken inside the module's lock.
    std::mutex mutex_;
    std::vector<Hold> holds_;
    std::vector<std::string> outgoing_;
    std::uint32_t serial_ = 0;
    std::uint16_t changeCount_ = 1;  // not 0: the program's first look counts as a change, so it loads FlightGear's radios
    bool seenLine_ = false;
    bool comeBack_ = false;
    std::uint32_t reloads_ = 0;
    std::vector<std::string> fields_;
};

}  // namespace tolvane::flightgear
