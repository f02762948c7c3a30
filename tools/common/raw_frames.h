// Headerless little-endian PCM on a stream, as rtl_fm, arecord and gqrx's
// UDP audio send it: 8-bit unsigned, or 16-, 24- or 32-bit signed.
#pragma once

#include "frame_source.h"
#include "input_stream.h"
#include "level_rule.h"

#include <vector>

class RawFrames : public FrameSource {
public:
    // The source stays the caller's.
    RawFrames(ByteSource* source, int bits, int channels) : stream_(source), bits_(bits), channels_(channels) {}

    int channels() const override { return channels_; }
    bool floats() const override { return false; }
    std::size_t readIntegers(std::int32_t* to, std::size_t frames) override;
    std::size_t readFloats(double*, std::size_t) override { return 0; }
    std::string failure() const override;

    // Bytes of one frame on the stream.
    std::size_t frameBytes() const { return static_cast<std::size_t>(bits_ / 8 * channels_); }

private:
    InputStream stream_;
    int bits_;
    int channels_;
    std::vector<unsigned char> bytes_;
};

// One sample of `bits` bits (8, 16, 24 or 32) at `bytes`, left-justified in
// 32 bits.
std::int32_t leftJustified(const unsigned char* bytes, int bits);

// Whole frames of such bytes as the decoder's centred levels, by the rule
// (whose clipped count this leaves alone).
std::vector<double> levelsOfFrames(const unsigned char* bytes, std::size_t count, int bits, LevelRule rule);
