// The input recording: header checks, the data chunk, and one chunk of raw
// samples at a time (windowChunk centres and windows them).
#pragma once

#include "input_stream.h"
#include "target.h"

#include <cstdint>
#include <cstdio>

struct WavInput {
    InputStream input;
    std::int32_t sampleRate = 0;
    std::int16_t channels = 0;
    std::int16_t bitsPerSample = 0;
    // The format chunk's encoding tag (1 for PCM), which the decoder itself
    // does not check; the companion tools send other encodings elsewhere.
    std::uint16_t formatTag = 0;
    // The data chunk's stated length bounds the samples; a length of 0 (a
    // recorder that never patched it) means "to the end of the file".
    bool dataBounded = false;
    std::uint32_t dataBytesLeft = 0;
    // A stream from a pipe: the lengths that recorders write when they
    // cannot know the length (0xFFFFFFFF, 0x80000000, 0x7FFFF000, and 0)
    // also mean "until the stream ends" instead of being refused.
    bool streamLengths = false;
};

// Whether a data chunk's stated length is one a streaming recorder writes
// for "unknown": ffmpeg's 0xFFFFFFFF, arecord's 0x80000000, sox's 0x7FFFF000.
bool isStreamPlaceholder(std::uint32_t length);

// Reads and checks the header and leaves the file at the first sample.
// Returns the console line of the first check that fails, or nullptr.
const char* readWavHeader(WavInput& wav);

// Lines readWavHeader returns that callers tell apart: it returns these
// very texts, so a caller compares pointers, not words.
extern const char kNoWavSignature[];
extern const char kStereoRefused[];
extern const char kSampleBitsRefused[];

enum class ChunkOutcome {
    EndOfInput,  // nothing more to read: the chunk loop ends
    Short,       // fewer than n samples: the chunk is dropped
    Whole,       // sampleBuffer holds n samples
    ReadError,   // the stream reported an error other than its end
};

// Reads the next chunk, n samples of the file's width (n or 2n bytes), in
// one block read into sampleBuffer.
ChunkOutcome readChunk(WavInput& wav, WordInt n, unsigned char* sampleBuffer);

// Up to `count` chunks in one read, with the outcomes that many calls of
// readChunk would give: returns the number of whole chunks; `last` is the
// outcome after them (Whole when all count were whole).
int readChunks(WavInput& wav, WordInt n, int count, unsigned char* sampleBuffer, ChunkOutcome& last);

// Bytes per sample: 1 or 2.
inline int sampleBytes(const WavInput& wav)
{
    return wav.bitsPerSample == 8 ? 1 : 2;
}
