// The one rule by which every recording the decoder cannot read as it is
// reaches it as 16-bit levels: integers of 16 bits or fewer exactly (an
// 8-bit sample as 256 times its centred value), wider integers and floats
// rounded to nearest with ties to even and clipped to -32768 .. 32767. One
// channel is taken, or the mean of all of them, rounded by the same rule.
#pragma once

#include "iq_choice.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// Which channel the decoder hears: 1-based, or the mean of all; whether
// its DC is blocked on the way (--dc-block); and how an IQ recording is
// demodulated.
struct ChannelChoice {
    int channel = 1;
    bool mix = false;
    bool dcBlock = false;
    IqChoice iq = {};
};

// The DC block: a first-order high-pass, y[i] = g (x[i] - x[i-1]) + a y[i-1],
// a = 1 / (1 + 2 pi fc / rate), g = (1 + a) / 2 (a gain of 1 at half the
// rate), with its -3 dB corner near fc = 20 Hz: the band's tones keep all
// but 0.01 dB, a DC offset or a slow drift goes. It starts from the first
// sample, so a recording that opens on an offset gives no step.
inline constexpr double kDcBlockCornerHz = 20.0;
struct DcBlocker {
    bool on = false;
    double coefficient = 0.0;  // a
    double gain = 0.0;         // g
    bool started = false;
    double lastIn = 0.0;
    double lastOut = 0.0;
};
DcBlocker dcBlocker(std::int32_t sampleRate);
// One sample, in 16-bit levels, through the blocker.
double blockDc(DcBlocker& blocker, double level);

// "mix" or a channel number from 1; anything else is no choice.
std::optional<ChannelChoice> parseChannelChoice(const char* text);

// The choice as a word: "mix" or the channel's number, with ",dc-block"
// after it where the DC is blocked and the IQ options given after that;
// choiceOfText reads it back.
std::string channelChoiceText(const ChannelChoice& choice);
std::optional<ChannelChoice> choiceOfText(const std::string& text);

// How a recording's frames become the decoder's samples.
struct LevelRule {
    int channels = 1;  // interleaved channels per frame
    ChannelChoice choice;
    // The decoder's own 8-bit width (unsigned bytes) is kept where one
    // 8-bit channel is taken, since 256 times a level is exact anyway.
    bool eightBitOut = false;
    // Samples that fell outside the 16-bit range and were clipped.
    long long clipped = 0;
    // With the DC blocked, each level passes the high-pass before it is
    // rounded by the same rule (and the output is 16-bit).
    DcBlocker dc;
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
