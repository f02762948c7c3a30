/*
 * Turns little-endian PCM bytes into 32-bit samples whose value sits in the top bits. RawFrames
 * does this frame by frame off a stream. levelsOfFrames does it for a block in memory, then takes
 * the samples through the level rule to centred doubles.
 */
#include "raw_frames.h"

#include "sample_levels.h"

std::int32_t leftJustified(const unsigned char* bytes, int bits)
{
    // Flipping the top bit turns the unsigned byte into a signed one: 128 becomes 0, 129 becomes
    // 0x01000000 and 0 the most negative value.
    if (bits == 8)
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(bytes[0] ^ 0x80u) << 24);
    std::uint32_t word = 0;
    // The last byte lands in the top eight bits, whatever the width: 16 bits shift by 16 and 24,
    // 24 bits by 8, 16 and 24.
    for (int b = 0; b < bits / 8; b++)
        word |= static_cast<std::uint32_t>(bytes[b]) << (32 - bits + 8 * b);
    return static_cast<std::int32_t>(word);
}

std::size_t RawFrames::readIntegers(std::int32_t* to, std::size_t frames)
{
    const std::size_t frameSize = frameBytes();
    bytes_.resize(frames * frameSize);
    // A last partial frame is no frame.
    const std::size_t got = stream_.read(bytes_.data(), bytes_.size()) / frameSize;
    const int sampleSize = bits_ / 8;
    for (std::size_t i = 0; i < got * static_cast<std::size_t>(channels_); i++)
        to[i] = leftJustified(bytes_.data() + i * static_cast<std::size_t>(sampleSize), bits_);
    return got;
}

std::string RawFrames::failure() const
{
    return stream_.failed() ? "Error reading inputfile" : "";
}

std::vector<double> levelsOfFrames(const unsigned char* bytes, std::size_t count, int bits, LevelRule rule)
{
    const auto sampleSize = static_cast<std::size_t>(bits / 8);
    const std::size_t frames = count / (sampleSize * static_cast<std::size_t>(rule.channels));
    std::vector<std::int32_t> samples(frames * static_cast<std::size_t>(rule.channels));
    for (std::size_t i = 0; i < samples.size(); i++)
        samples[i] = leftJustified(bytes + i * sampleSize, bits);
    const auto width = static_cast<std::size_t>(outputBytes(rule));
    std::vector<unsigned char> out(frames * width);
    levelsFromIntegers(rule, samples.data(), frames, out.data());
    return levelsOf(out.data(), out.size(), static_cast<int>(width));
}
