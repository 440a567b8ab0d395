/*
 * Serves a SimModule over a Unix-domain stream socket from a single loop that watches a stop pipe
 * and the listener, ticks the flight model when due and answers one connection at a time. A
 * connection carries a message name, an atom name and a 32-bit lParam; the message selects a
 * shared-memory request block or a control command, and a 32-bit reply goes back. open() must
 * succeed before run(); start() does both, with the loop on its own thread. Nothing drains the
 * pipe, so one stop() ends the loop, cuts short a delay and also ends a later run() at once.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <thread>
#include <vector>

#include "module_host.h"
#include "platform/sim_transport.h"

namespace tolvane::simmodule {

namespace {

using Clock = std::chrono::steady_clock;
constexpr int TickMs = 100;
constexpr int FrameWaitMs = 2000;
constexpr std::uint32_t MaxName = 255;
// Far above the client's 32 KiB; a bigger object is not a request block.
constexpr off_t MaxBlock = 1 << 20;

// Clamped at 0 because poll() takes a negative timeout as "wait forever". Past the deadline, a
// zero timeout still picks up data that has already arrived.
int msUntil(Clock::time_point t) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(t - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Collects the stream's pieces until count bytes are in. The deadline is a fixed point in time, so
// bytes trickling in do not extend it. A timeout, an error or an early close by the peer (recv
// returning 0) gives false, and out may then be partly filled.
bool readExactly(int fd, void* out, std::size_t count, Clock::time_point deadline) {
    auto* p = static_cast<unsigned char*>(out);
    std::size_t got = 0;
    while (got < count) {
        pollfd pf{fd, POLLIN, 0};
        const int n = poll(&pf, 1, msUntil(deadline));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        const ssize_t r = recv(fd, p + got, count - got, 0);
        if (r < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (r <= 0) return false;
        got += static_cast<std::size_t>(r);
    }
    return true;
}

bool readU32(int fd, std::uint32_t& v, Clock::time_point deadline) {
    unsigned char b[4];
    if (!readExactly(fd, b, 4, deadline)) return false;
    v = static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
        static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
    return true;
}

// A name is a little-endian length followed by that many bytes without a terminator: 03 00 00 00
// 67 65 74 is "get". The length is checked before the string is sized, and a length of 0 is a
// valid empty name.
bool readName(int fd, std::string& name, Clock::time_point deadline) {
    std::uint32_t length = 0;
    if (!readU32(fd, length, deadline) || length > MaxName) return false;
    name.assign(length, '\0');
    return length == 0 || readExactly(fd, name.data(), length, deadline);
}

// The client's block by name, read into memory and written back, so a client that shrinks or
// drops its object meanwhile cannot fault the module.
std::uint32_t answerBlockByName(SimModule& module, const std::string& name, std::uint32_t start) {
    if (name.empty() || name.find('/') != std::string::npos) return 0;
    const std::string shmName = "/" + name;
    const int fd = shm_open(shmName.c_str(), O_RDWR | O_CLOEXEC, 0);
    if (fd < 0) return 0;
    struct stat info {};
    std::uint32_t reply = 0;
    if (fstat(fd, &info) == 0 && info.st_size > 0 && info.st_size <= MaxBlock) {
        std::vector<std::uint8_t> block(static_cast<std::size_t>(info.st_size));
        if (pread(fd, block.data(), block.size(), 0) == static_cast<ssize_t>(block.size())) {
            // The module works on the copy only. If the result cannot be written back in full the
            // reply becomes 0, so the client does not take unfilled data areas for answers.
            reply = module.answerBlock(block.data(), block.size(), start);
            if (pwrite(fd, block.data(), block.size(), 0) != static_cast<ssize_t>(block.size())) reply = 0;
        }
    }
    close(fd);
    return reply;
}

}  // namespace

struct ModuleHost::Impl {
    explicit Impl(SimModule& m) : module(m) {}
    SimModule& module;
    int listener = -1;
    int stopPipe[2] = {-1, -1};
    std::string path;
    std::thread thread;

    // Waits ms unless a stop comes first; false on stop.
    bool pause(int ms) {
        pollfd pf{stopPipe[0], POLLIN, 0};
        const Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            const int n = poll(&pf, 1, msUntil(end));
            if (n < 0 && errno == EINTR) continue;
            return n == 0;
        }
    }

    void serveConnection(int fd) {
        // One deadline covers all three fields, which bounds how long a stalled client can hold up
        // ticks and other clients in this single loop.
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(FrameWaitMs);
        std::string message, atomName;
        std::uint32_t lParam = 0;
        // A presence probe connects and leaves without a frame.
        if (!readName(fd, message, deadline) || !readName(fd, atomName, deadline) || !readU32(fd, lParam, deadline))
            return;
        // The delay comes after the whole frame is in and before anything is handled. A stop
        // during it drops the request without a reply.
        if (module.delayMs() && !pause(static_cast<int>(module.delayMs()))) return;
        // A client that gave up waiting gets nothing handled behind its back.
        pollfd pf{fd, POLLRDHUP, 0};
        // The zero timeout only looks at the present state. A half-closed connection counts as
        // gone too, so a client must keep its sending side open until it has the reply.
        if (poll(&pf, 1, 0) > 0 && (pf.revents & (POLLRDHUP | POLLHUP | POLLERR))) return;

        std::uint32_t reply = 0;
        if (message == IpcMessageName)
            reply = answerBlockByName(module, atomName, lParam);
        else if (message == ControlMessageName)
            reply = module.answerControl(atomName);
        const unsigned char b[4] = {static_cast<unsigned char>(reply), static_cast<unsigned char>(reply >> 8),
                                    static_cast<unsigned char>(reply >> 16), static_cast<unsigned char>(reply >> 24)};
        // If the client has left by now, MSG_NOSIGNAL turns the SIGPIPE that would end the process
        // into a plain send error.
        send(fd, b, sizeof b, MSG_NOSIGNAL);
    }

    void close() {
        // The path is removed only by a host that is listening. A host whose open() found another
        // module has the same path but no listener, so it leaves that module's socket alone; a
        // second call does nothing.
        if (listener >= 0) {
            ::close(listener);
            listener = -1;
            unlink(path.c_str());
        }
    }
};

ModuleHost::ModuleHost(SimModule& module) : impl(std::make_unique<Impl>(module)) {
    if (pipe2(impl->stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) impl->stopPipe[0] = impl->stopPipe[1] = -1;
}

ModuleHost::~ModuleHost() {
    // The order matters: the loop has to be told to stop before join() can return, and the pipe
    // may be closed only once no thread polls it.
    stop();
    join();
    impl->close();
    for (int fd : impl->stopPipe)
        if (fd >= 0) ::close(fd);
}

bool ModuleHost::open(std::string& error) {
    if (impl->stopPipe[0] < 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    impl->path = platform::simWindowSocketPath(impl->module.options().windowClass);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // An equal length is refused as well, because the zeroed address must keep one byte after the
    // path as its terminator.
    if (impl->path.size() >= sizeof address.sun_path) {
        error = "socket path too long: " + impl->path;
        return false;
    }
    std::memcpy(address.sun_path, impl->path.c_str(), impl->path.size());
    // This has to come before the unlink below, which would otherwise take the path away from a
    // running module.
    if (platform::findSimWindow(impl->module.options().windowClass.c_str())) {
        error = "another module already serves " + impl->module.options().windowClass;
        return false;
    }
    unlink(impl->path.c_str());  // left over from a module that died
    impl->listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (impl->listener < 0 || bind(impl->listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(impl->listener, 64) != 0) {
        error = impl->path + ": " + std::strerror(errno);
        if (impl->listener >= 0) ::close(impl->listener);
        impl->listener = -1;
        return false;
    }
    return true;
}

void ModuleHost::run() {
    Clock::time_point nextTick = Clock::now() + std::chrono::milliseconds(TickMs);
    for (;;) {
        pollfd fds[2] = {{impl->stopPipe[0], POLLIN, 0}, {impl->listener, POLLIN, 0}};
        const int n = poll(fds, 2, msUntil(nextTick));
        if (n < 0 && errno != EINTR) break;
        if (n > 0 && (fds[0].revents & POLLIN)) break;
        if (Clock::now() >= nextTick) {
            impl->module.tick(TickMs / 1000.0);
            nextTick += std::chrono::milliseconds(TickMs);
            // A late tick keeps the 100 ms grid if it can; otherwise missed ticks are dropped, not
            // run in a burst. Due at 1000 ms and run at 1030, the next is at 1100; run at 1250, it
            // is at 1350.
            if (nextTick < Clock::now()) nextTick = Clock::now() + std::chrono::milliseconds(TickMs);
        }
        if (n > 0 && (fds[1].revents & POLLIN)) {
            const int fd = accept4(impl->listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                impl->serveConnection(fd);
                ::close(fd);
            }
        }
    }
    impl->close();
}

void ModuleHost::stop() {
    if (impl->stopPipe[1] >= 0) {
        // write() may be called from a signal handler, where a lock may not be taken. The pipe is
        // non-blocking, so repeated stops cannot hang the caller.
        const char byte = 1;
        [[maybe_unused]] ssize_t ignored = write(impl->stopPipe[1], &byte, 1);
    }
}

bool ModuleHost::start(std::string& error) {
    if (!open(error)) return false;
    // open() has already run on the caller's thread, so its error is returned directly and clients
    // can connect as soon as start() returns.
    impl->thread = std::thread([this] { run(); });
    return true;
}

void ModuleHost::join() {
    if (impl->thread.joinable()) impl->thread.join();
}

namespace {
ModuleHost* signalled = nullptr;
void onTerminationSignal(int) {
    if (signalled) signalled->stop();
}
}  // namespace

void stopOnTerminationRequest(ModuleHost& host) {
    // Set before the handlers are installed, so the first signal finds the host. There is one
    // slot: a later call replaces the host, which must outlive any signal that can arrive.
    signalled = &host;
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

}  // namespace tolvane::simmodule
