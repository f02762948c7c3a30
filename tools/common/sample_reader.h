// Stretches of a recording's samples, read again after the decoder's pass
// (for the fine frequency of each beep), with the same header checks and
// the same idea of where the samples are as the decoder's reader.
#pragma once

#include "beep_frequency.h"
#include "tool_input.h"

#include <cstddef>
#include <string>
#include <vector>

// The decoder's idea of a sample as a centred level: an 8-bit byte less
// 128, or a signed little-endian 16-bit word; `width` is 1 or 2 bytes.
std::vector<double> levelsOf(const unsigned char* bytes, std::size_t count, int width);

class SampleReader {
public:
    SampleReader() = default;
    ~SampleReader();
    SampleReader(const SampleReader&) = delete;
    SampleReader& operator=(const SampleReader&) = delete;

    // Returns an empty string, or the message of openToolInput.
    std::string open(const std::string& path, const ChannelChoice& channel = {});

    // Samples first .. first + count - 1 (centred levels), as far as the
    // recording has them. A file the level rule reads is decoded again from
    // its start, once for stretches asked for in order: a lossy decoder's
    // seek need not land on the very sample.
    BeepSamples read(std::int64_t first, std::int64_t count);

private:
    void close();

    std::string path_;
    ChannelChoice channel_;
    ToolInput input_;
    long long dataStart_ = 0;
    long long dataBytes_ = -1;  // -1: to the end of the file
    long long position_ = 0;    // the next byte of the level rule's stream
};
