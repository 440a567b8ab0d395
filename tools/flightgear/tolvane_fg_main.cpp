// tolvane-fg: the simulator side of the link, with FlightGear's live state as its offsets.
//   serve [--aircraft c172p|generic] [--listen PORT] [--send PORT] [--class UIPCMAIN|FS98MAIN]
//   files DIR [--aircraft c172p|generic] [--listen PORT] [--send PORT]
//   table [--aircraft c172p|generic]
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "fg_adapter.h"
#include "fg_bridge.h"
#include "fg_link.h"
#include "fg_mapping.h"
#include "fg_protocol.h"
#include "sim_module.h"

using namespace tolvane::flightgear;
namespace sm = tolvane::simmodule;

namespace {

// Short, so a write waits at most this long before it leaves for FlightGear.
constexpr int PollMs = 5;

// Set on SIGINT or SIGTERM and tested by serve's loop between steps. The handler does nothing but
// this store, because very little is allowed inside a signal handler; the step in progress
// finishes and serve then returns 0.
std::atomic<bool> stopRequested{false};
void onTerminationSignal(int) { stopRequested = true; }

int usage() {
    std::fprintf(stderr,
                 "usage: tolvane-fg serve [--aircraft c172p|generic] [--listen PORT] [--send PORT]\n"
                 "                        [--class UIPCMAIN|FS98MAIN]\n"
                 "       tolvane-fg files DIR [--aircraft c172p|generic] [--listen PORT] [--send PORT]\n"
                 "       tolvane-fg table [--aircraft c172p|generic]\n"
                 "serve answers the program from FlightGear's state; files writes the protocol file and\n"
                 "add-on FlightGear needs into DIR and prints the fgfs options that load them; table\n"
                 "prints the mapping as Markdown (every aircraft's rows unless --aircraft is given).\n"
                 "Ports default to %d (FlightGear's output) and %d (its input), both on 127.0.0.1.\n",
                 DefaultListenPort, DefaultSendPort);
    return 2;
}

struct Options {
    Family family = Family::C172p;
    int listenPort = DefaultListenPort;
    int sendPort = DefaultSendPort;
    std::string windowClass = "UIPCMAIN";
};

// Takes digits only, so signs and spaces fail. The limit of five digits keeps atoi inside int, and
// the range test refuses the rest: 65536 has five digits but is too large, and 0 is refused too.
// The port may have been overwritten even when the result is false, so a caller must not use it
// then.
bool parsePort(const std::string& text, int& port) {
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    port = std::atoi(text.c_str());
    return port > 0 && port < 65536;
}

bool parseOptions(const std::vector<std::string>& args, std::size_t from, Options& o) {
    for (std::size_t i = from; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Options come in pairs, and the missing value is tested before the name is looked at: a
        // stray last word is reported as needing a value, whether or not it is a known option.
        if (i + 1 >= args.size()) {
            std::fprintf(stderr, "tolvane-fg: %s needs a value\n", a.c_str());
            return false;
        }
        const std::string& v = args[++i];
        // The comma expression stores the class only after the text has matched one of the two
        // names, then yields true. An unknown option name ends in the final false.
        const bool ok = a == "--aircraft"   ? parseFamily(v, o.family)
                        : a == "--listen" ? parsePort(v, o.listenPort)
                        : a == "--send"   ? parsePort(v, o.sendPort)
                        : a == "--class"  ? (v == "UIPCMAIN" || v == "FS98MAIN") && (o.windowClass = v, true)
                                          : false;
        if (!ok) {
            std::fprintf(stderr, "tolvane-fg: bad option %s %s\n", a.c_str(), v.c_str());
            return false;
        }
    }
    return true;
}

int serve(const Options& o) {
    sm::ModuleOptions moduleOptions;
    moduleOptions.windowClass = o.windowClass;
    sm::SimModule module(moduleOptions);
    Adapter adapter(module, o.family);
    UdpLink link;
    std::string error;
    if (!link.open(o.listenPort, o.sendPort, error)) {
        std::fprintf(stderr, "tolvane-fg: %s\n", error.c_str());
        return 1;
    }
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // Writing to a closed pipe or socket then fails with an error instead of ending the process.
    signal(SIGPIPE, SIG_IGN);

    std::printf("tolvane-fg: waiting for FlightGear on 127.0.0.1:%d (%s), writes to port %d\n", o.listenPort,
                familyName(o.family), o.sendPort);
    // When stdout is a pipe or a file it is fully buffered, and without the flush this line could
    // stay unseen for as long as the loop runs.
    std::fflush(stdout);

    Bridge bridge(module, adapter, link);
    while (!stopRequested) bridge.step(PollMs, Clock::now());
    return 0;
}

int files(const std::string& dir, const Options& o) {
    std::string error;
    // The order of these rows fixes the fields of the output line and the keys of the writes,
    // since a key is a row's index. Files made for one aircraft can therefore number the rows
    // differently from those made for another.
    if (!writeFlightGearFiles(dir, rowsFor(o.family), error)) {
        std::fprintf(stderr, "tolvane-fg: %s\n", error.c_str());
        return 1;
    }
    for (const std::string& option : flightGearOptions(dir, o.listenPort, o.sendPort)) std::printf("%s\n", option.c_str());
    return 0;
}

const char* encodingName(Encoding e) {
    // There is no default case, so a compiler can warn when a new Encoding has no name here. The
    // empty string after the switch covers a value outside the enumeration.
    switch (e) {
        case Encoding::Com: return "COM BCD, 25 kHz";
        case Encoding::Nav: return "NAV BCD, 50 kHz";
        case Encoding::AdfMain: return "ADF BCD main";
        case Encoding::AdfExtension: return "ADF tenths + 256 x thousands";
        case Encoding::Squawk: return "squawk BCD";
        case Encoding::Whole: return "whole, nearest";
        case Encoding::Metres1616: return "metres 16.16";
        case Encoding::Circle16: return "65536 per circle";
        case Encoding::Degrees: return "whole degrees";
        case Encoding::Altimeter: return "1/16 mbar";
        case Encoding::Flag: return "0/1";
        case Encoding::Bit: return "bit";
        case Encoding::Choice: return "0/1 (lock text)";
        case Encoding::VerticalSpeed: return "m/s x 256";
        case Encoding::PressureRate: return "ft/min = -58000 x rate";
        case Encoding::Needle: return "-127..127 (10 deg full)";
        case Encoding::ToFrom: return "0 off, 1 TO, 2 FROM";
        case Encoding::DistanceText: return "4 characters";
        case Encoding::SpeedText: return "3 characters + zero";
        case Encoding::DmeSource: return "1 NAV 1, 2 NAV 2";
        case Encoding::ChangeWatch: return "count of reloads";
    }
    return "";
}

// The mapping as Markdown rows, for docs/flightgear.md.
int table(const Options& o, bool all) {
    std::printf("| Offset | Bytes | What | Program | FlightGear property | Units | Encoding | Aircraft |\n");
    std::printf("|---|---|---|---|---|---|---|---|\n");
    // One branch is a reference and the other a temporary, so the conditional yields a temporary
    // vector, copied from the full table when all is set. The range-for keeps it alive until the
    // loop ends.
    for (const MappingRow& r : all ? mappingTable() : rowsFor(o.family)) {
        char offset[16];
        if (r.mask) std::snprintf(offset, sizeof offset, "0x%04X & 0x%02X", r.offset, r.mask);
        else std::snprintf(offset, sizeof offset, "0x%04X", r.offset);
        std::string property = r.property ? std::string("`") + r.property + "`" : "none: keeps what was written";
        if (r.second) property += std::string(", `") + r.second + "`";
        if (r.choice) property += std::string(" = \"") + r.choice + "\"";
        // The texts what and units go to %s untested, so a row must supply both; property, second
        // and choice may be null and are tested above.
        std::printf("| %s | %u | %s | %s | %s | %s | %s | %s |\n", offset, static_cast<unsigned>(r.size), r.what,
                    r.written ? "writes, reads" : "reads", property.c_str(), r.units, encodingName(r.encoding),
                    r.family == Family::Any ? "all" : familyName(r.family));
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return usage();
    Options o;
    // A failed parse has already printed its own complaint; usage follows it and supplies the exit
    // status 2.
    if (args[0] == "serve") return parseOptions(args, 1, o) ? serve(o) : usage();
    if (args[0] == "files" && args.size() >= 2) return parseOptions(args, 2, o) ? files(args[1], o) : usage();
    if (args[0] == "table") return parseOptions(args, 1, o) ? table(o, args.size() == 1) : usage();
    return usage();
}
