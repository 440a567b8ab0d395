#include "virtual_block.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

namespace tolvane::vhid {

namespace {
std::uint32_t idFromEnvironment(const char* variable, std::uint32_t fallback) {
    const char* text = std::getenv(variable);
    if (!text || !*text) return fallback;
    char* end = nullptr;
    const unsigned long v = std::strtoul(text, &end, 0);
    return (*end == '\0' && v <= 0xFFFF) ? static_cast<std::uint32_t>(v) : fallback;
}
}  // namespace

std::string blockName() {
    const char* name = std::getenv(blockNameVariable);
    return (name && *name) ? name : defaultBlockName;
}

void initialiseBlock(VirtualBlock& b) {
    b.layout = blockLayout;
    b.size = sizeof(VirtualBlock);
    b.lock = 0;
    b.attached = 1;
    b.arrivals = 1;
    b.vendorId = idFromEnvironment(vendorIdVariable, defaultVendorId);
    b.productId = idFromEnvironment(productIdVariable, defaultProductId);
    b.writes = 0;
    b.frames = 0;
    // A fresh controller: every button released and every switch open, counters and analog 0.
    std::memset(b.input, 0, sizeof b.input);
    std::memset(b.input, 0xFF, inputBitCount / 8);
    std::memset(b.output, 0, sizeof b.output);
    std::memset(b.lastFrame, 0, sizeof b.lastFrame);
    std::memset(b.groupFrame, 0, sizeof b.groupFrame);
    std::memset(b.groupFrameNumber, 0, sizeof b.groupFrameNumber);
    b.ready.store(blockMagic, std::memory_order_release);
}

bool openVirtualBlock(const std::string& name, SharedBlock& shared, VirtualBlock*& block, std::string& error,
                      bool existingOnly) {
    block = nullptr;
    if (!openSharedBlock(name, sizeof(VirtualBlock), shared, error, existingOnly)) return false;
    // The memory is zero-filled, so constructing the atomics over it changes nothing.
    auto* b = static_cast<VirtualBlock*>(shared.address);
    if (shared.created) {
        b = new (shared.address) VirtualBlock;
        initialiseBlock(*b);
    } else {
        // The creator may still be filling it. One that died before filling it would leave the
        // block unusable for good, so after a second we fill it ourselves.
        for (int tries = 0; b->ready.load(std::memory_order_acquire) != blockMagic; ++tries) {
            if (tries >= 200) {
                initialiseBlock(*b);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (b->layout != blockLayout || b->size != sizeof(VirtualBlock)) {
            error = "virtual controller block \"" + name + "\" has another layout (left by another version)";
            closeSharedBlock(shared);
            return false;
        }
    }
    block = b;
    return true;
}

BlockLock::BlockLock(VirtualBlock& b) : block(b) {
    const auto start = std::chrono::steady_clock::now();
    for (int spins = 0;; ++spins) {
        std::uint32_t expected = 0;
        if (block.lock.compare_exchange_weak(expected, 1, std::memory_order_acquire)) return;
        if (spins > 100) {
            if (std::chrono::steady_clock::now() - start > std::chrono::seconds(1)) {
                // Its holder is gone; every copy under the lock takes microseconds.
                block.lock.exchange(1, std::memory_order_acquire);
                return;
            }
            std::this_thread::yield();
        }
    }
}

BlockLock::~BlockLock() { block.lock.store(0, std::memory_order_release); }

void setInputBit(std::uint8_t* input, int bit, bool set) {
    const auto mask = static_cast<std::uint8_t>(1u << (bit % 8));
    if (set)
        input[bit / 8] = static_cast<std::uint8_t>(input[bit / 8] | mask);
    else
        input[bit / 8] = static_cast<std::uint8_t>(input[bit / 8] & ~mask);
}

bool inputBit(const std::uint8_t* input, int bit) { return (input[bit / 8] >> (bit % 8)) & 1; }

void addToCounter(std::uint8_t* input, int counter, int delta) {
    std::uint8_t& c = input[14 + counter];
    c = static_cast<std::uint8_t>((c + delta) & 0xFF);
}

// Four 10-bit values to a five-byte block: the first byte carries the two high bits of each,
// the next four their low bytes.
void setAnalogRaw(std::uint8_t* input, int value, int raw) {
    const int g = value / 4, k = value % 4;
    std::uint8_t& high = input[38 + 5 * g];
    high = static_cast<std::uint8_t>((high & ~(3 << (2 * k))) | (((raw >> 8) & 3) << (2 * k)));
    input[39 + 5 * g + k] = static_cast<std::uint8_t>(raw & 0xFF);
}

int analogRaw(const std::uint8_t* input, int value) {
    const int g = value / 4, k = value % 4;
    return ((input[38 + 5 * g] >> (2 * k)) & 3) * 256 + input[39 + 5 * g + k];
}

void recordOutputReport(VirtualBlock& b, const std::uint8_t* report) {
    BlockLock hold(b);
    const bool newFrame = report[frameByteOffset] != b.output[frameByteOffset];
    std::memcpy(b.output, report, outputReportLength);
    b.writes.fetch_add(1);
    if (!newFrame) return;
    std::memcpy(b.lastFrame, report, outputReportLength);
    const std::uint32_t number = b.frames.load() + 1;
    const int group = report[displayGroupOffset];
    if (group < displayGroups) {
        std::memcpy(b.groupFrame[group], report, outputReportLength);
        b.groupFrameNumber[group] = number;
    }
    // Counted last, so whoever sees the count also sees the frame's bytes.
    b.frames.store(number, std::memory_order_release);
}

}  // namespace tolvane::vhid
