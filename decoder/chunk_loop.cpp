#include "chunk_loop.h"

#include "realfftf.h"

ChunkOutcome analyseNextChunk(WavInput& wav, WordInt n, const ChunkBuffers& buffers, ChunkMeasurement& measured)
{
    const ChunkOutcome outcome = readChunk(wav, n, buffers.sampleBuffer, buffers.windowTable, buffers.chunkBuffer);
    if (outcome == ChunkOutcome::Whole) {
        RealFFT(buffers.chunkBuffer);
        measured = measureChunk(buffers.chunkBuffer, buffers.magnitudeBuffer, n);
    }
    return outcome;
}
