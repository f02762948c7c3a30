// The chunk loop's reading and measuring: up to a batch of whole chunks at a
// time, read, windowed, transformed and measured. The decoder and the
// companion tools share it, so they see every chunk with the same bits.
#pragma once

#include "chunk_measure.h"
#include "target.h"
#include "tone_analysis.h"
#include "wav_input.h"

struct ChunkBuffers {
    double* chunkBuffer;      // n doubles: the windowed chunk, then its spectrum
    double* windowTable;      // n doubles, filled by fillWindow
    double* magnitudeBuffer;  // magnitudeBufferDoubles(n, capacity) doubles
    unsigned char* sampleBuffer;  // n samples of the file's width
    int capacity;             // chunkBatchCapacity(n), or 1
};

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

// The FFT tables must exist for n (InitializeFFT). Reads chunk after chunk
// until the batch is full, a read gives anything but a whole chunk, or
// (with an arrival test) the next chunk is not there yet, so the file is
// read exactly as one chunk at a time would read it.
void analyseNextChunks(WavInput& wav, WordInt n, const ChunkBuffers& buffers, ChunkBatch& batch,
                       ChunkArrival arrival = {});

// Magnitude of bin k of chunk c of the last batch.
inline double batchMagnitude(const ChunkBuffers& buffers, int c, WordInt k)
{
    return buffers.magnitudeBuffer[static_cast<std::ptrdiff_t>(k) * buffers.capacity + c];
}
