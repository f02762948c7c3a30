// A recording's frames through the level rule, as the bytes of the samples
// the decoder reads (8-bit unsigned or 16-bit little-endian, mono), so that
// the decoder's own chunk loop reads them as it reads a WAV file's data.
#pragma once

#include "frame_source.h"
#include "input_stream.h"
#include "level_rule.h"

#include <memory>
#include <vector>

class LevelStream final : public ByteSource {
public:
    LevelStream(std::unique_ptr<FrameSource> source, const LevelRule& rule) : source_(std::move(source)), rule_(rule) {}
    LevelStream(const LevelStream&) = delete;
    LevelStream& operator=(const LevelStream&) = delete;

    long long readSome(unsigned char* to, std::size_t bytes) override;
    // Read forward only: a lossy decoder's seek need not land on the sample.
    long long position() const override { return -1; }
    bool seekTo(long long) override { return false; }

    // From the first sample on, through the DC block (16-bit out).
    void blockDc(std::int32_t sampleRate)
    {
        rule_.dc = dcBlocker(sampleRate);
        rule_.eightBitOut = false;
    }

    const LevelRule& rule() const { return rule_; }
    // Bytes handed to the stream so far.
    long long produced() const { return produced_; }
    // Why the samples stopped early; empty at the input's end.
    std::string failure() const { return source_->failure(); }

private:
    // Up to `frames` samples converted into `to`; the count made.
    std::size_t convert(unsigned char* to, std::size_t frames);

    std::unique_ptr<FrameSource> source_;
    LevelRule rule_;
    std::vector<std::int32_t> integers_;
    std::vector<double> floats_;
    unsigned char pending_[2] = {};  // the rest of a sample a short read split
    std::size_t pendingBytes_ = 0;
    long long produced_ = 0;
};
