// The decoder's idea of a sample as a centred level: an 8-bit byte less
// 128, or a signed little-endian 16-bit word; `width` is 1 or 2 bytes.
#pragma once

#include <cstddef>
#include <vector>

std::vector<double> levelsOf(const unsigned char* bytes, std::size_t count, int width);
