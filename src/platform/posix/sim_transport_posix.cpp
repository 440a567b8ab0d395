/*
 * Carries simulator messages over Unix sockets and keeps the window, message and atom ids they use
 * in process-local tables. A caller gets ids from findSimWindow, registerSimMessage and
 * addGlobalAtom; sendSimMessage turns them back into names under tablesLock, releases the lock,
 * and passes one frame to exchangeFrame, which opens a new connection for it. Shared blocks follow
 * a separate path: create, map, unmap, close, with viewSizes remembering each view's length.
 * Failures leave their reason in lastError.
 */
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/paths.h"
#include "platform/sim_transport.h"

namespace platform {

namespace {

// One value per thread, so a failure on another thread cannot replace the error a caller is about
// to read.
thread_local std::uint32_t lastError = 0;
// Zero means no override. Atomic because senders read it without holding tablesLock.
std::atomic<std::uint32_t> timeoutOverride{0};

// Process-wide name tables standing in for the system's window, message and atom tables.
std::mutex tablesLock;
// Entries are only appended, so a handle keeps its meaning for the life of the process. The shift
// by one leaves 0 free for "no window".
std::vector<std::string> windowPaths;    // SimWindow = index + 1
std::vector<std::string> messageNames;   // message id = 0xC000 + index
// The count rises with each addGlobalAtom of the same name, and the entry goes when
// deleteGlobalAtom brings it to zero.
struct AtomEntry {
    std::string name;
    int references;
};
std::map<std::uint16_t, AtomEntry> atoms;
std::map<void*, std::size_t> viewSizes;

constexpr std::uint32_t FirstRegisteredId = 0xC000;
constexpr std::size_t MaxAtomName = 255;

// What a SimMapping points to. It owns the descriptor and the shared-memory name, but not the
// views mapped from it.
struct PosixBlock {
    int fd;
    std::string shmName;
    std::uint32_t size;
};

bool fillAddress(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // A path as long as sun_path is refused too, because one zero byte from the memset must remain
    // as terminator.
    if (path.empty() || path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    return true;
}

using Clock = std::chrono::steady_clock;

int remainingMs(Clock::time_point deadline) {
    // The cast drops fractions, so with 0.9 ms left this gives 0 and poll only checks without
    // waiting.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for events on fd until the deadline; 0 on time-out, -1 on error, else the revents.
int waitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        const int n = poll(&p, 1, remainingMs(deadline));
        // A signal does not extend the wait: the next round computes the remaining time afresh
        // from the same deadline.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) return 0;
        return p.revents;
    }
}

void appendU32(std::vector<unsigned char>& out, std::uint32_t v) {
    // Lowest byte first whatever the host's byte order: 0xC001 becomes 01 C0 00 00.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

void appendText(std::vector<unsigned char>& out, const std::string& text) {
    // The length replaces a terminator, so an empty text is just four zero bytes.
    appendU32(out, static_cast<std::uint32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

// Sends the frame and takes the 4-byte reply. Sets lastError: 0 on time-out, errno otherwise.
bool exchangeFrame(const std::string& path, const std::vector<unsigned char>& frame,
                   std::uint32_t timeoutMs, std::uint32_t& reply) {
    // One deadline covers connecting, sending and waiting for the reply, so the steps share
    // timeoutMs and do not each get their own.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    sockaddr_un address;
    if (!fillAddress(path, address)) {
        lastError = ENAMETOOLONG;
        return false;
    }
    // Non-blocking, so that waiting happens in waitFor, where the deadline applies, and not inside
    // connect, send or recv.
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        lastError = static_cast<std::uint32_t>(errno);
        return false;
    }
    // The error comes in as an argument, so errno is read before close can change it.
    auto failWith = [fd](std::uint32_t error) {
        lastError = error;
        close(fd);
        return false;
    };
    // A full backlog answers EAGAIN at once; keep trying until the time-out, like a busy window.
    while (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno == EINTR) continue;
        if (errno == EINPROGRESS) {
            const int ev = waitFor(fd, POLLOUT, deadline);
            if (ev == 0) return failWith(0);
            // Becoming writable only says that the connection attempt has ended; SO_ERROR tells
            // whether it succeeded.
            int soError = 0;
            socklen_t len = sizeof soError;
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len);
            if (soError != 0) return failWith(static_cast<std::uint32_t>(soError));
            break;
        }
        if (errno != EAGAIN) return failWith(static_cast<std::uint32_t>(errno));
        if (remainingMs(deadline) == 0) return failWith(0);
        // A full backlog gives no event to poll for, so a short pause keeps this loop from
        // spinning.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::size_t sent = 0;
    while (sent < frame.size()) {
        // A send may take only part of the frame, hence the offset. Without MSG_NOSIGNAL a
        // receiver that has gone would raise SIGPIPE, which by default ends the process, where
        // EPIPE is just an error.
        const ssize_t n = send(fd, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return failWith(static_cast<std::uint32_t>(errno));
        const int ev = waitFor(fd, POLLOUT, deadline);
        if (ev == 0) return failWith(0);
        if (ev < 0) return failWith(static_cast<std::uint32_t>(errno));
    }
    unsigned char answer[4];
    std::size_t got = 0;
    // A stream may deliver the four bytes in pieces, so they are gathered until complete.
    while (got < sizeof answer) {
        const ssize_t n = recv(fd, answer + got, sizeof answer - got, 0);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
            continue;
        }
        if (n == 0) return failWith(ECONNRESET);  // the window went away without answering
        if (errno == EINTR) continue;
        if (errno != EAGAIN) return failWith(static_cast<std::uint32_t>(errno));
        const int ev = waitFor(fd, POLLIN, deadline);
        if (ev == 0) return failWith(0);
        if (ev < 0) return failWith(static_cast<std::uint32_t>(errno));
    }
    close(fd);
    // Bytes 2A 01 00 00 give 0x12A, or 298. Each byte is widened to unsigned first, since shifting
    // a promoted int by 24 could reach its sign bit.
    reply = static_cast<std::uint32_t>(answer[0]) | static_cast<std::uint32_t>(answer[1]) << 8 |
            static_cast<std::uint32_t>(answer[2]) << 16 | static_cast<std::uint32_t>(answer[3]) << 24;
    return true;
}

}  // namespace

std::string simWindowSocketPath(const std::string& className) {
    return runtimeDirectory() + "/tolvane-sim-" + className + ".sock";
}

SimWindow findSimWindow(const char* className) {
    const std::string path = simWindowSocketPath(className ? className : "");
    sockaddr_un address;
    if (!fillAddress(path, address)) return 0;
    // A socket file alone may be left over from a crash; only a listener counts as a window.
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return 0;
    const int rc = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    // EAGAIN means a full backlog, which still proves that someone listens. errno must be read
    // before the close below.
    const bool listening = rc == 0 || errno == EAGAIN || errno == EINPROGRESS;
    close(fd);
    if (!listening) return 0;
    std::lock_guard<std::mutex> hold(tablesLock);
    // Finding the same window again returns the same handle and does not grow the table.
    for (std::size_t i = 0; i < windowPaths.size(); ++i)
        if (windowPaths[i] == path) return i + 1;
    windowPaths.push_back(path);
    return windowPaths.size();
}

std::uint32_t registerSimMessage(const char* name) {
    if (!name || !*name) return 0;
    std::lock_guard<std::mutex> hold(tablesLock);
    for (std::size_t i = 0; i < messageNames.size(); ++i)
        if (messageNames[i] == name) return FirstRegisteredId + static_cast<std::uint32_t>(i);
    // 0x4000 names fill the ids 0xC000 to 0xFFFF; one more would no longer fit in 16 bits.
    if (messageNames.size() >= 0x4000) return 0;
    messageNames.emplace_back(name);
    return FirstRegisteredId + static_cast<std::uint32_t>(messageNames.size() - 1);
}

std::uint32_t currentProcessId() { return static_cast<std::uint32_t>(getpid()); }

std::uint16_t addGlobalAtom(const char* name) {
    if (!name || !*name || std::strlen(name) > MaxAtomName) {
        lastError = EINVAL;
        return 0;
    }
    std::lock_guard<std::mutex> hold(tablesLock);
    for (auto& [atom, entry] : atoms)
        if (entry.name == name) {
            ++entry.references;
            return atom;
        }
    // The counter is wider than an atom because a 16-bit one would wrap from 0xFFFF to 0 and never
    // end the loop. The lowest free id is taken, so a deleted atom's id can come back under
    // another name.
    for (std::uint32_t candidate = FirstRegisteredId; candidate <= 0xFFFF; ++candidate) {
        const auto atom = static_cast<std::uint16_t>(candidate);
        if (atoms.count(atom)) continue;
        atoms[atom] = AtomEntry{name, 1};
        return atom;
    }
    lastError = ENOSPC;
    return 0;
}

void deleteGlobalAtom(std::uint16_t atom) {
    std::lock_guard<std::mutex> hold(tablesLock);
    auto it = atoms.find(atom);
    if (it == atoms.end()) return;
    if (--it->second.references <= 0) atoms.erase(it);
}

SimMapping createSharedBlock(const char* name, std::uint32_t size) {
    // The shared-memory name gets its one leading slash below; further slashes are not portable in
    // such names.
    if (!name || !*name || std::strchr(name, '/')) {
        lastError = EINVAL;
        return nullptr;
    }
    const std::string shmName = std::string("/") + name;
    // Exclusive, so a block of the same name is never shared by accident.
    const int fd = shm_open(shmName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        // EEXIST becomes the Win32 code, so callers can test one constant on both platforms.
        lastError = errno == EEXIST ? SimErrorAlreadyExists : static_cast<std::uint32_t>(errno);
        return nullptr;
    }
    // A new object has length zero and must get its size before a view is used. On failure the
    // name is removed as well, or the next exclusive create would find it taken.
    if (ftruncate(fd, size) != 0) {
        lastError = static_cast<std::uint32_t>(errno);
        close(fd);
        shm_unlink(shmName.c_str());
        return nullptr;
    }
    // Cleared on success, so an earlier SimErrorAlreadyExists is not mistaken for the result of
    // this call.
    lastError = 0;
    // The caller now owns the block and gives it back through closeSharedBlock.
    return new PosixBlock{fd, shmName, size};
}

void* mapSharedBlock(SimMapping mapping) {
    if (!mapping) {
        lastError = EINVAL;
        return nullptr;
    }
    auto* block = static_cast<PosixBlock*>(mapping);
    void* view = mmap(nullptr, block->size, PROT_READ | PROT_WRITE, MAP_SHARED, block->fd, 0);
    if (view == MAP_FAILED) {
        lastError = static_cast<std::uint32_t>(errno);
        return nullptr;
    }
    std::lock_guard<std::mutex> hold(tablesLock);
    // munmap needs a length, but unmapSharedBlock receives only the address, so the size is kept
    // here.
    viewSizes[view] = block->size;
    return view;
}

void unmapSharedBlock(void* view) {
    std::size_t size = 0;
    {
        std::lock_guard<std::mutex> hold(tablesLock);
        auto it = viewSizes.find(view);
        if (it == viewSizes.end()) return;
        size = it->second;
        // The entry goes before the memory does. In the other order, another thread could map a
        // block at the freed address and have its new entry erased here.
        viewSizes.erase(it);
    }
    munmap(view, size);
}

// Views already mapped stay usable after this and still need unmapSharedBlock.
void closeSharedBlock(SimMapping mapping) {
    if (!mapping) return;
    auto* block = static_cast<PosixBlock*>(mapping);
    close(block->fd);
    // The name goes with the creator's handle, as a paging-file mapping vanishes with its last one.
    shm_unlink(block->shmName.c_str());
    delete block;
}

bool sendSimMessage(SimWindow window, std::uint32_t message, std::uintptr_t wParam,
                    std::intptr_t lParam, std::uint32_t timeoutMs, std::uint32_t& reply) {
    std::string path, messageName, atomName;
    {
        std::lock_guard<std::mutex> hold(tablesLock);
        // The lower bound is tested first because the unsigned subtraction would wrap below
        // 0xC000. With two names registered, 0xC001 passes and 0xC002 is refused.
        if (window == 0 || window > windowPaths.size() || message < FirstRegisteredId ||
            message - FirstRegisteredId >= messageNames.size()) {
            lastError = EINVAL;
            return false;
        }
        path = windowPaths[window - 1];
        messageName = messageNames[message - FirstRegisteredId];
        // A larger value cannot be an atom, and the cast would turn 0x1C000 into 0xC000. An
        // unknown atom is no error: its name is sent empty.
        if (wParam <= 0xFFFF) {
            auto it = atoms.find(static_cast<std::uint16_t>(wParam));
            if (it != atoms.end()) atomName = it->second.name;
        }
    }
    std::vector<unsigned char> frame;
    appendText(frame, messageName);
    appendText(frame, atomName);
    // Only the low 32 bits travel; -1 is sent as FF FF FF FF.
    appendU32(frame, static_cast<std::uint32_t>(lParam));
    const std::uint32_t shortened = timeoutOverride.load();
    // The names were copied so that this wait runs without tablesLock; a slow receiver then does
    // not hold up table calls on other threads.
    return exchangeFrame(path, frame, shortened ? shortened : timeoutMs, reply);
}

std::uint32_t simLastError() { return lastError; }

void setSimSendTimeoutOverride(std::uint32_t ms) { timeoutOverride = ms; }

}  // namespace platform
