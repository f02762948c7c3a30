#include "chunk_loop.h"

#include "realfftf.h"

void analyseNextChunks(WavInput& wav, WordInt n, const ChunkBuffers& buffers, ChunkBatch& batch,
                       ChunkArrival arrival)
{
    batch.whole = 0;
    batch.last = ChunkOutcome::Whole;
    const MagnitudeLayout layout = {buffers.magnitudeBuffer, buffers.capacity};
    while (batch.whole < buffers.capacity) {
        if (batch.whole > 0 && arrival.nextChunkReady != nullptr && !arrival.nextChunkReady(arrival.context))
            break;
        batch.last = readChunk(wav, n, buffers.sampleBuffer, buffers.windowTable, buffers.chunkBuffer);
        if (batch.last != ChunkOutcome::Whole)
            break;
        RealFFTWithMagnitudes(buffers.chunkBuffer, layout.magnitudes + batch.whole, layout.stride);
        batch.whole++;
    }
    if (batch.whole > 0)
        measureBatch(batch.whole, n, layout, batch.measured);
}
