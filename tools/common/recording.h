// A recording opened for analysis the way the decoder opens it: header
// checks, window, FFT tables and buffers for N, then one chunk at a time.
#pragma once

#include "chunk_loop.h"

#include <string>
#include <vector>

class Recording {
public:
    Recording() = default;
    ~Recording();
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;

    // Returns an empty string, or the decoder's message for what is wrong
    // ("Cannot open inputfile", "Stereo file not allowed", ...).
    std::string open(const std::string& path, WordInt n);

    // The next chunk, as the decoder's chunk loop sees it.
    ChunkOutcome next(ChunkMeasurement& measured) { return analyseNextChunk(wav_, n_, buffers_, measured); }

    WordInt n() const { return n_; }
    std::int32_t sampleRate() const { return wav_.sampleRate; }
    // The magnitudes of the last whole chunk, bins 0 .. n/2 - 1.
    const double* magnitudes() const { return magnitudes_.data(); }
    // The file's size in bytes, for progress indications; 0 when unknown.
    long long fileBytes() const { return fileBytes_; }
    long long bytesRead() const;

private:
    WavInput wav_;
    WordInt n_ = 0;
    bool tables_ = false;
    long long fileBytes_ = 0;
    std::vector<double> chunk_, window_, magnitudes_;
    std::vector<unsigned char> samples_;
    ChunkBuffers buffers_ = {};
};
