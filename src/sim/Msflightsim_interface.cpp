/*
 * Opens the link, batches reads and writes, and exchanges each batch in one step. ipcRead and
 * ipcWrite append at ipcNext, and ipcProcess ends the batch, sends it and fills the destinations,
 * which must therefore stay valid until it returns. ipcOpen uses that same path to fetch the
 * versions before it reports success. The state is one global client with no lock, so calls must
 * not overlap between threads.
 */
#include "sim/Msflightsim_interface.h"

#include <cstdio>
#include <cstring>

#include "platform/clock.h"

namespace tolvane {

IpcClient ipcClient;

namespace {

constexpr const char* MainWindowClass = "UIPCMAIN";
constexpr const char* FallbackWindowClass = "FS98MAIN";
constexpr const char* IpcMessageName = "FsasmLib:IPC";
constexpr std::uint32_t BlockNameSize = 260;
constexpr int VersionAttempts = 5;
constexpr std::uint32_t VersionSleepMs = 100;
constexpr std::uint32_t InterfaceVersionOffset = 0x3304;
constexpr std::uint32_t SimVersionOffset = 0x3308;
constexpr std::uint32_t ClientVersionOffset = 0x330A;
constexpr std::uint32_t LowestInterfaceVersion = 0x19980005;
constexpr std::uint32_t CheckPattern = 0xFADE0000;

bool fail(int& result, int code) {
    result = code;
    return false;
}

// The block is little-endian whatever the host is.
void putU32(std::uint8_t* at, std::uint32_t v) {
    // Lowest byte first: 0x3304 is stored as 04 33 00 00.
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// 64 bits wide so that adding a size near the 32-bit maximum cannot wrap past the limit checks.
std::uint64_t usedBytes() { return static_cast<std::uint64_t>(ipcClient.ipcNext - ipcClient.ipcView); }

}  // namespace

// The longest name has 30 characters (13 fixed, 8 hex digits, a colon, 8 hex digits), so
// BlockNameSize holds it with room to spare.
void formatBlockName(char* buffer, std::uint32_t bufferSize, std::uint32_t processId,
                     std::uint32_t counter) {
    std::snprintf(buffer, bufferSize, "FsasmLib:IPC:%X:%X", static_cast<unsigned>(processId),
                  static_cast<unsigned>(counter));
}

bool ipcOpen(std::uint32_t requiredSimVersion, int& result) {
    IpcClient& c = ipcClient;
    if (c.ipcView) return fail(result, IpcAlreadyOpen);
    c.interfaceVersion = 0;
    c.simVersion = 0;

    bool fallbackClass = false;
    c.ipcWindow = platform::findSimWindow(MainWindowClass);
    if (!c.ipcWindow) {
        c.ipcWindow = platform::findSimWindow(FallbackWindowClass);
        // Remembered only to choose between the two version mismatch codes.
        fallbackClass = true;
    }
    if (!c.ipcWindow) return fail(result, IpcNoSimulatorWindow);

    c.ipcMessage = platform::registerSimMessage(IpcMessageName);
    if (c.ipcMessage == 0) return fail(result, IpcRegisterMessageFailed);

    // Counted up on each attempt that gets this far, so a reopened link uses a new name: process
    // 0x1A4 with counter 1 gives FsasmLib:IPC:1A4:1.
    ++c.ipcNameCounter;
    char blockName[BlockNameSize];
    formatBlockName(blockName, BlockNameSize, platform::currentProcessId(), c.ipcNameCounter);

    // Only the atom goes out with the message, as its wParam; the block's name is reachable
    // through it.
    c.ipcAtom = platform::addGlobalAtom(blockName);
    if (c.ipcAtom == 0) {
        ipcClose();
        return fail(result, IpcAddAtomFailed);
    }

    c.ipcMapping = platform::createSharedBlock(blockName, IpcBlockSize);
    // This error check works because createSharedBlock stores the error on success too. A block
    // that already existed is refused, though its handle is valid, and ipcClose releases that
    // handle.
    if (!c.ipcMapping || platform::simLastError() == platform::SimErrorAlreadyExists) {
        ipcClose();
        return fail(result, IpcCreateMappingFailed);
    }

    c.ipcView = static_cast<std::uint8_t*>(platform::mapSharedBlock(c.ipcMapping));
    if (!c.ipcView) {
        ipcClose();
        return fail(result, IpcMapViewFailed);
    }
    c.ipcNext = c.ipcView;
    c.ipcDestinationCount = 0;

    // An exchange can succeed while a version still reads 0, hence up to five rounds. The pause
    // follows each successful round, the last included, so a successful open takes at least about
    // 100 ms.
    for (int attempt = 0; attempt < VersionAttempts && (c.interfaceVersion == 0 || c.simVersion == 0);
         ++attempt) {
        bool ok = ipcRead(InterfaceVersionOffset, 4, &c.interfaceVersion, result) &&
                  ipcRead(SimVersionOffset, 4, &c.simVersion, result);
        // The client version is sent in the first round only.
        if (ok && attempt == 0) ok = ipcWrite(ClientVersionOffset, 2, &c.clientVersion, result);
        if (ok) ok = ipcProcess(result);
        if (!ok) {
            // result keeps the code of the step that failed, as ipcClose does not touch it.
            ipcClose();
            return false;
        }
        platform::sleepMs(VersionSleepMs);
    }

    // The high half must hold the pattern and the low half is the version: 0xFADE0006 passes and
    // is stored as 6.
    if (c.interfaceVersion < LowestInterfaceVersion || (c.simVersion & 0xFFFF0000u) != CheckPattern) {
        ipcClose();
        return fail(result, fallbackClass ? IpcVersionMismatchFallback : IpcVersionMismatch);
    }
    c.simVersion &= 0xFFFFu;
    if (requiredSimVersion != 0 && requiredSimVersion != c.simVersion) {
        ipcClose();
        return fail(result, IpcWrongSimulatorVersion);
    }
    result = IpcOk;
    return true;
}

// Also cleans up a half-finished open: each resource is released only if held and then cleared, so
// repeated calls do nothing more. The view goes before the mapping it belongs to.
void ipcClose() {
    IpcClient& c = ipcClient;
    c.ipcWindow = 0;
    c.ipcMessage = 0;
    if (c.ipcAtom != 0) {
        platform::deleteGlobalAtom(c.ipcAtom);
        c.ipcAtom = 0;
    }
    if (c.ipcView) {
        platform::unmapSharedBlock(c.ipcView);
        c.ipcView = nullptr;
    }
    if (c.ipcMapping) {
        platform::closeSharedBlock(c.ipcMapping);
        c.ipcMapping = nullptr;
    }
    // Destinations of a queue that can no longer be sent must not be delivered later.
    c.ipcDestinationCount = 0;
}

bool ipcRead(std::uint32_t offset, std::uint32_t size, void* destination, int& result) {
    IpcClient& c = ipcClient;
    if (!c.ipcView) return fail(result, IpcNotOpen);
    // The terminator's 4 bytes are reserved in every check, so ipcProcess has room to write it. On
    // an empty queue the largest read is 0x7F00 - 4 - 16 = 32492 bytes.
    if (usedBytes() + TerminatorSize + ReadHeaderSize + size > IpcRequestLimit)
        return fail(result, IpcBlockFull);

    std::uint32_t tag = 0;
    const auto dataOffset = static_cast<std::uint32_t>(usedBytes() + ReadHeaderSize);
    if (destination) {
        // Every read takes at least 16 bytes of the limit, so the table cannot overflow.
        c.ipcDestinations[c.ipcDestinationCount] = {destination, dataOffset, size};
        // Tags start at 1; 0 marks a read whose data is not delivered anywhere.
        tag = ++c.ipcDestinationCount;
    }
    putU32(c.ipcNext, ReadRequestId);
    putU32(c.ipcNext + 4, offset);
    putU32(c.ipcNext + 8, size);
    putU32(c.ipcNext + 12, tag);
    // Zeroed so that bytes the peer leaves unfilled arrive as 0, not as remains of an earlier
    // batch.
    std::memset(c.ipcNext + ReadHeaderSize, 0, size);
    c.ipcNext += ReadHeaderSize + size;
    result = IpcOk;
    return true;
}

bool ipcWrite(std::uint32_t offset, std::uint32_t size, const void* source, int& result) {
    IpcClient& c = ipcClient;
    if (!c.ipcView) return fail(result, IpcNotOpen);
    if (usedBytes() + TerminatorSize + WriteHeaderSize + size > IpcRequestLimit)
        return fail(result, IpcBlockFull);
    putU32(c.ipcNext, WriteRequestId);
    putU32(c.ipcNext + 4, offset);
    putU32(c.ipcNext + 8, size);
    // source may be null when size is 0.
    if (size) std::memcpy(c.ipcNext + WriteHeaderSize, source, size);
    c.ipcNext += WriteHeaderSize + size;
    result = IpcOk;
    return true;
}

bool ipcProcess(int& result) {
    IpcClient& c = ipcClient;
    if (!c.ipcView) return fail(result, IpcNotOpen);
    if (c.ipcNext == c.ipcView) return fail(result, IpcNothingQueued);

    // A zero where the next request id would stand ends the queue.
    putU32(c.ipcNext, 0);
    // The queue is emptied before the send, so a batch that fails is dropped and its requests must
    // be queued again.
    c.ipcNext = c.ipcView;
    const std::uint32_t queuedReads = c.ipcDestinationCount;
    c.ipcDestinationCount = 0;

    std::uint32_t reply = 0;
    bool sent = false;
    // If all nine sends wait their full 2000 ms and pause 100 ms each, the call blocks for about
    // 18.9 seconds.
    for (std::uint32_t attempt = 0; attempt < IpcSendAttempts && !sent; ++attempt) {
        sent = platform::sendSimMessage(c.ipcWindow, c.ipcMessage, c.ipcAtom, 0, IpcSendTimeoutMs, reply);
        if (!sent) platform::sleepMs(IpcRetrySleepMs);
    }
    // sendSimMessage reports a time-out as error 0, which separates it from other failures.
    if (!sent) return fail(result, platform::simLastError() == 0 ? IpcTimeout : IpcSendFailed);
    // Any reply but 1 leaves the destinations untouched.
    if (reply != 1) return fail(result, IpcRejected);

    // Deliver from what we queued; ids, sizes and tags in the block are the peer's to spoil.
    for (std::uint32_t i = 0; i < queuedReads; ++i) {
        const IpcClient::ReadDestination& d = c.ipcDestinations[i];
        if (d.size != 0) std::memcpy(d.buffer, c.ipcView + d.dataOffset, d.size);
    }
    c.ipcNext = c.ipcView;
    result = IpcOk;
    return true;
}

void resetIpcClientForTests() {
    // Must come before the assignment, which would overwrite the handles still to be released.
    ipcClose();
    ipcClient = IpcClient{};
}

}  // namespace tolvane
