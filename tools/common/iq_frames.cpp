/*
 * Turns IQ input into mono audio on demand. Reading is pulled by readFloats: when its buffered
 * audio runs out, demodulateMore reads one block of complex samples, from a two-channel sound file
 * or from raw stream bytes, and pushes it through the demodulator, which appends to the same
 * buffer. A block that comes up short marks the end and flushes the demodulator. The carrier
 * report is complete only after that, and carrierLine puts it into words.
 */
#include "iq_frames.h"

#include "heap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Complex samples read at a time: 20 ms of them, so that a live stream's
// audio comes on soon, within bounds.
std::size_t blockSamples(double rate)
{
    // At 1024000 samples a second a block is 20480 samples; at 48000 the 960 of 20 ms are raised
    // to 1024.
    return static_cast<std::size_t>(std::clamp(rate / 50.0, 1024.0, 65536.0));
}

}  // namespace

IqFrames::IqFrames(InputStream stream, std::FILE* owned, IqSampleType type, const CarrierSettings& settings)
    : stream_(stream), owned_(owned), type_(type), settings_(settings), demodulator_(settings),
      block_(blockSamples(settings.inputRate))
{
}

IqFrames::IqFrames(std::unique_ptr<FrameSource> file, const CarrierSettings& settings)
    : file_(std::move(file)), settings_(settings), demodulator_(settings), block_(blockSamples(settings.inputRate))
{
}

IqFrames::~IqFrames()
{
    if (owned_ != nullptr)
        closeStream(owned_);
}

bool IqFrames::demodulateMore()
{
    if (ended_)
        return false;
    samples_.resize(block_);
    const std::size_t got = file_ != nullptr ? readFramePairs() : readSampleBytes();
    // The audio already handed out goes first, since push appends to what is left and audioAt_
    // must index the new start.
    audio_.erase(audio_.begin(), audio_.begin() + static_cast<std::ptrdiff_t>(audioAt_));
    audioAt_ = 0;
    demodulator_.push(samples_.data(), got, audio_);
    // An input that ends exactly on a block's edge gets here on the next call, with got at 0.
    // ended_ keeps finish from running twice.
    if (got < block_) {
        ended_ = true;
        // The samples before a read error are kept, as a sound file's are.
        demodulator_.finish(audio_);
    }
    // True even if no audio came of this block, as the demodulator holds samples back until its
    // own block is full.
    return true;
}

std::size_t IqFrames::readFramePairs()
{
    frames_.resize(2 * block_);
    const std::size_t got = file_->readFloats(frames_.data(), block_);
    for (std::size_t i = 0; i < got; i++)
        samples_[i] = {static_cast<float>(frames_[2 * i]), static_cast<float>(frames_[2 * i + 1])};
    if (got < block_)
        failure_ = file_->failure();
    return got;
}

std::size_t IqFrames::readSampleBytes()
{
    const std::size_t size = iqSampleBytes(type_);
    bytes_.resize(block_ * size);
    // A last partial sample is no sample.
    const std::size_t read = stream_.read(bytes_.data(), bytes_.size());
    const std::size_t got = read / size;
    iqSamplesOf(type_, bytes_.data(), got, samples_.data());
    // A short read alone is the ordinary end; only a failed stream leaves a message.
    if (read < bytes_.size() && stream_.failed())
        failure_ = "Error reading inputfile";
    return got;
}

std::size_t IqFrames::readFloats(double* to, std::size_t frames)
{
    std::size_t given = 0;
    while (given < frames) {
        // After a block that gave no audio, take is 0 and the loop asks again, so fewer frames
        // than asked for means the end.
        if (audioAt_ == audio_.size() && !demodulateMore())
            break;
        const std::size_t take = std::min(frames - given, audio_.size() - audioAt_);
        for (std::size_t i = 0; i < take; i++)
            to[given + i] = audio_[audioAt_ + i];
        given += take;
        audioAt_ += take;
    }
    return given;
}

namespace {

// Whole hertz with their sign, "+0" for a carrier on the centre.
std::string signedHz(double hz)
{
    const long whole = std::lround(hz);
    std::string text = whole >= 0 ? "+" : "";
    text += std::to_string(whole);
    return text + " Hz";
}

}  // namespace

std::string carrierLine(const CarrierReport& report, const CarrierSettings& settings, double centreHz)
{
    std::string centre = "the centre";
    if (centreHz > 0.0) {
        char megahertz[64];
        std::snprintf(megahertz, sizeof megahertz, " (%.6f MHz)", centreHz / 1e6);
        centre += megahertz;
    }
    // Tested before found, which a fixed carrier never sets.
    if (settings.fixed)
        return "demodulated at " + signedHz(settings.offsetHz) + " from " + centre +
               ", following nothing (--fixed-carrier)";
    if (!report.found)
        return "no carrier found within " + std::to_string(std::lround(report.searchHz)) + " Hz of " +
               signedHz(settings.offsetHz) + " from " + centre + ": the audio is the receiver's noise";
    // The range starts at the first offset, so up is never negative and down never positive. Found
    // at 8012 and followed from 4900 to 9100, they are 1088 and -3112, and -3112 is printed.
    const double up = report.highestHz - report.firstOffsetHz;
    const double down = report.lowestHz - report.firstOffsetHz;
    // The demodulator sets seconds in finish, so before the end, or for an empty input, this is
    // 0%.
    const double present = report.seconds > 0.0 ? 100.0 * report.presentSeconds / report.seconds : 0.0;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f s", report.firstSeconds);
    return "carrier found at " + signedHz(report.firstOffsetHz) + " from " + centre + " at " + seconds +
           ", followed from " + signedHz(report.lowestHz) + " to " + signedHz(report.highestHz) +
           " (largest excursion " + signedHz(std::fabs(up) >= std::fabs(down) ? up : down) + "), present " +
           std::to_string(std::lround(present)) + "% of the time";
}
