// The one rule by which every recording the decoder cannot read as it is
// reaches it as 16-bit levels: integers of 16 bits or fewer exactly (an
// 8-bit sample as 256 times its centred value), wider integers and floats
// rounded to nearest with ties to even and clipped to -32768 .. 32767. One
// channel is taken, or the mean of all of them, rounded by the same rule.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

// Which channel the decoder hears: 1-based, or the mean of all.
struct ChannelChoice {
    int channel = 1;
    bool mix = false;
};

// "mix" or a channel number from 1; anything else is no choice.
std::optional<ChannelChoice> parseChannelChoice(const char* text);

// How a recording's frames become the decoder's samples.
struct LevelRule {
    int channels = 1;  // interleaved channels per frame
    ChannelChoice choice;
    // The decoder's own 8-bit width (unsigned bytes) is kept where one
    // 8-bit channel is taken, since 256 times a level is exact anyway.
    bool eightBitOut = false;
    // Samples that fell outside the 16-bit range and were clipped.
    long long clipped = 0;
};

// Integer frames, each sample left-justified in 32 bits (a 16-bit sample v
// as v * 65536, an 8-bit one as its centred value * 2^24), into `frames`
// samples at `out`: bytes for eightBitOut, else 16-bit little-endian words.
void levelsFromIntegers(LevelRule& rule, const std::int32_t* samples, std::size_t frames, unsigned char* out);

// Floating-point frames, full scale at +-1.0, likewise.
void levelsFromFloats(LevelRule& rule, const double* samples, std::size_t frames, unsigned char* out);

// The bytes of one sample the decoder reads: 1 or 2.
inline int outputBytes(const LevelRule& rule)
{
    return rule.eightBitOut ? 1 : 2;
}
