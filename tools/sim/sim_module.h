#pragma once
// The module side of the simulator link, without any transport: the offset table, strict
// handling of a client's request block, the control commands of tolvane-sim and a small flight
// model. Hosts (the tolvane-sim window or socket, a future adapter to another simulator) feed
// blocks and commands in and send the replies back.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace tolvane::simmodule {

constexpr std::size_t TableSize = 0x10000;
constexpr const char* IpcMessageName = "FsasmLib:IPC";
// The message that carries a tolvane-sim command (get, set, exchanges) as its atom's name.
constexpr const char* ControlMessageName = "TolvaneSim:Control";

struct ModuleOptions {
    std::string windowClass = "UIPCMAIN";
    std::uint32_t moduleVersion = 0x40000000;
    std::uint16_t simVersion = 7;
    std::uint32_t reply = 1;    // answer to a well-formed block
    std::uint32_t delayMs = 0;  // before every answer
    bool fly = false;
};

// 64 KiB of simulator state addressed by offset, little-endian.
class OffsetTable {
public:
    // size 1, 2 or 4; offset + size must lie inside the table (false otherwise).
    bool get(std::uint32_t offset, std::uint32_t size, std::uint32_t& value) const;
    bool set(std::uint32_t offset, std::uint32_t size, std::uint32_t value);
    void read(std::uint32_t offset, std::uint32_t count, std::uint8_t* out) const;
    // A client's write: the version words are the module's own and stay as they are; what the
    // client writes at 0x330A is kept apart as its version.
    void clientWrite(std::uint32_t offset, std::uint32_t count, const std::uint8_t* in);

    std::uint16_t clientVersion = 0;
    std::array<std::uint8_t, TableSize> bytes{};
};

// The module's own words and plausible cockpit values (radios, switches, altimeter).
void loadDefaults(OffsetTable& table, const ModuleOptions& options);

// True when every record from start lies inside the block and the table and a terminator
// follows; nothing outside [block, block + size) is read.
bool blockIsWellFormed(const std::uint8_t* block, std::size_t size, std::size_t start);
// Handles a well-formed block in record order: reads fill their data areas, writes apply.
void applyBlock(std::uint8_t* block, std::size_t size, std::size_t start, OffsetTable& table);

// Altitude follows vertical speed, and the autopilot's altitude hold when it is engaged.
class FlightModel {
public:
    void step(OffsetTable& table, double seconds);

private:
    double altitudeFeet = 0;
    std::int32_t lastWrittenAltitude = 0;
    bool started = false;
};

// Table, options and counters behind one lock, so a host thread and a test can share them.
class SimModule {
public:
    explicit SimModule(ModuleOptions options);

    const ModuleOptions& options() const { return moduleOptions; }
    // The answer to a well-formed block and the delay before every answer, changeable while
    // serving (they start as in the options).
    std::uint32_t reply() const { return replyValue; }
    void setReply(std::uint32_t value) { replyValue = value; }
    std::uint32_t delayMs() const { return delayValue; }
    void setDelayMs(std::uint32_t value) { delayValue = value; }
    // The reply to one request block: reply() when it was well-formed and handled,
    // 0 for a malformed one (then nothing of it is applied).
    std::uint32_t answerBlock(std::uint8_t* block, std::size_t size, std::size_t start);
    // "get OFF SIZE" (reply: the value), "set OFF SIZE VALUE" (1, or 0 when refused),
    // "exchanges" (the count). Anything else answers 0.
    std::uint32_t answerControl(const std::string& command);
    void tick(double seconds);

    std::uint32_t get(std::uint32_t offset, std::uint32_t size);
    bool set(std::uint32_t offset, std::uint32_t size, std::uint32_t value);
    std::uint32_t exchanges();
    std::uint16_t clientVersion();

    // Tests only: runs on every handled block after the module filled it, before the answer.
    std::function<void(std::uint8_t* block, std::size_t size)> tamper;
    // Adapters to another simulator: runs under the lock once per write record of a handled
    // block, in record order, after the whole block was applied (so a value written as two
    // fields is complete), with the table as the client left it.
    std::function<void(std::uint32_t offset, std::uint32_t count, OffsetTable& table)> onClientWrite;
    // Runs f with the table under the lock: an adapter bringing its simulator's values in.
    template <class F>
    auto withTable(F&& f) {
        std::lock_guard<std::mutex> hold(lock);
        return f(table);
    }

private:
    void reportWrites(const std::uint8_t* block, std::size_t size, std::size_t start);

    ModuleOptions moduleOptions;
    std::atomic<std::uint32_t> replyValue;
    std::atomic<std::uint32_t> delayValue;
    std::mutex lock;
    OffsetTable table;
    FlightModel flight;
    std::uint32_t handledBlocks = 0;
};

// Command-line number forms shared by the tool and the control channel: offsets in hex (with or
// without 0x), values as 0x hex or decimal (a leading minus for two's complement).
bool parseOffset(const std::string& text, std::uint32_t& offset);
bool parseSize(const std::string& text, std::uint32_t& size);
bool parseValue(const std::string& text, std::uint32_t size, std::uint32_t& value);

}  // namespace tolvane::simmodule
