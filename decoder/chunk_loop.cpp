#include "chunk_loop.h"

#include "chunk_window.h"
#include "lane_engine.h"
#include "realfftf.h"

namespace {

// The lane engine where the batch has room for its lanes and the chunks
// are long enough to fill its vectors; none otherwise.
LaneEngine engineFor(WordInt n, int capacity)
{
    const LaneEngine engine = laneEngine(activeInstructionSet());
    if (engine.lanes < 2 || capacity < engine.lanes || n < 4)
        return {"none", 0, nullptr};
    return engine;
}

}  // namespace

std::size_t chunkBufferDoubles(WordInt n, int capacity)
{
    // Room for the widest engine, whichever is in use.
    const int widest = laneEngine(widestInstructionSet()).lanes;
    const bool sideBySide = widest > 1 && capacity >= widest && n >= 4;
    return static_cast<std::size_t>(n) * static_cast<std::size_t>(sideBySide ? widest : 1);
}

std::size_t sampleBufferBytes(WordInt n, int capacity, int sampleBytes)
{
    return static_cast<std::size_t>(n) * static_cast<std::size_t>(capacity) * static_cast<std::size_t>(sampleBytes);
}

void analyseNextChunks(WavInput& wav, WordInt n, const ChunkBuffers& buffers, ChunkBatch& batch,
                       ChunkArrival arrival)
{
    batch.whole = 0;
    batch.last = ChunkOutcome::Whole;
    const int width = sampleBytes(wav);
    const std::ptrdiff_t chunkBytes = static_cast<std::ptrdiff_t>(n) * width;
    auto rawChunk = [&](int c) { return buffers.sampleBuffer + c * chunkBytes; };
    while (batch.whole < buffers.capacity) {
        if (batch.whole > 0 && arrival.nextChunkReady != nullptr && !arrival.nextChunkReady(arrival.context))
            break;
        batch.last = readChunk(wav, n, rawChunk(batch.whole));
        if (batch.last != ChunkOutcome::Whole)
            break;
        batch.whole++;
    }

    const MagnitudeLayout layout = {buffers.magnitudeBuffer, buffers.capacity};
    const LaneEngine engine = engineFor(n, buffers.capacity);
    int c = 0;
    for (; engine.lanes > 1 && c + engine.lanes <= batch.whole; c += engine.lanes)
        engine.transform(rawChunk(c), width, buffers.windowTable, buffers.chunkBuffer, n, layout.magnitudes + c,
                         layout.stride);
    for (; c < batch.whole; c++) {
        windowChunk(rawChunk(c), width, buffers.windowTable, buffers.chunkBuffer, n);
        RealFFTWithMagnitudes(buffers.chunkBuffer, layout.magnitudes + c, layout.stride);
    }
    if (batch.whole > 0)
        measureBatch(batch.whole, n, layout, batch.measured, buffers.snrWanted);
}
