#include "fake_sim_transport.h"

#include <cstring>
#include <memory>
#include <string>

#include "platform/sim_transport.h"

namespace fakesim {

namespace {

constexpr std::size_t TableSize = 0x10000;
std::uint8_t table[TableSize];
fuzzsupport::Input* input = nullptr;
std::uint8_t windows = 1;
std::uint32_t sendCount = 0;
std::uint32_t lastError = 0;

// One block at a time, allocated to its exact size so that the sanitizer sees any access past it.
std::unique_ptr<std::uint8_t[]> block;
std::uint32_t blockSize = 0;
bool blockMapped = false;

std::uint32_t getU32(const std::uint8_t* at) {
    return at[0] | (at[1] << 8) | (at[2] << 16) | (static_cast<std::uint32_t>(at[3]) << 24);
}

void putTable(std::uint32_t offset, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) table[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// What a well-behaved module does with the block: fill every read from the table, apply every
// write to it, stop at the terminator or at anything that does not fit.
void serveBlock() {
    std::uint32_t at = 0;
    while (at + 4 <= blockSize) {
        const std::uint32_t id = getU32(&block[at]);
        if (id == 0) return;
        const std::uint32_t header = id == 1 ? 16 : id == 2 ? 12 : 0;
        if (header == 0 || at + header > blockSize) return;
        const std::uint32_t offset = getU32(&block[at + 4]);
        const std::uint32_t size = getU32(&block[at + 8]);
        if (size > blockSize - at - header || offset >= TableSize || size > TableSize - offset) return;
        if (id == 1)
            std::memcpy(&block[at + header], &table[offset], size);
        else
            std::memcpy(&table[offset], &block[at + header], size);
        at += header + size;
    }
}

}  // namespace

void resetTable() {
    std::memset(table, 0, sizeof table);
    putTable(0x3304, 0x40000000, 4);
    putTable(0x3308, 0xFADE0007, 4);
    table[0x3102] = 1;
    table[0x3103] = 1;
    putTable(0x034E, 0x1900, 2);  // COM 1 119.00
    putTable(0x0350, 0x1030, 2);  // NAV 1 110.30
    std::memcpy(&table[0x0C29], "12.5", 4);
    std::memcpy(&table[0x0C2E], "140", 3);
    sendCount = 0;
}

void useInput(fuzzsupport::Input* in) { input = in; }
void setWindows(std::uint8_t classes) { windows = classes; }
std::uint32_t sends() { return sendCount; }

}  // namespace fakesim

namespace platform {

using namespace fakesim;

SimWindow findSimWindow(const char* className) {
    if (std::strcmp(className, "UIPCMAIN") == 0) return (windows & 1) ? 0x100 : 0;
    if (std::strcmp(className, "FS98MAIN") == 0) return (windows & 2) ? 0x200 : 0;
    return 0;
}
std::uint32_t registerSimMessage(const char*) { return 0xC123; }
std::uint32_t currentProcessId() { return 0x1A2C; }
std::uint16_t addGlobalAtom(const char*) { return 0xC001; }
void deleteGlobalAtom(std::uint16_t) {}

SimMapping createSharedBlock(const char*, std::uint32_t size) {
    lastError = 0;
    if (block) {
        lastError = SimErrorAlreadyExists;
        return nullptr;
    }
    block.reset(new std::uint8_t[size]);
    // The system hands out a zeroed block.
    std::memset(block.get(), 0, size);
    blockSize = size;
    return block.get();
}
void* mapSharedBlock(SimMapping mapping) {
    if (mapping != block.get() || blockMapped) return nullptr;
    blockMapped = true;
    return block.get();
}
void unmapSharedBlock(void*) { blockMapped = false; }
void closeSharedBlock(SimMapping) {
    block.reset();
    blockSize = 0;
}

// Each send takes from the input: how it ends, a patch of the module's table, and the bytes the
// peer leaves anywhere in the block after serving it.
bool sendSimMessage(SimWindow window, std::uint32_t, std::uintptr_t, std::intptr_t, std::uint32_t,
                    std::uint32_t& reply) {
    ++sendCount;
    if (!window || !block || !blockMapped) std::abort();  // the client must not send without a link
    fuzzsupport::Input& in = *input;
    const std::uint8_t how = in.byte();

    std::uint8_t patch[2];
    in.take(patch, 2);
    const std::uint32_t tableOffset = patch[0] | (patch[1] << 8);
    const std::uint32_t tableBytes = in.byte() % 9;
    for (std::uint32_t i = 0; i < tableBytes; ++i) table[(tableOffset + i) % TableSize] = in.byte();

    switch (how & 3) {
        case 2:
            lastError = 0;  // no answer in time
            return false;
        case 3:
            lastError = 1400;  // the window went away
            return false;
        default:
            break;
    }
    serveBlock();

    std::uint8_t where[2];
    in.take(where, 2);
    const std::uint32_t start = (where[0] | (where[1] << 8)) % blockSize;
    const std::uint32_t scribble = in.byte();
    for (std::uint32_t i = 0; i < scribble && start + i < blockSize; ++i) block[start + i] = in.byte();

    reply = 1;
    if ((how & 3) == 1) {
        std::uint8_t value[4];
        in.take(value, 4);
        reply = getU32(value);
    }
    lastError = 0;
    return true;
}

std::uint32_t simLastError() { return lastError; }
void setSimSendTimeoutOverride(std::uint32_t) {}
std::string simWindowSocketPath(const std::string&) { return {}; }

}  // namespace platform
