#include "chunk_loop.h"

#include "realfftf.h"

void analyseNextChunks(WavInput& wav, WordInt n, const ChunkBuffers& buffers, ChunkBatch& batch)
{
    batch.whole = 0;
    batch.last = ChunkOutcome::Whole;
    while (batch.whole < buffers.capacity) {
        double* chunk = buffers.chunkBuffer + static_cast<std::ptrdiff_t>(batch.whole) * n;
        batch.last = readChunk(wav, n, buffers.sampleBuffer, buffers.windowTable, chunk);
        if (batch.last != ChunkOutcome::Whole)
            break;
        RealFFT(chunk);
        batch.whole++;
    }
    if (batch.whole > 0)
        measureChunks(buffers.chunkBuffer, batch.whole, n, {buffers.magnitudeBuffer, magnitudeStride(buffers.capacity)},
                      batch.measured);
}
