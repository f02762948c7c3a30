#include "level_stream.h"

#include <algorithm>
#include <cstring>

LevelStream* LevelStream::open(std::unique_ptr<FrameSource> source, const LevelRule& rule, std::FILE** stream)
{
    auto* self = new LevelStream(std::move(source), rule);
    cookie_io_functions_t hooks = {};
    hooks.read = readHook;
    hooks.close = closeHook;
    *stream = fopencookie(self, "rb", hooks);
    if (*stream == nullptr) {
        delete self;
        return nullptr;
    }
    return self;
}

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
        if (got < want)
            break;
    }
    return made;
}

ssize_t LevelStream::readHook(void* cookie, char* to, std::size_t bytes)
{
    auto& self = *static_cast<LevelStream*>(cookie);
    auto* out = reinterpret_cast<unsigned char*>(to);
    std::size_t given = std::min(bytes, self.pendingBytes_);
    std::memcpy(out, self.pending_, given);
    std::memmove(self.pending_, self.pending_ + given, self.pendingBytes_ - given);
    self.pendingBytes_ -= given;

    const auto width = static_cast<std::size_t>(outputBytes(self.rule_));
    const std::size_t frames = (bytes - given) / width;
    const std::size_t made = self.convert(out + given, frames);
    given += made * width;
    // Room for less than a sample: make one and keep what does not fit.
    if (made == frames && given < bytes && self.convert(self.pending_, 1) == 1) {
        const std::size_t part = bytes - given;
        std::memcpy(out + given, self.pending_, part);
        std::memmove(self.pending_, self.pending_ + part, width - part);
        self.pendingBytes_ = width - part;
        given = bytes;
    }
    self.produced_ += static_cast<long long>(given);
    if (given == 0 && !self.source_->failure().empty())
        return -1;
    return static_cast<ssize_t>(given);
}

int LevelStream::closeHook(void* cookie)
{
    delete static_cast<LevelStream*>(cookie);
    return 0;
}
