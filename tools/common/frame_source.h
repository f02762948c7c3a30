// Where a recording's frames come from before the level rule makes them the
// decoder's samples: a sound file through libsndfile, or a headerless
// stream (standard input, datagrams).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class FrameSource {
public:
    virtual ~FrameSource() = default;
    virtual int channels() const = 0;
    // Whether the frames are floating point (float or double files, and
    // what lossy decoders give), read with readFloats; else readIntegers.
    virtual bool floats() const = 0;
    // Up to `frames` frames into `to`, interleaved; fewer only at the end
    // of the input or on an error. Integers are left-justified in 32 bits.
    virtual std::size_t readIntegers(std::int32_t* to, std::size_t frames) = 0;
    virtual std::size_t readFloats(double* to, std::size_t frames) = 0;
    // What went wrong, once a read came up short for another reason than
    // the end; empty otherwise.
    virtual std::string failure() const = 0;
};
