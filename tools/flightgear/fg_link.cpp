#include "fg_link.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tolvane::flightgear {

namespace {
constexpr std::size_t MaxDatagram = 65536;

sockaddr_in loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}
}  // namespace

UdpLink::~UdpLink() {
    if (socket_ >= 0) ::close(socket_);
}

bool UdpLink::open(int listenPort, int sendPort, std::string& error) {
    socket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (socket_ < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    const sockaddr_in address = loopback(listenPort);
    if (::bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        error = "127.0.0.1:" + std::to_string(listenPort) + ": " + std::strerror(errno);
        ::close(socket_);
        socket_ = -1;
        return false;
    }
    sendPort_ = sendPort;
    return true;
}

int UdpLink::listenPort() const {
    sockaddr_in a{};
    socklen_t size = sizeof a;
    if (socket_ < 0 || ::getsockname(socket_, reinterpret_cast<sockaddr*>(&a), &size) != 0) return 0;
    return ntohs(a.sin_port);
}

bool UdpLink::receive(std::string& line, int timeoutMs) {
    pollfd pf{socket_, POLLIN, 0};
    if (::poll(&pf, 1, timeoutMs) <= 0) return false;
    static thread_local char buffer[MaxDatagram];
    sockaddr_in from{};
    socklen_t fromSize = sizeof from;
    const ssize_t n = ::recvfrom(socket_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromSize);
    // The socket is bound to the loopback address; anything else is not FlightGear on this machine.
    if (n < 0 || from.sin_addr.s_addr != htonl(INADDR_LOOPBACK)) return false;
    line.assign(buffer, static_cast<std::size_t>(n));
    return true;
}

void UdpLink::send(const std::string& line) {
    const sockaddr_in to = loopback(sendPort_);
    // A lost datagram (FlightGear not listening yet) is like a write FlightGear never saw: the
    // hold on the table runs out and FlightGear's own value comes back.
    [[maybe_unused]] const ssize_t ignored =
        ::sendto(socket_, line.data(), line.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

}  // namespace tolvane::flightgear
