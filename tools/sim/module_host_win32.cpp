/*
 * Serves a SimModule from a hidden top-level window whose procedure answers two registered
 * messages and a 100 ms flight timer. The message's return value is the reply, and its wParam is a
 * global atom naming either a shared-memory block or a control command. Window, timer and message
 * loop belong to the thread that calls open(), so run() must follow on that same thread; start()
 * arranges this by doing both on a worker. stop() sets a flag and posts WM_CLOSE, which makes the
 * owning thread destroy the window and leave its loop.
 */
#include <windows.h>

#include <atomic>
#include <cstring>
#include <future>
#include <thread>
#include <vector>

#include "module_host.h"

namespace tolvane::simmodule {

namespace {

constexpr UINT_PTR FlightTimer = 1;
constexpr UINT TickMs = 100;

// The error code is read first, since later calls may overwrite it. FormatMessage ends its text
// with a line break, which is trimmed; code 5 from RegisterClassA starts "RegisterClassA:
// (0x00000005) ".
std::string errorText(const char* operation) {
    const DWORD code = GetLastError();
    char text[256] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                   sizeof text, nullptr);
    for (char* p = text + std::strlen(text); p > text && (p[-1] == '\r' || p[-1] == '\n'); --p) p[-1] = '\0';
    char line[400];
    wsprintfA(line, "%s: (0x%08lX) %s", operation, code, text);
    return line;
}

// An atom that cannot be resolved gives length 0 and so an empty name, which both the block and
// the control path answer with 0.
std::string atomName(WPARAM wParam) {
    char name[256] = "";
    const UINT length = GlobalGetAtomNameA(static_cast<ATOM>(wParam), name, sizeof name);
    return std::string(name, length);
}

// The client's block by name, copied out and back, so a bad block cannot fault the module.
std::uint32_t answerBlockByName(SimModule& module, const std::string& name, std::uint32_t start) {
    if (name.empty()) return 0;
    HANDLE mapping = OpenFileMappingA(FILE_MAP_WRITE, FALSE, name.c_str());
    if (!mapping) return 0;
    std::uint32_t reply = 0;
    if (void* view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0)) {
        MEMORY_BASIC_INFORMATION region{};
        // The mapping's size is not passed along, so it is taken from the mapped region. That is
        // rounded up to whole pages: a 100-byte object shows up as 4096 bytes with 4 KiB pages.
        // The terminator record, not the size, marks the end of the requests.
        if (VirtualQuery(view, &region, sizeof region) == sizeof region && region.RegionSize > 0) {
            std::vector<std::uint8_t> block(region.RegionSize);
            std::memcpy(block.data(), view, block.size());
            reply = module.answerBlock(block.data(), block.size(), start);
            std::memcpy(view, block.data(), block.size());
        }
        UnmapViewOfFile(view);
    }
    CloseHandle(mapping);
    return reply;
}

}  // namespace

struct ModuleHost::Impl {
    explicit Impl(SimModule& m) : module(m) {}
    SimModule& module;
    HWND window = nullptr;
    UINT ipcMessage = 0;
    UINT controlMessage = 0;
    std::thread thread;
    std::atomic<bool> stopRequested{false};

    static LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        // Null for the messages sent while the window is being created, because open() stores the
        // pointer only afterwards; those take the default handling below.
        auto* self = reinterpret_cast<Impl*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
        if (self && msg != 0) {
            if (msg == self->ipcMessage || msg == self->controlMessage) {
                // Sleeping here holds up the thread's message loop as well, so flight ticks wait
                // along with the client.
                if (self->module.delayMs()) Sleep(self->module.delayMs());
                if (msg == self->ipcMessage)
                    return answerBlockByName(self->module, atomName(wParam), static_cast<std::uint32_t>(lParam));
                return self->module.answerControl(atomName(wParam));
            }
            if (msg == WM_TIMER && wParam == FlightTimer) {
                self->module.tick(TickMs / 1000.0);
                return 0;
            }
        }
        switch (msg) {
            case WM_CLOSE: DestroyWindow(hwnd); return 0;
            case WM_DESTROY:
                // Clearing the handle keeps run() and the destructor from destroying the window a
                // second time.
                if (self) self->window = nullptr;
                PostQuitMessage(0);
                return 0;
            default: return DefWindowProcA(hwnd, msg, wParam, lParam);
        }
    }
};

ModuleHost::ModuleHost(SimModule& module) : impl(std::make_unique<Impl>(module)) {}

ModuleHost::~ModuleHost() {
    stop();
    join();
    // Still set only if open() was not followed by a run() that ended; nobody was there to handle
    // the WM_CLOSE posted by stop().
    if (impl->window) DestroyWindow(impl->window);
}

bool ModuleHost::open(std::string& error) {
    const std::string& className = impl->module.options().windowClass;
    if (FindWindowExA(nullptr, nullptr, className.c_str(), nullptr)) {
        error = "another module already serves " + className;
        return false;
    }
    // Registering the same string yields the same message number in every process of the session,
    // which is how client and module agree on it.
    impl->ipcMessage = RegisterWindowMessageA(IpcMessageName);
    impl->controlMessage = RegisterWindowMessageA(ControlMessageName);
    if (!impl->ipcMessage || !impl->controlMessage) {
        error = errorText("RegisterWindowMessageA");
        return false;
    }
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = Impl::windowProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = className.c_str();
    // A class left registered by an earlier open() in this process is reused, as it has the same
    // window procedure.
    if (!RegisterClassA(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        error = errorText("RegisterClassA");
        return false;
    }
    // Top level and never shown: the client finds it by class alone.
    impl->window = CreateWindowExA(0, className.c_str(), "tolvane-sim", WS_OVERLAPPED, 0, 0, 0, 0, nullptr,
                                   nullptr, windowClass.hInstance, nullptr);
    if (!impl->window) {
        error = errorText("CreateWindowExA");
        return false;
    }
    SetWindowLongPtrA(impl->window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(impl.get()));
    SetTimer(impl->window, FlightTimer, TickMs, nullptr);
    return true;
}

void ModuleHost::run() {
    MSG msg;
    // The flag catches a stop() made before the loop begins. GetMessageA returns 0 for the quit
    // message and -1 on an error, and both end the loop.
    while (!impl->stopRequested && GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    if (impl->window) {
        DestroyWindow(impl->window);
        impl->window = nullptr;
    }
}

void ModuleHost::stop() {
    impl->stopRequested = true;
    // Posted rather than destroyed here, because a window can be destroyed only by the thread that
    // created it.
    if (impl->window) PostMessageA(impl->window, WM_CLOSE, 0, 0);
}

bool ModuleHost::start(std::string& error) {
    // The window belongs to the thread that pumps its messages.
    std::promise<std::string> opened;
    // Carries the outcome of open() back from the worker: an empty string means success, so a
    // failure without text is given one. The caller waits here, which also keeps the promise alive
    // while the worker refers to it.
    std::future<std::string> result = opened.get_future();
    impl->thread = std::thread([this, &opened] {
        std::string e;
        const bool ok = open(e);
        opened.set_value(ok ? std::string() : (e.empty() ? std::string("open failed") : e));
        if (ok) run();
    });
    error = result.get();
    if (!error.empty()) {
        // The worker ends by itself after a failed open(); joining it leaves the host without a
        // thread.
        impl->thread.join();
        return false;
    }
    return true;
}

void ModuleHost::join() {
    if (impl->thread.joinable()) impl->thread.join();
}

namespace {
// Atomic because the system calls the console handler on a separate thread.
std::atomic<ModuleHost*> signalled{nullptr};
BOOL WINAPI onConsoleControl(DWORD) {
    if (ModuleHost* host = signalled.load()) host->stop();
    // TRUE marks the event as handled, so for Ctrl+C the default handler does not end the process
    // before run() has wound down.
    return TRUE;
}
}  // namespace

void stopOnTerminationRequest(ModuleHost& host) {
    signalled = &host;
    SetConsoleCtrlHandler(onConsoleControl, TRUE);
}

}  // namespace tolvane::simmodule
