// Builds WAV file images byte by byte for the tests, including the broken
// and unusual ones the reader has to cope with.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace wavimage {

using Bytes = std::vector<unsigned char>;

inline void put16(Bytes& out, std::uint16_t v)
{
    out.push_back(static_cast<unsigned char>(v & 0xff));
    out.push_back(static_cast<unsigned char>(v >> 8));
}

inline void put32(Bytes& out, std::uint32_t v)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<unsigned char>((v >> shift) & 0xff));
}

inline void putText(Bytes& out, const std::string& text)
{
    for (char c : text)
        out.push_back(static_cast<unsigned char>(c));
}

inline Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A RIFF chunk: 4-byte id, 32-bit length (the body's, unless given), body.
inline Bytes chunk(const std::string& id, const Bytes& body, std::int64_t statedLength = -1)
{
    Bytes out;
    putText(out, id);
    put32(out, static_cast<std::uint32_t>(statedLength < 0 ? static_cast<std::int64_t>(body.size()) : statedLength));
    return out + body;
}

struct Format {
    std::uint16_t channels = 1;
    std::int32_t sampleRate = 11025;
    std::uint16_t bitsPerSample = 8;
    std::uint16_t formatTag = 1;
    std::uint32_t extraBytes = 0;  // format body beyond its first 16 bytes
};

// "RIFF", its length, "WAVE", then the format chunk.
inline Bytes riffWithFormat(const Format& f = {})
{
    Bytes out;
    putText(out, "RIFF");
    put32(out, 0);  // the form length is never read
    putText(out, "WAVEfmt ");
    put32(out, 16 + f.extraBytes);
    put16(out, f.formatTag);
    put16(out, f.channels);
    put32(out, static_cast<std::uint32_t>(f.sampleRate));
    put32(out, static_cast<std::uint32_t>(f.sampleRate) * f.channels * (f.bitsPerSample / 8u));
    put16(out, static_cast<std::uint16_t>(f.channels * (f.bitsPerSample / 8u)));
    put16(out, f.bitsPerSample);
    out.insert(out.end(), f.extraBytes, 0);
    return out;
}

// A plain file: 44-byte header and the data chunk.
inline Bytes simpleWav(const Bytes& samples, const Format& f = {})
{
    return riffWithFormat(f) + chunk("data", samples);
}

// Samples of sum_j amplitude_j * cos(2*pi*bin_j*i/n) over `count` samples,
// 8-bit unsigned or 16-bit little-endian, rounded to the nearest level.
struct Tone {
    double bin;
    double amplitude;
};

inline void appendSamples(Bytes& out, int bitsPerSample, std::size_t count, int n, const std::vector<Tone>& tones,
                          double offset = 0.0)
{
    for (std::size_t i = 0; i < count; i++) {
        double v = offset;
        for (const Tone& t : tones)
            v += t.amplitude * std::cos(2.0 * M_PI * t.bin * static_cast<double>(i % static_cast<std::size_t>(n)) / n);
        long level = std::lround(v);
        if (bitsPerSample == 8) {
            level = std::max(0L, std::min(255L, level + 128));
            out.push_back(static_cast<unsigned char>(level));
        } else {
            level = std::max(-32768L, std::min(32767L, level));
            put16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(level)));
        }
    }
}

inline bool writeFile(const std::string& path, const Bytes& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    // An empty vector may have no storage at all: nothing to hand to fwrite.
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace wavimage
