#pragma once
// The emulated controller's state, shared by the HID library (the side the program talks to)
// and by tolvane-panel and the tests (the side that plays the user). Both sides create the block
// when it is absent; the first one fills it with the state of a freshly plugged controller.
#include <atomic>
#include <cstdint>
#include <string>

#include "shared_block.h"

namespace tolvane::vhid {

constexpr std::uint32_t blockMagic = 0x43565654;  // "TVVC"
constexpr std::uint32_t blockLayout = 1;
constexpr int inputReportLength = 52;
constexpr int outputReportLength = 50;
constexpr int displayGroups = 6;
constexpr int inputBitCount = 14 * 8;
constexpr int counterCount = 24;
constexpr int analogValueCount = 10;  // value 10 would need byte 51, the board counter
constexpr int boardCounterByte = 51;
constexpr int frameByteOffset = 0;
constexpr int displayGroupOffset = 1;

constexpr const char* blockNameVariable = "TOLVANE_VIRTUAL_CONTROLLER";
constexpr const char* defaultBlockName = "tolvane-virtual-controller";
// Read when the block is created, so that a test can present another device.
constexpr const char* vendorIdVariable = "TOLVANE_VIRTUAL_VENDOR_ID";
constexpr const char* productIdVariable = "TOLVANE_VIRTUAL_PRODUCT_ID";
constexpr std::uint32_t defaultVendorId = TOLVANE_VENDOR_ID;
constexpr std::uint32_t defaultProductId = 8;

static_assert(std::atomic<std::uint32_t>::is_always_lock_free, "the block's atomics cross processes");

struct VirtualBlock {
    std::atomic<std::uint32_t> ready;  // blockMagic once the creator has filled the block
    std::uint32_t layout;
    std::uint32_t size;
    std::atomic<std::uint32_t> lock;  // guards the byte arrays below
    std::atomic<std::uint32_t> attached;
    std::atomic<std::uint32_t> arrivals;  // advanced on every arrival, so a quick detach and attach is seen
    std::atomic<std::uint32_t> vendorId;
    std::atomic<std::uint32_t> productId;
    std::atomic<std::uint32_t> writes;  // output reports received
    std::atomic<std::uint32_t> frames;  // output reports whose frame byte differed from the one before
    std::uint8_t input[inputReportLength];
    std::uint8_t output[outputReportLength];  // the last output report
    std::uint8_t lastFrame[outputReportLength];  // the last one with a new frame byte
    std::uint8_t pad[2];
    std::uint8_t groupFrame[displayGroups][outputReportLength];  // the latest frame naming each group
    std::uint32_t groupFrameNumber[displayGroups];  // `frames` just after that frame was counted
};

// The block's name: TOLVANE_VIRTUAL_CONTROLLER, or the fixed default.
std::string blockName();

// Maps the named block, creating and filling it when absent. Fails with a message when the
// block cannot be made or was left by another layout.
bool openVirtualBlock(const std::string& name, SharedBlock& shared, VirtualBlock*& block, std::string& error,
                      bool existingOnly = false);
void initialiseBlock(VirtualBlock& block);

// Holds the block's lock for one short copy. A holder that died mid-copy cannot keep everyone
// out: after a second of waiting the lock is taken over.
class BlockLock {
public:
    explicit BlockLock(VirtualBlock& block);
    ~BlockLock();
    BlockLock(const BlockLock&) = delete;
    BlockLock& operator=(const BlockLock&) = delete;

private:
    VirtualBlock& block;
};

// The user's side of the layout (the input report). Callers keep to the ranges above.
void setInputBit(std::uint8_t* input, int bit, bool set);
bool inputBit(const std::uint8_t* input, int bit);
void addToCounter(std::uint8_t* input, int counter, int delta);
void setAnalogRaw(std::uint8_t* input, int value, int raw);
int analogRaw(const std::uint8_t* input, int value);

// The controller's side: stores one output report and counts it as a frame when its frame
// byte is new. Takes the lock.
void recordOutputReport(VirtualBlock& block, const std::uint8_t* report);

}  // namespace tolvane::vhid
