// The bytes of a recording's samples as the decoder reads them, kept for as
// long as a beep may still want them: each beep's fine frequency reads its
// own samples and some on either side, from the one pass over the file.
#pragma once

#include "beep_refiner.h"
#include "input_stream.h"

#include <cstddef>
#include <vector>

class SampleKeeper {
public:
    // From now on, keeps what `input` reads: the samples' bytes, the first
    // of them at position 0.
    void follow(InputStream& input) { input.setTap(took, this); }

    // The kept bytes of positions [from, from + count) that have been read;
    // *start is where the first of them stood.
    std::vector<unsigned char> kept(long long from, std::size_t count, long long* start) const;

    // Bytes before `position` are not needed again.
    void forgetBefore(long long position);

private:
    static void took(void* self, const unsigned char* bytes, std::size_t count);

    std::vector<unsigned char> bytes_;
    long long first_ = 0;  // the position of bytes_[0]
};

// The kept bytes as a refiner's samples of `width` bytes (1 or 2, as the
// decoder reads them).
class KeptSamples final : public BeepSampleSource {
public:
    KeptSamples(SampleKeeper& keeper, int width) : keeper_(keeper), width_(width) {}
    BeepSamples read(std::int64_t first, std::int64_t count) override;
    void forgetBefore(std::int64_t first) override { keeper_.forgetBefore(first * width_); }

private:
    SampleKeeper& keeper_;
    int width_;
};
