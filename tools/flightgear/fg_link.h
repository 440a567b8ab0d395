#pragma once
// The UDP pair to FlightGear's generic protocol channels, on the loopback interface only:
// FlightGear's output lines arrive on the listen port, writes leave for its input port.
#include <string>

namespace tolvane::flightgear {

class UdpLink {
public:
    UdpLink() = default;
    ~UdpLink();
    UdpLink(const UdpLink&) = delete;
    UdpLink& operator=(const UdpLink&) = delete;

    // listenPort 0 lets the system choose (see listenPort()).
    bool open(int listenPort, int sendPort, std::string& error);
    int listenPort() const;
    // Waits up to timeoutMs for one datagram; false when none came.
    bool receive(std::string& line, int timeoutMs);
    void send(const std::string& line);

private:
    int socket_ = -1;
    int sendPort_ = 0;
};

}  // namespace tolvane::flightgear
