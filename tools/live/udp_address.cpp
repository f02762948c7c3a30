#include "live_source.h"

bool splitUdpAddress(const std::string& where, std::string& address, std::string& port, std::string& failure)
{
    address = "127.0.0.1";
    port = where;
    const std::size_t colon = where.rfind(':');
    if (colon != std::string::npos) {
        address = where.substr(0, colon);
        port = where.substr(colon + 1);
        if (address.size() >= 2 && address.front() == '[' && address.back() == ']')
            address = address.substr(1, address.size() - 2);
    }
    const bool digits = !port.empty() && port.size() <= 5 && port.find_first_not_of("0123456789") == std::string::npos;
    if (!digits || std::stoi(port) < 1 || std::stoi(port) > 65535 || address.empty()) {
        failure = "--udp takes [ADDRESS:]PORT, as 7355 or 127.0.0.1:7355, not '" + where + "'";
        return false;
    }
    return true;
}
