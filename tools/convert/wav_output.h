// The converted recording: a mono PCM WAV written by libsndfile, with its
// lengths, pad byte and INFO date, on a file the converter opened itself.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <cstdio>
#include <string>

class WavOutput {
public:
    WavOutput() = default;
    ~WavOutput();
    WavOutput(const WavOutput&) = delete;
    WavOutput& operator=(const WavOutput&) = delete;

    // Starts the file on `file` (left open for the caller to close):
    // 8-bit unsigned or 16-bit samples, the date ("" for none) in ICRD.
    // "" or what failed.
    std::string open(std::FILE* file, int sampleBytes, std::int32_t sampleRate, const std::string& date);
    // Whole samples, as the WAV holds them; false with failure() set.
    bool write(const unsigned char* bytes, std::size_t count);
    // Writes the lengths; past what a WAV's 32 bits can hold, the data's
    // length 0 (the decoder reads "to the end") and no pad byte after it.
    // "" or what failed.
    std::string finish();
    const std::string& failure() const { return failure_; }

private:
    static sf_count_t ioLength(void* self);
    static sf_count_t ioSeek(sf_count_t offset, int whence, void* self);
    static sf_count_t ioRead(void* to, sf_count_t count, void* self);
    static sf_count_t ioWrite(const void* from, sf_count_t count, void* self);
    static sf_count_t ioTell(void* self);
    std::string fileFailure() const;
    std::string libraryFailure() const;

    std::FILE* file_ = nullptr;
    SNDFILE* sound_ = nullptr;
    int fileError_ = 0;        // errno of the first failed call on the file
    bool seekFailed_ = false;  // and it was a seek on a pipe or a terminal
    unsigned long long dataBytes_ = 0;
    std::string failure_;
};
