// A raw sample as the exact integer the transform takes: an 8-bit byte less
// 128, or a signed little-endian 16-bit word (on a little-endian host a
// plain load, which lets loops over samples run as vector code).
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

template <int Bytes>
inline int sampleLevel(const unsigned char* p)
{
    static_assert(Bytes == 1 || Bytes == 2);
    if constexpr (Bytes == 1) {
        return p[0] - 128;
    } else if constexpr (std::endian::native == std::endian::little) {
        std::int16_t word;
        std::memcpy(&word, p, sizeof word);
        return word;
    } else {
        return static_cast<std::int16_t>(p[0] | p[1] << 8);
    }
}
