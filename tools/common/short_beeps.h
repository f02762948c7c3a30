// Beeps of fewer tone chunks than asked for (--min-chunks K), left out of
// the beeps' records and counted: noise near the threshold makes "beeps"
// of one chunk now and then, which a dashboard would show as readings.
#pragma once

#include <cstdint>

class ShortBeeps {
public:
    explicit ShortBeeps(std::int64_t fewest) : fewest_(fewest) {}

    // Whether a beep of these chunks is kept; the others are counted.
    bool keeps(std::int64_t firstChunk, std::int64_t lastChunk);

    // The same choice, not counted.
    bool longEnough(std::int64_t firstChunk, std::int64_t lastChunk) const
    {
        return lastChunk - firstChunk + 1 >= fewest_;
    }

    // One line on standard error where any was left out.
    void say(const char* program) const;

private:
    std::int64_t fewest_;
    std::int64_t leftOut_ = 0;
};

// --min-chunks K: a whole number from 1; anything else ends the program
// with its message.
std::int64_t minChunksOption(const char* program, const char* text);
