/*
 * Opens, closes and retries the one link to the simulator. Callers poll ensureSimConnection; while
 * there is no link it counts the calls, and past the quiet stretch it goes through openSimLink,
 * which records success in linkOpen. Whatever the failure, closeSimLink runs before the result is
 * looked at, so the next attempt starts from a closed client.
 */
#include "sim/sim_connection.h"

#include "platform/application.h"
#include "sim/Msflightsim_interface.h"
#include "sim/sim_writes.h"

namespace tolvane {

std::int32_t simConnected = 0;
std::int32_t linkOpen = 0;
std::int32_t connectAttempts = 0;

namespace {

constexpr std::int32_t QuietCalls = 40;
// Stricter than the client's own check: older modules lack offsets the panels rely on.
constexpr std::uint32_t LowestAcceptedInterfaceVersion = 0x30400000;
constexpr const char* VersionMessage =
    "FSUIPC version is incorrect. Please install the newest version of FSUIPC.";

// Anything but Retry ends the program.
void showVersionMessage() {
    const platform::DialogAnswer answer =
        platform::askDialog(VersionMessage, platform::DialogButtons::RetryCancel);
    if (answer != platform::DialogAnswer::Retry && platform::hasFrontEnd())
        platform::frontEnd().postCloseRequest();
}

}  // namespace

bool openSimLink(int& result) {
    if (linkOpen == 1) {
        result = IpcAlreadyOpen;
        return false;
    }
    if (!ipcOpen(0, result)) return false;
    if (ipcClient.interfaceVersion < LowestAcceptedInterfaceVersion) {
        ipcClose();
        result = IpcVersionMismatch;
        return false;
    }
    linkOpen = 1;
    result = IpcOk;
    // Changes staged while there was no link are dropped, not sent late; modes armed with the
    // master off stay armed.
    clearWriteFlags();
    return true;
}

void closeSimLink() {
    ipcClose();
    linkOpen = 0;
}

bool ensureSimConnection() {
    if (simConnected == 1) return true;

    bool attempted = false;
    int result = IpcOk;
    if (++connectAttempts > QuietCalls) {
        attempted = true;
        simConnected = openSimLink(result) ? 1 : 0;
    }
    if (simConnected == 1)
        connectAttempts = 0;
    else
        closeSimLink();

    if (attempted) {
        if (result == IpcAlreadyOpen) {
            // Starts the quiet stretch over, so 40 calls pass before the next attempt; other
            // failures leave the count above 40 and try again on the next call.
            connectAttempts = 0;
            simConnected = 0;
        } else if (result == IpcVersionMismatch) {
            showVersionMessage();
            simConnected = 0;
        }
    }
    return simConnected == 1;
}

void resetSimConnectionForTests() {
    closeSimLink();
    simConnected = 0;
    connectAttempts = 0;
}

}  // namespace tolvane
