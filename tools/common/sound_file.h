// A recording in any container and encoding libsndfile reads (WAV, RF64,
// W64, AIFF, FLAC, Ogg Vorbis and Opus, MP3, ...), as frames for the level
// rule, with what its metadata says of when it was made.
#pragma once

#include "frame_source.h"

#include <sndfile.h>

#include <cstdint>
#include <string>

class SoundFile : public FrameSource {
public:
    SoundFile() = default;
    ~SoundFile() override;
    SoundFile(const SoundFile&) = delete;
    SoundFile& operator=(const SoundFile&) = delete;

    // Returns an empty string, or the library's reason.
    std::string open(const std::string& path);

    int channels() const override { return info_.channels; }
    bool floats() const override;
    std::size_t readIntegers(std::int32_t* to, std::size_t frames) override;
    std::size_t readFloats(double* to, std::size_t frames) override;
    std::string failure() const override { return failure_; }

    int sampleRate() const { return info_.samplerate; }
    // Frames in the file, or -1 where the container does not say.
    long long frames() const;
    // Whether each sample is an 8-bit integer, which the decoder reads as it is.
    bool eightBit() const;

    // Metadata that may say when the recording was made: the INFO or
    // comment date, the Broadcast WAV description and origination fields.
    std::string dateText() const;
    std::string broadcastDescription() const;

private:
    std::string opened(SNDFILE* file);
    void noteShortRead(sf_count_t got, std::size_t wanted);

    SNDFILE* file_ = nullptr;
    SF_INFO info_ = {};
    std::string failure_;
};

// "libsndfile 1.2.0", for --version.
std::string soundFileLibrary();
