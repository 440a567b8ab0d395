#pragma once
// IpcClient: the one link to the module inside the simulator. Requests are queued in a named
// shared block, handed over with one window message, and the read data is delivered when the
// message returns. Nothing here throws or shows anything; failures are result codes.
#include <array>
#include <cstdint>

#include "platform/sim_transport.h"

namespace tolvane {

// Result codes, shared by all operations.
enum IpcResult : int {
    IpcOk = 0,
    IpcAlreadyOpen = 1,
    IpcNoSimulatorWindow = 2,
    IpcRegisterMessageFailed = 3,
    IpcAddAtomFailed = 4,
    IpcCreateMappingFailed = 5,
    IpcMapViewFailed = 6,
    IpcVersionMismatch = 7,
    IpcWrongSimulatorVersion = 8,
    IpcNotOpen = 9,
    IpcNothingQueued = 10,
    IpcTimeout = 11,
    IpcSendFailed = 12,
    IpcRejected = 13,
    IpcVersionMismatchFallback = 14,
    IpcBlockFull = 15,
};

constexpr std::uint32_t IpcBlockSize = 0x8000;
// Requests plus the terminator may fill this much of the block.
constexpr std::uint32_t IpcRequestLimit = 0x7F00;
constexpr std::uint32_t ReadRequestId = 1;
constexpr std::uint32_t WriteRequestId = 2;
constexpr std::uint32_t ReadHeaderSize = 16;
constexpr std::uint32_t WriteHeaderSize = 12;
constexpr std::uint32_t TerminatorSize = 4;
constexpr std::uint32_t IpcSendAttempts = 9;
constexpr std::uint32_t IpcSendTimeoutMs = 2000;
constexpr std::uint32_t IpcRetrySleepMs = 100;

struct IpcClient {
    platform::SimWindow ipcWindow = 0;
    std::uint32_t ipcMessage = 0;
    std::uint16_t ipcAtom = 0;
    platform::SimMapping ipcMapping = nullptr;
    std::uint8_t* ipcView = nullptr;  // the link is open exactly while this is set
    std::uint8_t* ipcNext = nullptr;
    std::uint32_t ipcNameCounter = 0;
    std::uint32_t interfaceVersion = 0;
    std::uint32_t simVersion = 0;
    std::uint16_t clientVersion = 1004;

    // Where each queued read goes. The block's tag carries only an index into this table, and
    // delivery uses what we queued, so nothing the peer writes can steer our memory accesses.
    struct ReadDestination {
        void* buffer;
        std::uint32_t dataOffset;  // from ipcView
        std::uint32_t size;
    };
    static constexpr std::uint32_t MaxReads = (IpcRequestLimit - TerminatorSize) / ReadHeaderSize;
    std::array<ReadDestination, MaxReads> ipcDestinations{};
    std::uint32_t ipcDestinationCount = 0;
};

extern IpcClient ipcClient;

// requiredSimVersion 0 accepts any simulator version.
bool ipcOpen(std::uint32_t requiredSimVersion, int& result);
void ipcClose();
bool ipcRead(std::uint32_t offset, std::uint32_t size, void* destination, int& result);
bool ipcWrite(std::uint32_t offset, std::uint32_t size, const void* source, int& result);
bool ipcProcess(int& result);

// The name of the block the next open creates ("FsasmLib:IPC:%X:%X").
void formatBlockName(char* buffer, std::uint32_t bufferSize, std::uint32_t processId,
                     std::uint32_t counter);

// Tests only: the client as at program start (closing any open link first).
void resetIpcClientForTests();

}  // namespace tolvane
