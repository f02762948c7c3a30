// Stretches of a recording's samples, read again after the decoder's pass
// (for the fine frequency of each beep), with the same header checks and
// the same idea of where the samples are as the decoder's reader.
#pragma once

#include "beep_frequency.h"
#include "wav_input.h"

#include <string>

class SampleReader {
public:
    SampleReader() = default;
    ~SampleReader();
    SampleReader(const SampleReader&) = delete;
    SampleReader& operator=(const SampleReader&) = delete;

    // Returns an empty string, or the decoder's message.
    std::string open(const std::string& path);

    // Samples first .. first + count - 1 (centred levels), as far as the
    // recording has them.
    BeepSamples read(std::int64_t first, std::int64_t count);

private:
    WavInput wav_;
    long long dataStart_ = 0;
    long long dataBytes_ = -1;  // -1: to the end of the file
};
