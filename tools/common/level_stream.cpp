/*
 * Serves converted samples as a byte stream for requests of any length. readSome first hands out
 * what is left of a split sample, then has convert write whole samples straight into the caller's
 * buffer, and last splits one more sample if a byte is still free. The pending bytes and the
 * rule's clipped count carry over from call to call.
 */
#include "level_stream.h"

#include <algorithm>
#include <cstring>

std::size_t LevelStream::convert(unsigned char* to, std::size_t frames)
{
    // A block at a time, so that the scratch frames stay small.
    constexpr std::size_t kBlock = 4096;
    const auto channels = static_cast<std::size_t>(rule_.channels);
    std::size_t made = 0;
    while (made < frames) {
        const std::size_t want = std::min(kBlock, frames - made);
        unsigned char* out = to + made * static_cast<std::size_t>(outputBytes(rule_));
        std::size_t got = 0;
        if (source_->floats()) {
            floats_.resize(want * channels);
            got = source_->readFloats(floats_.data(), want);
            levelsFromFloats(rule_, floats_.data(), got, out);
        } else {
            integers_.resize(want * channels);
            got = source_->readIntegers(integers_.data(), want);
            levelsFromIntegers(rule_, integers_.data(), got, out);
        }
        made += got;
        // A short read is the end or an error, so the source is not asked again in this call.
        if (got < want)
            break;
    }
    return made;
}

long long LevelStream::readSome(unsigned char* out, std::size_t bytes)
{
    std::size_t given = std::min(bytes, pendingBytes_);
    std::memcpy(out, pending_, given);
    std::memmove(pending_, pending_ + given, pendingBytes_ - given);
    pendingBytes_ -= given;

    const auto width = static_cast<std::size_t>(outputBytes(rule_));
    const std::size_t frames = (bytes - given) / width;
    const std::size_t made = convert(out + given, frames);
    given += made * width;
    // Room for less than a sample: make one and keep what does not fit.
    if (made == frames && given < bytes && convert(pending_, 1) == 1) {
        // pending_ was drained above, so the new sample overwrites nothing. A request for 5 bytes
        // of 16-bit samples gets two samples and the first byte of a third, whose second byte
        // waits for the next call.
        const std::size_t part = bytes - given;
        std::memcpy(out + given, pending_, part);
        std::memmove(pending_, pending_ + part, width - part);
        pendingBytes_ = width - part;
        given = bytes;
    }
    produced_ += static_cast<long long>(given);
    // Bytes made before an error are delivered first; the error shows only in a call that has
    // nothing to give.
    if (given == 0 && !source_->failure().empty())
        return -1;
    return static_cast<long long>(given);
}
