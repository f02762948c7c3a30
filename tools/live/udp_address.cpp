/*
 * Checks the addresses given on the command line for UDP reception, using getaddrinfo with numeric
 * input only, so no name lookup can delay the start. Both functions report a mistake through the
 * failure text, naming the option it belongs to.
 */
#include "live_source.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <sys/socket.h>
#endif

// On success the caller owns the returned list and releases it with freeaddrinfo; on failure it
// gets null.
addrinfo* resolveUdpAddress(const std::string& where, std::string& failure)
{
    std::string address = "127.0.0.1";
    std::string port = where;
    // The last colon splits off the port, so [::1]:7355 gives ::1 and 7355, while a bare 7355
    // keeps the loopback address.
    const std::size_t colon = where.rfind(':');
    if (colon != std::string::npos) {
        address = where.substr(0, colon);
        port = where.substr(colon + 1);
        if (address.size() >= 2 && address.front() == '[' && address.back() == ']')
            address = address.substr(1, address.size() - 2);
    }
    // At most five digits, checked before std::stoi, which would otherwise throw on text or on a
    // number too large.
    const bool digits = !port.empty() && port.size() <= 5 && port.find_first_not_of("0123456789") == std::string::npos;
    if (!digits || std::stoi(port) < 1 || std::stoi(port) > 65535 || address.empty()) {
        failure = "--udp takes [ADDRESS:]PORT, as 7355 or 127.0.0.1:7355, not '" + where + "'";
        return nullptr;
    }
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV | AI_PASSIVE;
    addrinfo* found = nullptr;
    if (getaddrinfo(address.c_str(), port.c_str(), &hints, &found) != 0 || found == nullptr) {
        failure = "--udp: '" + address + "' is no numeric address";
        return nullptr;
    }
    return found;
}

// Goes to a socket address and back to text, so that different spellings of one address become
// equal strings: 0:0:0:0:0:0:0:1 comes back as ::1.
std::string numericAddress(const std::string& address, std::string& failure)
{
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo* found = nullptr;
    char text[NI_MAXHOST] = "";
    const bool known = getaddrinfo(address.c_str(), nullptr, &hints, &found) == 0 && found != nullptr &&
                       getnameinfo(found->ai_addr, static_cast<socklen_t>(found->ai_addrlen), text, sizeof text,
                                   nullptr, 0, NI_NUMERICHOST) == 0;
    if (found != nullptr)
        freeaddrinfo(found);
    if (!known) {
        failure = "--udp-from: '" + address + "' is no numeric address";
        return {};
    }
    return text;
}
