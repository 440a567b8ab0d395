// Windows: SetupAPI lists the HID interfaces, hid.dll (loaded at run time, with our own few
// declarations) names them and their report lengths, overlapped file I/O moves the reports.
#include <windows.h>
#include <setupapi.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>

#include "device_list.h"
#include "hid_backend.h"
#include "win32_connection.h"

namespace tolvane::hid {

namespace {

// Has to match the layout of HIDD_ATTRIBUTES, because hid.dll writes into it. Size must be filled
// in before the call.
struct HiddAttributes {
    ULONG Size;
    USHORT VendorID;
    USHORT ProductID;
    USHORT VersionNumber;
};

// Has to match HIDP_CAPS in full, although only the input and output lengths are used:
// HidP_GetCaps writes the whole 64 bytes (32 USHORTs), so a shortened struct would be overrun.
struct HidpCaps {
    USHORT Usage;
    USHORT UsagePage;
    USHORT InputReportByteLength;
    USHORT OutputReportByteLength;
    USHORT FeatureReportByteLength;
    USHORT Reserved[17];
    USHORT Counts[10];  // link collection nodes, button, value and data-index counts
};

// Success is not zero here, so results of HidP functions must be compared with this value and not
// tested as true or false.
constexpr LONG hidpStatusSuccess = 0x00110000;

using HidDGetHidGuid = void(__stdcall*)(GUID*);
using HidDGetAttributes = BOOLEAN(__stdcall*)(HANDLE, HiddAttributes*);
using HidDGetPreparsedData = BOOLEAN(__stdcall*)(HANDLE, void**);
using HidDFreePreparsedData = BOOLEAN(__stdcall*)(void*);
using HidPGetCaps = LONG(__stdcall*)(void*, HidpCaps*);
using HidDGetString = BOOLEAN(__stdcall*)(HANDLE, void*, ULONG);

// "operation: (0x...) text", the system's text for the error that GetLastError returned.
std::string win32Error(const char* operation, DWORD code) {
    char* text = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address through the
    // pointer argument, hence the cast of &text and the LocalFree below. IGNORE_INSERTS is needed
    // because system messages may hold placeholders such as %1 and no arguments are supplied.
    FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPSTR>(&text), 0,
                   nullptr);
    // If the system has no text for the code, text stays null and the message still carries the
    // number.
    std::string message = text ? text : "";
    if (text) LocalFree(text);
    // System messages normally end in a line break, which would split the line that tellOnce
    // prints.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    char head[64];
    std::snprintf(head, sizeof head, ": (0x%08lX) ", static_cast<unsigned long>(code));
    return operation + std::string(head) + message;
}

// Gives null when the module does not export the name; HidDll::load checks for that.
template <typename Fn>
Fn entry(HMODULE module, const char* name) {
    // Through void(*)(), so that the cast from FARPROC is not taken for a mistake.
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// The pointers may be called once load has returned true, except the three string getters, which
// can still be null then. The module is not unloaded again, so the pointers stay valid.
struct HidDll {
    HidDGetHidGuid GetHidGuid = nullptr;
    HidDGetAttributes GetAttributes = nullptr;
    HidDGetPreparsedData GetPreparsedData = nullptr;
    HidDFreePreparsedData FreePreparsedData = nullptr;
    HidPGetCaps GetCaps = nullptr;
    HidDGetString GetManufacturerString = nullptr;
    HidDGetString GetProductString = nullptr;
    HidDGetString GetSerialNumberString = nullptr;

    bool load() {
        HMODULE module = LoadLibraryA("hid.dll");
        if (!module) return false;
        GetHidGuid = entry<HidDGetHidGuid>(module, "HidD_GetHidGuid");
        GetAttributes = entry<HidDGetAttributes>(module, "HidD_GetAttributes");
        GetPreparsedData = entry<HidDGetPreparsedData>(module, "HidD_GetPreparsedData");
        FreePreparsedData = entry<HidDFreePreparsedData>(module, "HidD_FreePreparsedData");
        GetCaps = entry<HidPGetCaps>(module, "HidP_GetCaps");
        GetManufacturerString = entry<HidDGetString>(module, "HidD_GetManufacturerString");
        GetProductString = entry<HidDGetString>(module, "HidD_GetProductString");
        GetSerialNumberString = entry<HidDGetString>(module, "HidD_GetSerialNumberString");
        // The string getters are left out on purpose: without them devices merely have empty
        // names, as deviceString accepts a null getter.
        return GetHidGuid && GetAttributes && GetPreparsedData && FreePreparsedData && GetCaps;
    }
};

std::string utf8(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    // The length -1 makes the count include the closing zero, so 1 means an empty text and 0 a
    // failed conversion. A text of one é gives 3, and the string is cut to 2 bytes at the end.
    if (size <= 1) return {};
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    out.resize(static_cast<std::size_t>(size - 1));
    return out;
}

std::string deviceString(HidDGetString get, HANDLE device) {
    if (!get) return {};
    wchar_t text[256] = {};
    // The size passed is one character short of the zeroed buffer (510 of 512 bytes), so the text
    // is terminated even if the device fills all it was offered.
    if (!get(device, text, sizeof text - sizeof(wchar_t))) return {};
    return utf8(text);
}

class Win32Backend final : public HidBackend {
public:
    Win32Backend() {
        loaded = hid.load();
        // A failed load is not fatal: enumerate then lists no devices. open does not test loaded,
        // so it relies on being given a device that enumerate found.
        if (!loaded) tellOnce(win32Error("LoadLibraryA hid.dll", GetLastError()));
    }

    std::vector<DeviceInfo> enumerate() override {
        std::vector<DeviceInfo> found;
        if (!loaded) return found;
        GUID guid;
        hid.GetHidGuid(&guid);
        HDEVINFO set = SetupDiGetClassDevsA(&guid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
        if (set == INVALID_HANDLE_VALUE) {
            tellOnce(win32Error("SetupDiGetClassDevsA", GetLastError()));
            return found;
        }
        // Collects the descriptions of this pass and replaces the cache at the end, so a device
        // that has gone is forgotten and gets described afresh if it returns under the same path.
        std::map<std::string, DeviceInfo> seen;
        for (DWORD i = 0;; ++i) {
            SP_DEVICE_INTERFACE_DATA iface{};
            iface.cbSize = sizeof iface;
            // Running past the last interface also ends up here, so this is the normal way out of
            // the loop.
            if (!SetupDiEnumDeviceInterfaces(set, nullptr, &guid, i, &iface)) break;
            DWORD required = 0;
            // Asks only for the size. This call is expected to fail for want of a buffer, so its
            // result is not looked at; if it fails otherwise, required stays 0 and the next line
            // skips the interface.
            SetupDiGetDeviceInterfaceDetailA(set, &iface, nullptr, 0, &required, nullptr);
            if (required < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)) continue;
            // Rounds up to whole DWORDs: 101 bytes become 26 of them, or 104 bytes. A plain byte
            // vector would not promise the alignment the struct needs.
            std::vector<DWORD> storage(required / sizeof(DWORD) + 1);  // DWORD-aligned
            auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(storage.data());
            // This is the size of the fixed struct, not of the buffer; the call rejects other
            // values. The buffer's size goes in separately as required.
            detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
            if (!SetupDiGetDeviceInterfaceDetailA(set, &iface, detail, required, nullptr, nullptr)) continue;
            const std::string path = detail->DevicePath;
            // Names and IDs do not change while a device stays; asking again would cost a
            // round of USB string requests per device every pass.
            auto known = described.find(path);
            DeviceInfo info;
            if (known != described.end())
                info = known->second;
            else if (!describe(path, info))
                continue;
            // The copy must come before the move below, which leaves info without its contents.
            seen[path] = info;
            found.push_back(std::move(info));
        }
        SetupDiDestroyDeviceInfoList(set);
        described = std::move(seen);
        return found;
    }

    OpenResult open(const DeviceInfo& device) override {
        OpenResult result;
        // Overlapped mode has to be chosen when the handle is opened; the connection built on it
        // depends on that.
        HANDLE handle = CreateFileA(device.path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED,
                                    nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            // Saved at once, because the calls that build the text may change the thread's last
            // error.
            const DWORD code = GetLastError();
            result.error = code == ERROR_ACCESS_DENIED ? OpenError::PermissionDenied : OpenError::Other;
            result.text = win32Error("CreateFileA", code);
            if (code == ERROR_ACCESS_DENIED) result.text += " Is another program holding the device open?";
            return result;
        }
        HidpCaps caps{};
        void* preparsed = nullptr;
        if (hid.GetPreparsedData(handle, &preparsed)) {
            // Clears whatever a failed call may have filled in. If either call fails, the
            // connection is made with both lengths 0 rather than refused.
            if (hid.GetCaps(preparsed, &caps) != hidpStatusSuccess) caps = HidpCaps{};
            hid.FreePreparsedData(preparsed);
        }
        // open does not close the handle after this, so that is left to the connection.
        result.connection = makeWin32Connection(handle, caps.InputReportByteLength, caps.OutputReportByteLength);
        return result;
    }

private:
    // Without HID access nothing works, but saying so every pass would bury everything else.
    void tellOnce(const std::string& text) {
        // The one flag serves both callers: after the first message, a different error later on is
        // not printed either.
        if (told) return;
        told = true;
        std::fprintf(stderr, "mcHID: %s\n", text.c_str());
        std::fflush(stderr);
    }

    // Fills info only when the attributes could be read, and closes its handle on both outcomes.
    // False makes enumerate leave the device out of this pass.
    bool describe(const std::string& path, DeviceInfo& info) {
        // No access rights asked: enough for the attributes, even of devices the system holds.
        HANDLE handle = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                    nullptr);
        if (handle == INVALID_HANDLE_VALUE) return false;
        HiddAttributes attributes{};
        attributes.Size = sizeof attributes;
        const bool ok = hid.GetAttributes(handle, &attributes);
        if (ok) {
            info.path = path;
            info.vendorId = attributes.VendorID;
            info.productId = attributes.ProductID;
            info.release = attributes.VersionNumber;
            info.vendorName = deviceString(hid.GetManufacturerString, handle);
            info.productName = deviceString(hid.GetProductString, handle);
            info.serialNumber = deviceString(hid.GetSerialNumberString, handle);
        }
        CloseHandle(handle);
        return ok;
    }

    HidDll hid;
    bool loaded = false;
    bool told = false;
    std::map<std::string, DeviceInfo> described;  // only touched by enumerate, one pass at a time
};

}  // namespace

// Loads hid.dll as part of construction, and hands back a backend even if that fails.
std::unique_ptr<HidBackend> makeSystemBackend() { return std::make_unique<Win32Backend>(); }

}  // namespace tolvane::hid
