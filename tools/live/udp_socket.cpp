/*
 * Opens and binds the datagram socket that --udp names, taking the address only in numeric form,
 * and hands its descriptor to the caller, who has to close it.
 */
#include "udp_socket.h"

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

int openUdpSocket(const std::string& where, std::string& failure)
{
    std::string address = "127.0.0.1";
    std::string port = where;
    const std::size_t colon = where.rfind(':');
    if (colon != std::string::npos) {
        address = where.substr(0, colon);
        port = where.substr(colon + 1);
        if (address.size() >= 2 && address.front() == '[' && address.back() == ']')
            address = address.substr(1, address.size() - 2);
    }
    // At most five digits reach std::stoi, so it can neither throw nor overflow; 65536 passes this
    // test and falls to the range check.
    const bool digits = !port.empty() && port.size() <= 5 && port.find_first_not_of("0123456789") == std::string::npos;
    if (!digits || std::stoi(port) < 1 || std::stoi(port) > 65535 || address.empty()) {
        failure = "--udp takes [ADDRESS:]PORT, as 7355 or 127.0.0.1:7355, not '" + where + "'";
        return -1;
    }
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV | AI_PASSIVE;
    addrinfo* found = nullptr;
    if (getaddrinfo(address.c_str(), port.c_str(), &hints, &found) != 0 || found == nullptr) {
        failure = "--udp: '" + address + "' is no numeric address";
        return -1;
    }
    const int fd = socket(found->ai_family, found->ai_socktype, found->ai_protocol);
    if (fd < 0 || bind(fd, found->ai_addr, found->ai_addrlen) != 0) {
        // The text of errno is taken before close and freeaddrinfo, which may change it.
        failure = "cannot listen on UDP " + where + ": " + std::strerror(errno);
        if (fd >= 0)
            close(fd);
        freeaddrinfo(found);
        return -1;
    }
    freeaddrinfo(found);
    // Room for the bursts a receiver sends while a batch is measured.
    const int bytes = 4 << 20;
    // The result is not looked at: a system that grants less than these 4194304 bytes still leaves
    // the socket usable.
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
    return fd;
}
