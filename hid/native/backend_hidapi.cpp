// Linux: hidapi over hidraw. Each opened device gets two hidapi handles, one read only by its
// reader thread and one for writes, because a hidapi handle keeps its error text unguarded and
// must not be used by two threads at once.
#include <hidapi.h>
#include <unistd.h>

#include <cerrno>
#include <cwchar>
#include <fstream>
#include <iterator>
#include <mutex>

#include "hid_backend.h"
#include "report_descriptor.h"

namespace tolvane::hid {

namespace {

// hid_enumerate, hid_open_path and hid_error(NULL) share hidapi's global error text.
std::mutex hidapiGlobal;

std::string utf8(const wchar_t* text) {
    std::string out;
    if (!text) return out;
    for (; *text; ++text) {
        auto c = static_cast<std::uint32_t>(*text);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// hidapi 0.13 cannot give the report descriptor; sysfs can, beside the hidraw node.
ReportLengths lengthsOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string node = slash == std::string::npos ? path : path.substr(slash + 1);
    std::ifstream file("/sys/class/hidraw/" + node + "/device/report_descriptor", std::ios::binary);
    if (!file) return {};
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return parseReportLengths(bytes.data(), bytes.size());
}

class HidapiConnection final : public DeviceConnection {
public:
    HidapiConnection(hid_device* reader_, hid_device* writer_, ReportLengths lengths_)
        : reader(reader_), writer(writer_), lengths(lengths_) {}
    ~HidapiConnection() override {
        hid_close(reader);
        hid_close(writer);
    }

    int readReport(std::uint8_t* buffer, std::size_t size, int timeoutMs) override {
        if (size < 2) return -1;
        int n = readOnce(buffer, size, timeoutMs);
        // hidapi also fails when a signal cuts its wait short; a device that is really gone
        // fails again at once, so only a second failure counts.
        if (n < 0) n = readOnce(buffer, size, 0);
        return n;
    }

    bool writeReport(const std::uint8_t* data, std::size_t length) override {
        std::lock_guard<std::mutex> hold(writeLock);
        return hid_write(writer, data, length) == static_cast<int>(length);
    }

    std::uint32_t inputReportLength() const override { return lengths.input ? 1 + lengths.input : 0; }
    std::uint32_t outputReportLength() const override { return lengths.output ? 1 + lengths.output : 0; }

private:
    int readOnce(std::uint8_t* buffer, std::size_t size, int timeoutMs) {
        if (lengths.numberedReports) return hid_read_timeout(reader, buffer, size, timeoutMs);
        // hidraw gives the bytes of an unnumbered report alone; callers expect report ID 0 first.
        buffer[0] = 0;
        const int n = hid_read_timeout(reader, buffer + 1, size - 1, timeoutMs);
        return n > 0 ? n + 1 : n;
    }

    hid_device* reader;
    hid_device* writer;
    ReportLengths lengths;
    std::mutex writeLock;
};

class HidapiBackend final : public HidBackend {
public:
    HidapiBackend() {
        std::lock_guard<std::mutex> hold(hidapiGlobal);
        hid_init();
    }

    std::vector<DeviceInfo> enumerate() override {
        std::vector<DeviceInfo> found;
        std::lock_guard<std::mutex> hold(hidapiGlobal);
        hid_device_info* list = hid_enumerate(0, 0);
        for (hid_device_info* d = list; d; d = d->next) {
            if (!d->path) continue;
            DeviceInfo info;
            info.path = d->path;
            info.vendorId = d->vendor_id;
            info.productId = d->product_id;
            info.release = d->release_number;
            info.vendorName = utf8(d->manufacturer_string);
            info.productName = utf8(d->product_string);
            info.serialNumber = utf8(d->serial_number);
            found.push_back(std::move(info));
        }
        hid_free_enumeration(list);
        return found;
    }

    OpenResult open(const DeviceInfo& device) override {
        OpenResult result;
        std::lock_guard<std::mutex> hold(hidapiGlobal);
        hid_device* reader = hid_open_path(device.path.c_str());
        hid_device* writer = reader ? hid_open_path(device.path.c_str()) : nullptr;
        if (reader && writer) {
            result.connection = std::make_unique<HidapiConnection>(reader, writer, lengthsOf(device.path));
            return result;
        }
        const std::string why = utf8(hid_error(nullptr));
        if (reader) hid_close(reader);
        if (access(device.path.c_str(), R_OK | W_OK) != 0 && errno == EACCES) {
            result.error = OpenError::PermissionDenied;
            result.text =
                "permission denied; install the udev rule 70-tolvane-controller.rules "
                "(see docs/hardware.md), then unplug the controller and plug it in again";
        } else {
            result.error = OpenError::Other;
            result.text = why.empty() ? "the device could not be opened" : why;
        }
        return result;
    }
};

}  // namespace

std::unique_ptr<HidBackend> makeSystemBackend() { return std::make_unique<HidapiBackend>(); }

}  // namespace tolvane::hid
