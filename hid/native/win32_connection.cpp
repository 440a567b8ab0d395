/*
 * Reads and writes reports on one Windows HID handle with overlapped I/O, which lets both wait
 * with a time limit. A read that times out stays pending in the object and a later readReport
 * collects it, while a write is finished or cancelled before writeReport returns. The handle must
 * have been opened for overlapped use.
 */
#include "win32_connection.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "device_list.h"

namespace tolvane::hid {

namespace {

constexpr DWORD writeWaitMs = 1000;

class Win32Connection final : public DeviceConnection {
public:
    Win32Connection(HANDLE device_, std::uint32_t input, std::uint32_t output)
        : device(device_), inputLength(input), outputLength(output) {
        // Windows wants room for a full input report, so an unknown length gets the largest size a
        // reader takes.
        readBuffer.resize(input ? input : maxReportBytes);
        // Manual-reset events, so a finished read stays signalled until the next one is started.
        readDone.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        writeDone.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    }

    ~Win32Connection() override {
        // The system writes into readBuffer until the pending read is over, so wait for it.
        if (readPending) {
            DWORD n = 0;
            CancelIoEx(device, &readDone);
            GetOverlappedResult(device, &readDone, &n, TRUE);
        }
        if (readDone.hEvent) CloseHandle(readDone.hEvent);
        if (writeDone.hEvent) CloseHandle(writeDone.hEvent);
        // The connection owns the handle; it is closed last, when no read is pending on it.
        CloseHandle(device);
    }

    int readReport(std::uint8_t* buffer, std::size_t size, int timeoutMs) override {
        if (!readDone.hEvent) return -1;
        if (!readPending) {
            ResetEvent(readDone.hEvent);
            // A read that completes at once signals the event too, so both outcomes go through the
            // same wait below.
            if (!ReadFile(device, readBuffer.data(), static_cast<DWORD>(readBuffer.size()), nullptr, &readDone) &&
                GetLastError() != ERROR_IO_PENDING)
                return -1;
            readPending = true;
        }
        // A read that outlasts the wait stays pending and is picked up by the next call.
        const DWORD waited = WaitForSingleObject(readDone.hEvent, static_cast<DWORD>(timeoutMs));
        if (waited == WAIT_TIMEOUT) return 0;
        if (waited != WAIT_OBJECT_0) return -1;
        DWORD n = 0;
        const BOOL ok = GetOverlappedResult(device, &readDone, &n, FALSE);
        // Cleared even if the read failed: it is over, and the destructor has nothing to cancel.
        readPending = false;
        if (!ok) return -1;  // ERROR_DEVICE_NOT_CONNECTED once unplugged
        const std::size_t count = std::min<std::size_t>(n, size);
        std::copy(readBuffer.begin(), readBuffer.begin() + static_cast<std::ptrdiff_t>(count), buffer);
        return static_cast<int>(count);
    }

    bool writeReport(const std::uint8_t* data, std::size_t length) override {
        // writeDone and its event serve one write at a time.
        std::lock_guard<std::mutex> hold(writeLock);
        if (!writeDone.hEvent) return false;
        // Windows takes exactly the report's length, report ID included.
        std::vector<std::uint8_t> frame(outputLength ? outputLength : length, 0);
        // Short data is padded with zeros and long data cut: 51 bytes for a 65-byte report leave
        // 14 zeros at the end.
        std::copy(data, data + std::min(length, frame.size()), frame.begin());
        ResetEvent(writeDone.hEvent);
        if (!WriteFile(device, frame.data(), static_cast<DWORD>(frame.size()), nullptr, &writeDone) &&
            GetLastError() != ERROR_IO_PENDING)
            return false;
        DWORD n = 0;
        if (WaitForSingleObject(writeDone.hEvent, writeWaitMs) != WAIT_OBJECT_0) {
            CancelIoEx(device, &writeDone);
            // Waits until the cancelled write is really over, since the system may use frame and
            // writeDone until then and frame is freed on return.
            GetOverlappedResult(device, &writeDone, &n, TRUE);
            return false;
        }
        return GetOverlappedResult(device, &writeDone, &n, FALSE) && n == frame.size();
    }

    std::uint32_t inputReportLength() const override { return inputLength; }
    std::uint32_t outputReportLength() const override { return outputLength; }

private:
    HANDLE device;
    std::uint32_t inputLength;
    std::uint32_t outputLength;
    // A member rather than a local, because the system keeps using it between calls while a read
    // is pending.
    OVERLAPPED readDone{};
    std::vector<std::uint8_t> readBuffer;
    bool readPending = false;
    std::mutex writeLock;
    OVERLAPPED writeDone{};
};

}  // namespace

// Takes over the handle, which the connection closes when destroyed. The lengths include the
// report ID; 0 means unknown.
std::unique_ptr<DeviceConnection> makeWin32Connection(HANDLE device, std::uint32_t inputLength,
                                                      std::uint32_t outputLength) {
    return std::make_unique<Win32Connection>(device, inputLength, outputLength);
}

}  // namespace tolvane::hid
