/*
 * Implements the platform's transport functions over one heap block, so a send is a plain function
 * call with no other process involved. The client creates and maps the block, and sendSimMessage
 * lets the module work on it in place. reset must come first, since it creates the module.
 */
#include "sim_double.h"

#include <cstring>
#include <memory>
#include <string>

#include "platform/sim_transport.h"
#include "sim_module.h"

namespace simdouble {

using tolvane::simmodule::ModuleOptions;
using tolvane::simmodule::OffsetTable;
using tolvane::simmodule::SimModule;

namespace {

// The stand-in's own module answers the blocks, so the walk timed is the one tolvane-sim makes.
std::unique_ptr<SimModule> module;
bool serving = true;
bool window = true;
std::uint32_t handled = 0;
std::unique_ptr<std::uint8_t[]> block;
std::uint32_t blockSize = 0;

}  // namespace

void reset() {
    module = std::make_unique<SimModule>(ModuleOptions{});
    // Copies four characters, without the string's terminating zero.
    module->withTable([](OffsetTable& t) { std::memcpy(t.bytes.data() + 0x0C29, "12.5", 4); });
    handled = 0;
    serving = true;
    window = true;
}

// Switch this off only after the link is open, because the open reads a version that an unserved
// block can't supply.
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
    // The trailing parentheses zero the block.
    block.reset(new std::uint8_t[size]());
    blockSize = size;
    return block.get();
}
// The mapping is the block's own address, so unmapping has nothing to undo and closing frees the
// memory.
void* mapSharedBlock(SimMapping mapping) { return mapping; }
void unmapSharedBlock(void*) {}
void closeSharedBlock(SimMapping) {
    block.reset();
    blockSize = 0;
}
bool sendSimMessage(SimWindow, std::uint32_t, std::uintptr_t, std::intptr_t, std::uint32_t, std::uint32_t& reply) {
    reply = serving ? module->answerBlock(block.get(), blockSize, 0) : 1;
    // Counts unserved sends too.
    ++handled;
    return true;
}
std::uint32_t simLastError() { return 0; }
void setSimSendTimeoutOverride(std::uint32_t) {}
std::string simWindowSocketPath(const std::string&) { return {}; }

}  // namespace platform
