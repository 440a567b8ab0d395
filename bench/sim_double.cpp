#include "sim_double.h"

#include <cstring>
#include <memory>
#include <string>

#include "platform/sim_transport.h"

namespace simdouble {

namespace {

constexpr std::size_t TableSize = 0x10000;
std::uint8_t table[TableSize];
bool serving = true;
bool window = true;
std::uint32_t handled = 0;
std::unique_ptr<std::uint8_t[]> block;
std::uint32_t blockSize = 0;

std::uint32_t getU32(const std::uint8_t* at) {
    return at[0] | (at[1] << 8) | (at[2] << 16) | (static_cast<std::uint32_t>(at[3]) << 24);
}

void putTable(std::uint32_t offset, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) table[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void serveBlock() {
    std::uint32_t at = 0;
    while (at + 4 <= blockSize) {
        const std::uint32_t id = getU32(&block[at]);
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

void reset() {
    std::memset(table, 0, sizeof table);
    putTable(0x3304, 0x40000000, 4);
    putTable(0x3308, 0xFADE0007, 4);
    table[0x3102] = 1;
    table[0x3103] = 1;
    putTable(0x034E, 0x1890, 2);
    putTable(0x311A, 0x2150, 2);
    std::memcpy(&table[0x0C29], "12.5", 4);
    handled = 0;
    serving = true;
    window = true;
}

void setServing(bool serve) { serving = serve; }
void setWindow(bool present) { window = present; }
std::uint32_t exchanges() { return handled; }

}  // namespace simdouble

namespace platform {

using namespace simdouble;

SimWindow findSimWindow(const char* className) {
    return window && std::strcmp(className, "UIPCMAIN") == 0 ? 0x100 : 0;
}
std::uint32_t registerSimMessage(const char*) { return 0xC123; }
std::uint32_t currentProcessId() { return 0x1A2C; }
std::uint16_t addGlobalAtom(const char*) { return 0xC001; }
void deleteGlobalAtom(std::uint16_t) {}
SimMapping createSharedBlock(const char*, std::uint32_t size) {
    block.reset(new std::uint8_t[size]());
    blockSize = size;
    return block.get();
}
void* mapSharedBlock(SimMapping mapping) { return mapping; }
void unmapSharedBlock(void*) {}
void closeSharedBlock(SimMapping) {
    block.reset();
    blockSize = 0;
}
bool sendSimMessage(SimWindow, std::uint32_t, std::uintptr_t, std::intptr_t, std::uint32_t, std::uint32_t& reply) {
    if (serving) serveBlock();
    ++handled;
    reply = 1;
    return true;
}
std::uint32_t simLastError() { return 0; }
void setSimSendTimeoutOverride(std::uint32_t) {}
std::string simWindowSocketPath(const std::string&) { return {}; }

}  // namespace platform
