// The UDP port a receiver sends its audio to (gqrx: raw 16-bit mono at
// 48000 Hz, to port 7355 by default), as a file descriptor to read from.
#pragma once

#include <string>

// "[ADDRESS:]PORT" (ADDRESS numeric, IPv4 or [IPv6]; 127.0.0.1 when left
// out, so that nothing beyond this machine is heard unless asked for).
// Returns the bound socket, or -1 with the reason in `failure`.
int openUdpSocket(const std::string& where, std::string& failure);
