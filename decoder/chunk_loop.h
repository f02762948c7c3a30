// The chunk loop's reading and measuring: up to a batch of whole chunks at a
// time, read, then windowed, transformed and measured side by side. The
// decoder and the companion tools share it, so they see every chunk with the
// same bits.
#pragma once

#include "chunk_measure.h"
#include "chunk_screen.h"
#include "target.h"
#include "tone_analysis.h"
#include "wav_input.h"

#include <cstddef>

struct ChunkBuffers {
    // chunkBufferDoubles(n, capacity) doubles: the transforms' work, a chunk
    // at a time or the lane engine's chunks side by side
    double* chunkBuffer = nullptr;
    double* windowTable = nullptr;          // n doubles, filled by fillWindow
    double* magnitudeBuffer = nullptr;      // magnitudeBufferDoubles(n, capacity) doubles
    unsigned char* sampleBuffer = nullptr;  // sampleBufferBytes(n, capacity, width) bytes: the batch's raw chunks
    int capacity = 1;                       // chunkBatchCapacity(n), or 1
    SnrWanted snrWanted = {};               // every chunk's SNR, unless a run wants only its rows'
    // For a run that wants only its rows: chunks the screen proves to be
    // none are not measured (screened), and the magnitudes of a batch are
    // no longer in file order.
    ChunkScreen* screen = nullptr;
};

// The sizes of the buffers for a batch of `capacity` chunks of n samples:
// room for the chunks transformed side by side (n doubles for one at a
// time), and for the raw samples of the whole batch.
std::size_t chunkBufferDoubles(WordInt n, int capacity);
std::size_t sampleBufferBytes(WordInt n, int capacity, int sampleBytes);

// What one call read: `whole` whole chunks, measured in file order, then the
// outcome that ended the batch (Whole when the batch simply filled up).
struct ChunkBatch {
    int whole = 0;
    ChunkOutcome last = ChunkOutcome::Whole;
    ChunkMeasurement measured[kMaxChunkBatch];
};

// Whether the next chunk can be read without waiting; a live input says no
// when its bytes have not arrived yet, so that the batch is measured now.
struct ChunkArrival {
    bool (*nextChunkReady)(void* context) = nullptr;
    void* context = nullptr;
};

// The FFT tables must exist for n (InitializeFFT). Reads a batch in one
// read (with an arrival test, chunk after chunk until the next chunk is not
// there yet), up to the first read that gives anything but a whole chunk,
// with the outcomes one chunk at a time would give.
void analyseNextChunks(WavInput& wav, WordInt n, const ChunkBuffers& buffers, ChunkBatch& batch,
                       ChunkArrival arrival = {});

// Magnitude of bin k of chunk c of the last batch.
inline double batchMagnitude(const ChunkBuffers& buffers, int c, WordInt k)
{
    return buffers.magnitudeBuffer[static_cast<std::ptrdiff_t>(k) * buffers.capacity + c];
}
