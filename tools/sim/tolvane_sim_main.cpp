// tolvane-sim: a stand-in for the module inside the simulator.
//   serve [--class UIPCMAIN|FS98MAIN] [--module-version HEX] [--sim-version N] [--reply N]
//         [--delay-ms N] [--fly]
//   get OFF SIZE | set OFF SIZE VALUE | exchanges   (talk to the running serve)
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "module_host.h"
#include "platform/sim_transport.h"
#include "sim_module.h"

using namespace tolvane::simmodule;

namespace {

// Passed to sendSimMessage as the time limit in milliseconds, so a serve process that hangs cannot
// hold up get, set or exchanges for good.
constexpr std::uint32_t ControlTimeoutMs = 5000;

// Returns the exit code so that callers can write return usage(). A bad command line gives 2,
// while a failure at run time gives 1, and scripts can tell them apart.
int usage() {
    std::fprintf(stderr,
                 "usage: tolvane-sim serve [--class UIPCMAIN|FS98MAIN] [--module-version HEX] [--sim-version N]\n"
                 "                         [--reply N] [--delay-ms N] [--fly]\n"
                 "       tolvane-sim get OFF SIZE\n"
                 "       tolvane-sim set OFF SIZE VALUE\n"
                 "       tolvane-sim exchanges\n"
                 "OFF is hexadecimal, SIZE 1, 2 or 4, VALUE 0x hexadecimal or decimal.\n");
    return 2;
}

// Accepts digits only, because strtoull alone would also take leading blanks and a sign. Ten
// characters cannot overflow the 64-bit result, so the range test is reliable: 4294967295 passes
// and 4294967296, also ten digits, fails. On failure out keeps its old value.
bool parseDecimal(const std::string& text, std::uint32_t& out) {
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    const unsigned long long v = std::strtoull(text.c_str(), nullptr, 10);
    if (v > 0xFFFFFFFFull) return false;
    out = static_cast<std::uint32_t>(v);
    return true;
}

// The 0x prefix is optional. A bare "0x" is not longer than two characters, so it keeps its x and
// fails the digit test. At most eight digits remain after the prefix, which always fit 32 bits, so
// no range test is needed.
bool parseHex32(std::string text, std::uint32_t& out) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text = text.substr(2);
    if (text.empty() || text.size() > 8 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return false;
    out = static_cast<std::uint32_t>(std::strtoul(text.c_str(), nullptr, 16));
    return true;
}

// Reads all options before anything is opened. An unknown option, a missing value and a value out
// of range all reach the same final branch and end in usage(). If an option is repeated, the last
// one wins.
int serve(const std::vector<std::string>& args) {
    ModuleOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        std::uint32_t n = 0;
        if (a == "--fly") {
            options.fly = true;
        } else if (a == "--class" && hasValue && (args[i + 1] == "UIPCMAIN" || args[i + 1] == "FS98MAIN")) {
            // Steps over the value here, and the loop's own increment then moves on to the next
            // option.
            options.windowClass = args[++i];
        } else if (a == "--module-version" && hasValue && parseHex32(args[i + 1], n)) {
            options.moduleVersion = n;
            ++i;
        } else if (a == "--sim-version" && hasValue && parseDecimal(args[i + 1], n) && n <= 0xFFFF) {
            // The condition above has already limited n to 65535, so the cast loses nothing.
            options.simVersion = static_cast<std::uint16_t>(n);
            ++i;
        } else if (a == "--reply" && hasValue && parseDecimal(args[i + 1], n)) {
            options.reply = n;
            ++i;
        } else if (a == "--delay-ms" && hasValue && parseDecimal(args[i + 1], n)) {
            options.delayMs = n;
            ++i;
        } else {
            std::fprintf(stderr, "tolvane-sim: bad option %s\n", a.c_str());
            return usage();
        }
    }
    SimModule module(options);
    ModuleHost host(module);
    std::string error;
    if (!host.open(error)) {
        std::fprintf(stderr, "tolvane-sim: %s\n", error.c_str());
        return 1;
    }
    stopOnTerminationRequest(host);
    std::printf("tolvane-sim: serving as %s, module version 0x%08X, simulator version %u%s\n",
                options.windowClass.c_str(), static_cast<unsigned>(options.moduleVersion),
                static_cast<unsigned>(options.simVersion), options.fly ? ", flying" : "");
    // Output to a pipe or file is buffered, so without the flush a script waiting for this line
    // might not see it while run() is still going.
    std::fflush(stdout);
    host.run();
    return 0;
}

// Sends one command to the running module the way a client sends its block.
bool control(const std::string& command, std::uint32_t& reply) {
    // serve can run under either class name, so both are tried. If both are present, UIPCMAIN gets
    // the command.
    platform::SimWindow window = platform::findSimWindow("UIPCMAIN");
    if (!window) window = platform::findSimWindow("FS98MAIN");
    if (!window) {
        std::fprintf(stderr, "tolvane-sim: no stand-in is serving (start tolvane-sim serve)\n");
        return false;
    }
    const std::uint32_t message = platform::registerSimMessage(ControlMessageName);
    // The message carries only this 16-bit atom, and the text itself sits in the global atom
    // table. Every path from here on must delete the atom.
    const std::uint16_t atom = platform::addGlobalAtom(command.c_str());
    if (!message || !atom) {
        std::fprintf(stderr, "tolvane-sim: cannot prepare the command (error %u)\n",
                     static_cast<unsigned>(platform::simLastError()));
        // The atom may exist even though registering the message failed.
        if (atom) platform::deleteGlobalAtom(atom);
        return false;
    }
    const bool ok = platform::sendSimMessage(window, message, atom, 0, ControlTimeoutMs, reply);
    // Read before the atom is deleted, since that call could change the last error. Zero after a
    // failed send is reported as a time-out.
    const std::uint32_t error = platform::simLastError();
    platform::deleteGlobalAtom(atom);
    if (!ok) {
        std::fprintf(stderr, "tolvane-sim: the stand-in did not answer (%s %u)\n", error ? "error" : "time-out",
                     static_cast<unsigned>(error));
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return usage();
    const std::string command = args[0];
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    std::uint32_t offset = 0, size = 0, value = 0, reply = 0;

    if (command == "serve") return serve(rest);
    if (command == "get") {
        // The tests run left to right, so the sum is formed only from parsed numbers. A range
        // ending exactly at TableSize is allowed.
        if (rest.size() != 2 || !parseOffset(rest[0], offset) || !parseSize(rest[1], size) || offset + size > TableSize)
            return usage();
        char text[64];
        std::snprintf(text, sizeof text, "get 0x%04X %u", static_cast<unsigned>(offset), static_cast<unsigned>(size));
        if (!control(text, reply)) return 1;
        // Pads to two digits per byte: size 2 with reply 0x1F prints 0x001F.
        std::printf("0x%0*X\n", static_cast<int>(size * 2), static_cast<unsigned>(reply));
        return 0;
    }
    if (command == "set") {
        // parseValue takes the size, so it has to come after parseSize in this chain.
        if (rest.size() != 3 || !parseOffset(rest[0], offset) || !parseSize(rest[1], size) ||
            offset + size > TableSize || !parseValue(rest[2], size, value))
            return usage();
        char text[64];
        std::snprintf(text, sizeof text, "set 0x%04X %u 0x%X", static_cast<unsigned>(offset),
                      static_cast<unsigned>(size), static_cast<unsigned>(value));
        if (!control(text, reply)) return 1;
        // For set the reply is a status and only 1 means success, whereas for get it is the data
        // itself.
        if (reply != 1) {
            std::fprintf(stderr, "tolvane-sim: the stand-in refused %s\n", text);
            return 1;
        }
        return 0;
    }
    if (command == "exchanges") {
        if (!rest.empty()) return usage();
        if (!control("exchanges", reply)) return 1;
        std::printf("%u\n", static_cast<unsigned>(reply));
        return 0;
    }
    return usage();
}
