// A recording opened for analysis the way the decoder opens it: header
// checks, window, FFT tables and buffers for N, then one chunk at a time.
#pragma once

#include "chunk_loop.h"
#include "dc_watch.h"
#include "sample_keeper.h"
#include "tool_input.h"

#include <functional>
#include <string>
#include <vector>

class Recording {
public:
    Recording() = default;
    ~Recording();
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;

    // Returns an empty string, or what is wrong: the decoder's message
    // ("Cannot open inputfile", "Error in .WAV file", ...) or the library's
    // for a file that is no WAV the decoder reads (openToolInput).
    std::string open(const std::string& path, WordInt n, const ChannelChoice& channel = {});

    // A stream already open (standard input, say), which stays the
    // caller's: a WAV stream read as the decoder reads a file, the stream's
    // placeholder lengths taken as "until it ends"; or headerless mono
    // samples of the given rate and width (8 or 16 bits).
    // With dcBlock, the samples pass the DC block.
    std::string attachWavStream(ByteSource* stream, WordInt n, bool dcBlock = false);
    std::string attachRawStream(ByteSource* stream, WordInt n, std::int32_t sampleRate, int bitsPerSample);
    // Or headerless IQ samples of channel.iq's type and rate, demodulated.
    std::string attachIqStream(ByteSource* stream, WordInt n, const ChannelChoice& channel);

    // From here on, `keeper` keeps the samples' bytes the pass reads, until
    // stopKeepingSamples (before the keeper goes).
    void keepSamples(SampleKeeper& keeper) { keeper.follow(input_.wav.input); }
    void stopKeepingSamples() { input_.wav.input.setTap(nullptr, nullptr); }

    // For a live input: measure the chunks read so far whenever the next one
    // has not arrived yet.
    void setArrival(ChunkArrival arrival) { arrival_ = arrival; }

    // For a run that wants only the rows of this tracker (which must outlive
    // the run): chunks the screen proves to be none come back `screened`,
    // unmeasured, and magnitude() no longer follows the chunks.
    void screenRows(const ToneTracker& tracker);
    void endScreening();
    // For a noise survey with histogram bins of binDb dB (see Screened).
    void screenSurvey(double binDb);
    // The chunks whose peak is the 0 Hz line, counted as hiding tones where
    // it stands above `threshold` (see DcWatch).
    void watchDcAbove(float threshold) { dc_.threshold = threshold; }
    const DcWatch& dcWatch() const { return dc_; }

    // The next chunk, as the decoder's chunk loop sees it.
    ChunkOutcome next(ChunkMeasurement& measured);

    WordInt n() const { return n_; }
    std::int32_t sampleRate() const { return input_.wav.sampleRate; }
    int bytesPerSample() const { return sampleBytes(input_.wav); }
    // The data chunk's length when it bounds the samples, else -1.
    long long dataBytes() const { return dataBytes_; }
    // The same in samples, or -1.
    std::int64_t dataSamples() const { return dataBytes_ >= 0 ? dataBytes_ / bytesPerSample() : -1; }
    // Magnitude of bin k (0 .. n/2 - 1) of the last whole chunk.
    double magnitude(WordInt k) const { return batchMagnitude(buffers_, current_, k); }
    // The bytes to read and read so far, for progress indications; the
    // total is 0 when unknown.
    long long fileBytes() const { return input_.totalBytes; }
    long long bytesRead() const { return ::bytesRead(input_); }
    // Samples the level rule clipped so far (0 on the decoder's own path).
    long long clippedSamples() const { return ::clippedSamples(input_); }
    const ToolInput& input() const { return input_; }

private:
    void prepareBuffers(WordInt n);

    ToolInput input_;
    long long dataBytes_ = -1;
    ChunkArrival arrival_;
    WordInt n_ = 0;
    bool tables_ = false;
    std::vector<double> chunk_, window_, magnitudes_;
    std::vector<unsigned char> samples_;
    ChunkBuffers buffers_ = {};
    ChunkScreen screen_;
    DcWatch dc_;
    // The decoder reads a batch of chunks at a time; next() hands them out.
    ChunkBatch batch_;
    int current_ = -1;
    bool batchEndPending_ = false;
};

// Runs `each` on every whole chunk of the recording, in order, to its end.
// Returns an empty string, or the message for a read error. progress, when
// given, is called now and then with the fraction of the file done.
std::string forEachChunk(Recording& recording, const std::function<void(const ChunkMeasurement&)>& each,
                         void (*progress)(double) = nullptr);
