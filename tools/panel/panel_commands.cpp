/*
 * Turns one command line into one action on the shared block that stands for the controller.
 * panelMain parses before it opens the block, so bad arguments never touch it, and then hands the
 * command to runCommand or, for the view, to runView. Changes to the input report are made under
 * BlockLock, and tap, hold and turn then watch the frame counter, taking new frames as the sign
 * that the program is still running. Printing frames polls in the same way until every display
 * group has been written afresh. Both kinds of waiting give up after the frameTimeout of the
 * options.
 */
#include "panel_commands.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "display/glass.h"
#include "view.h"

namespace tolvane::panel {

using vhid::VirtualBlock;

namespace {

// Both limits are inclusive, and the label is quoted in the error message of parseArgument.
struct ArgumentRule {
    const char* label;
    int min, max;
};

// The count in arguments says how many of first and second are in use. An unused rule is left
// empty with a null label, so it must not be read; parseCommand tests the count first.
struct CommandRule {
    const char* name;
    Verb verb;
    int arguments;
    ArgumentRule first, second;
};

// Ten minutes. Hold sleeps through the whole time in one call.
constexpr int maxHoldMs = 600000;

// Every command of the tool with its arguments and their ranges.
const CommandRule commandRules[] = {
    {"attach", Verb::Attach, 0, {}, {}},
    {"detach", Verb::Detach, 0, {}, {}},
    {"press", Verb::Press, 1, {"input N", 0, vhid::inputBitCount - 1}, {}},
    {"release", Verb::Release, 1, {"input N", 0, vhid::inputBitCount - 1}, {}},
    {"tap", Verb::Tap, 1, {"input N", 0, vhid::inputBitCount - 1}, {}},
    {"hold", Verb::Hold, 2, {"input N", 0, vhid::inputBitCount - 1}, {"MS", 0, maxHoldMs}},
    {"turn", Verb::Turn, 2, {"counter C", 0, vhid::counterCount - 1}, {"step D", -127, 127}},
    {"analog", Verb::Analog, 2, {"analog value A", 0, vhid::analogValueCount - 1}, {"RAW", 0, 1023}},
    {"wait", Verb::Wait, 1, {"frame count N", 0, 1000000}, {}},
    {"frames", Verb::Frames, 0, {}, {}},
    {"glass", Verb::Glass, 0, {}, {}},
    {"input", Verb::Input, 0, {}, {}},
    {"view", Verb::View, 0, {}, {}},
    {"identity", Verb::Identity, 2, {"vendor ID", 0, 0xFFFF}, {"product ID", 0, 0xFFFF}},
    {"remove", Verb::Remove, 0, {}, {}},
};

// The ranges in this text are written by hand, while commandRules takes most of its limits from
// the vhid constants; when one of those changes, this text has to follow.
const char* const usage =
    "usage: tolvane-panel COMMAND\n"
    "  attach | detach        the device arrives / is removed\n"
    "  press N | release N    input bit N to 0 (pressed) / to 1 (released), N 0..111\n"
    "  tap N                  press, wait 3 frames, release, wait 3 frames\n"
    "  hold N MS              press, wait MS milliseconds, release, wait 3 frames\n"
    "  turn C D               add D (-127..127) to counter C (0..23), then wait 3 frames\n"
    "  analog A RAW           set analog value A (0..9) to the raw 10-bit reading RAW\n"
    "  wait N                 wait for N more frames (exit 1 after 20 s)\n"
    "  frames                 print the latest frame of every display group and the latest frame\n"
    "  glass                  as frames, but each group as its glass reads (decoded)\n"
    "  input                  print the input report as 104 hex digits\n"
    "  view [--check] [--log FILE]\n"
    "                         live view of the displays and lamps, keys for the controls; --check\n"
    "                         only says whether it can run, --log shows the program's texts\n"
    "  identity VID PID       present another vendor and product ID (the device re-arrives)\n"
    "  remove                 delete the block (a program using it keeps its copy)\n"
    "The block is named by TOLVANE_VIRTUAL_CONTROLLER.\n";

// Decimal with an optional sign, or hexadecimal after 0x.
bool parseNumber(const std::string& text, long& value) {
    if (text.empty()) return false;
    const char* s = text.c_str();
    int base = 10;
    // Something must follow the prefix: "0x1F" is read from "1F" as 31, while a bare "0x" is
    // treated as decimal and fails at the x.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        s += 2;
    } else if (text[0] == '-' || text[0] == '+') {
        if (text.size() == 1) return false;
    }
    // strtol would accept a sign after the prefix, so "0x-5" has to be refused here.
    if (base == 16 && (*s == '-' || *s == '+')) return false;
    // The whole text is checked first because strtol stops quietly at the first bad character and
    // would read "12ab" as 12. At most eleven characters get through, leading zeros included.
    // Where long has 32 bits strtol may saturate, and that limit still fails the range test in
    // parseArgument.
    for (const char* p = (*s == '-' || *s == '+') ? s + 1 : s; *p; ++p) {
        const bool digit = base == 16 ? std::isxdigit(static_cast<unsigned char>(*p)) != 0
                                      : (*p >= '0' && *p <= '9');
        if (!digit) return false;
        if (p - s > 10) return false;  // far outside every range
    }
    value = std::strtol(s, nullptr, base);
    return true;
}

bool parseArgument(const CommandRule& rule, const ArgumentRule& arg, const std::string& text, int& value,
                   std::string& error) {
    long v = 0;
    // Unreadable text and a number out of range give the same message; with 112 input bits, "press
    // 112" reports that input N must be a number 0..111. The value is left untouched on failure,
    // and the later cast cannot lose anything because both limits are ints.
    if (!parseNumber(text, v) || v < arg.min || v > arg.max) {
        error = std::string(rule.name) + ": " + arg.label + " must be a number " + std::to_string(arg.min) +
                ".." + std::to_string(arg.max) + ", not \"" + text + "\"";
        return false;
    }
    value = static_cast<int>(v);
    return true;
}

std::string hex(const std::uint8_t* bytes, int length) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    s.reserve(static_cast<std::size_t>(length) * 2);
    for (int i = 0; i < length; ++i) {
        s += digits[bytes[i] >> 4];
        s += digits[bytes[i] & 15];
    }
    return s;
}

// Frames are counted by the library as the program writes; we only watch the count.
bool waitForFrames(VirtualBlock& b, std::uint32_t count, std::ostream& err, const PanelOptions& options) {
    // Only frames after this moment count, so callers change the input first and wait afterwards.
    const std::uint32_t start = b.frames.load(std::memory_order_acquire);
    const auto deadline = std::chrono::steady_clock::now() + options.frameTimeout;
    for (;;) {
        // Unsigned subtraction stays right when the counter wraps: from 0xFFFFFFFE to 1 gives 3.
        // The count is tested before the deadline, so a count of 0 succeeds at once and frames
        // that arrive during the last sleep are still accepted.
        const std::uint32_t seen = b.frames.load(std::memory_order_acquire) - start;
        if (seen >= count) return true;
        if (std::chrono::steady_clock::now() >= deadline) {
            err << "tolvane-panel: " << seen << " of " << count << " frames within "
                << options.frameTimeout.count() / 1000.0 << " s" << (b.attached.load() ? "" : " (device detached)")
                << "\n";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void setButton(VirtualBlock& b, int bit, bool pressed) {
    // The lock ends with this function, before a caller starts to wait or sleep; held any longer,
    // it would keep other users of the lock out meanwhile.
    vhid::BlockLock hold(b);
    vhid::setInputBit(b.input, bit, !pressed);  // 0 is pressed, closed
}

// Re-plugs the device: the library sees the new arrival even if it missed the removal.
void arrive(VirtualBlock& b) {
    // The count is raised before the attached flag is set, so a reader that sees the flag from
    // this store also sees the new arrival.
    b.arrivals.fetch_add(1);
    b.attached.store(1);
}

// Waits for a fresh frame of every group; prints them as hex, or as their glass reads.
int printFrames(VirtualBlock& b, std::ostream& out, std::ostream& err, const PanelOptions& options,
                bool decoded = false) {
    const std::uint32_t start = b.frames.load(std::memory_order_acquire);
    const auto deadline = std::chrono::steady_clock::now() + options.frameTimeout;
    for (;;) {
        bool all = true;
        // Rebuilt on each pass, so the time-out message names only the groups still stale at the
        // last look.
        std::string missing;
        {
            // Freshness test and printing share one lock, so the groups printed belong to one
            // state of the block. It is released before the sleep, which gives the writer its
            // turn.
            vhid::BlockLock hold(b);
            for (int g = 0; g < vhid::displayGroups; ++g) {
                // The signed difference orders frame numbers across a wrap: with start 0xFFFFFFFF,
                // number 1 gives 2 and is fresh. A difference of 0 or less means the group was
                // last written before this call began.
                if (static_cast<std::int32_t>(b.groupFrameNumber[g] - start) <= 0) {
                    all = false;
                    missing += ' ';
                    missing += static_cast<char>('0' + g);
                }
            }
            if (all && decoded) {
                std::string text;
                for (int g = 0; g < vhid::displayGroups; ++g)
                    text += "group " + std::to_string(g) + ": " + describe(decodeGroup(b.groupFrame[g])) + '\n';
                out << text;
                return exitDone;
            }
            if (all) {
                std::string text;
                for (int g = 0; g < vhid::displayGroups; ++g)
                    text += "group " + std::to_string(g) + ": " + hex(b.groupFrame[g], vhid::outputReportLength) + '\n';
                text += "report: " + hex(b.lastFrame, vhid::outputReportLength) + "\n";
                out << text;
                return exitDone;
            }
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            err << "tolvane-panel: frames: no frame of group" << missing << " within "
                << options.frameTimeout.count() / 1000.0 << " s\n";
            return exitFailed;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace

std::string usageText() { return usage; }

bool parseCommand(const std::vector<std::string>& args, Command& command, std::string& error) {
    if (args.empty()) {
        error = "no command";
        return false;
    }
    for (const CommandRule& rule : commandRules) {
        if (args[0] != rule.name) continue;
        const int given = static_cast<int>(args.size()) - 1;
        // This test also guards the reads of args[1] and args[2] below.
        if (given != rule.arguments) {
            error = std::string(rule.name) + ": takes " + std::to_string(rule.arguments) + " argument" +
                    (rule.arguments == 1 ? "" : "s") + ", got " + std::to_string(given);
            return false;
        }
        // Arguments the command doesn't take stay 0. A bad second argument leaves the first
        // already stored, so the command is valid only when true is returned; "turn 3 -5" gives
        // Turn, 3, -5.
        command = Command{rule.verb, 0, 0};
        if (rule.arguments >= 1 && !parseArgument(rule, rule.first, args[1], command.first, error)) return false;
        if (rule.arguments >= 2 && !parseArgument(rule, rule.second, args[2], command.second, error)) return false;
        return true;
    }
    error = "unknown command \"" + args[0] + "\"";
    return false;
}

int runCommand(const Command& c, VirtualBlock& b, std::ostream& out, std::ostream& err, const PanelOptions& options) {
    switch (c.verb) {
        case Verb::Attach:
            // A device that is already attached is left alone, so a repeated attach does not count
            // as a new arrival.
            if (!b.attached.load()) arrive(b);
            return exitDone;
        case Verb::Detach:
            b.attached.store(0);
            return exitDone;
        case Verb::Press:
        case Verb::Release:
            setButton(b, c.first, c.verb == Verb::Press);
            return exitDone;
        case Verb::Tap: {
            setButton(b, c.first, true);
            const bool seen = waitForFrames(b, 3, err, options);
            // Released even after a time-out, so a stalled program never keeps a button held.
            setButton(b, c.first, false);
            // The second wait is skipped, so a stalled program costs one time-out and not two.
            if (!seen) return exitFailed;
            return waitForFrames(b, 3, err, options) ? exitDone : exitFailed;
        }
        case Verb::Hold:
            setButton(b, c.first, true);
            // The hold is measured in time, not frames; with 0 ms the release may come before any
            // frame has been written.
            std::this_thread::sleep_for(std::chrono::milliseconds(c.second));
            setButton(b, c.first, false);
            return waitForFrames(b, 3, err, options) ? exitDone : exitFailed;
        case Verb::Turn: {
            {
                // The inner block frees the lock before the wait for frames.
                vhid::BlockLock hold(b);
                vhid::addToCounter(b.input, c.first, c.second);
            }
            return waitForFrames(b, 3, err, options) ? exitDone : exitFailed;
        }
        case Verb::Analog: {
            vhid::BlockLock hold(b);
            vhid::setAnalogRaw(b.input, c.first, c.second);
            return exitDone;
        }
        case Verb::Wait:
            return waitForFrames(b, static_cast<std::uint32_t>(c.first), err, options) ? exitDone : exitFailed;
        case Verb::Frames:
            return printFrames(b, out, err, options);
        case Verb::Glass:
            return printFrames(b, out, err, options, /*decoded=*/true);
        case Verb::Remove:
            vhid::removeSharedBlock(vhid::blockName());
            return exitDone;
        case Verb::Input: {
            std::string text;
            {
                // The text is made under the lock but written after it, so a slow output stream
                // doesn't hold the block.
                vhid::BlockLock hold(b);
                text = hex(b.input, vhid::inputReportLength);
            }
            out << text << "\n";
            return exitDone;
        }
        case Verb::View:
            // Reached only by direct callers with default options; panelMain runs the view itself
            // with the options it parsed.
            return runView(ViewOptions{}, b, vhid::blockName(), out, err);
        case Verb::Identity:
            // Both IDs are stored before the arrival is announced, so whoever reacts to it finds
            // the new pair. A detached device just keeps them until the next attach.
            b.vendorId.store(static_cast<std::uint32_t>(c.first));
            b.productId.store(static_cast<std::uint32_t>(c.second));
            if (b.attached.load()) arrive(b);
            return exitDone;
    }
    return exitFailed;
}

int panelMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    Command command;
    std::string error;
    // The view takes options of its own.
    ViewOptions view;
    const bool isView = !args.empty() && args[0] == "view";
    // isView implies that args has a first element, which makes begin() + 1 valid.
    if (isView && !parseViewOptions({args.begin() + 1, args.end()}, view, error)) {
        err << "tolvane-panel: " << error << "\n" << usage;
        return exitBadArguments;
    }
    if (isView) {
        command = Command{Verb::View, 0, 0};
    } else if (!parseCommand(args, command, error)) {
        err << "tolvane-panel: " << error << "\n" << usage;
        return exitBadArguments;
    }
    const std::string name = vhid::blockName();
    // Handled before the block is opened, so remove works without a block that can be opened.
    if (command.verb == Verb::Remove) {
        vhid::removeSharedBlock(name);
        return exitDone;
    }
    vhid::SharedBlock shared;
    VirtualBlock* block = nullptr;
    if (!vhid::openVirtualBlock(name, shared, block, error)) {
        err << "tolvane-panel: " << error << "\n";
        return exitFailed;
    }
    // The result is kept so that the block is closed whether the command succeeded or failed; the
    // block pointer must not be used after that.
    const int result = isView ? runView(view, *block, name, out, err) : runCommand(command, *block, out, err);
    vhid::closeSharedBlock(shared);
    return result;
}

}  // namespace tolvane::panel
