#include "chunk_loop.h"

#include "chunk_window.h"
#include "lane_engine.h"
#include "realfftf.h"

namespace {

// The widest lane engine, up to the active set's, that the batch has room
// for and that `chunks` chunks fill; none where no engine fits (chunks
// shorter than a vector, or too few of them).
LaneEngine engineFor(WordInt n, int capacity, int chunks, InstructionSet widest)
{
    LaneEngine chosen = {"none", 0, nullptr};
    for (InstructionSet set : kInstructionSets) {
        const LaneEngine engine = laneEngine(set);
        if (static_cast<int>(set) <= static_cast<int>(widest) && engine.lanes >= 2 && engine.lanes <= capacity &&
            engine.lanes <= chunks && n >= 4)
            chosen = engine;
    }
    return chosen;
}

}  // namespace

std::size_t chunkBufferDoubles(WordInt n, int capacity)
{
    // Room for the widest engine that fits the batch, whichever is in use.
    const int lanes = engineFor(n, capacity, capacity, widestInstructionSet()).lanes;
    return static_cast<std::size_t>(n) * static_cast<std::size_t>(lanes > 1 ? lanes : 1);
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
    // Side by side in the widest lanes, what is left in narrower ones.
    int c = 0;
    for (LaneEngine engine; (engine = engineFor(n, buffers.capacity, batch.whole - c, activeInstructionSet())).lanes > 1;
         c += engine.lanes)
        engine.transform(rawChunk(c), width, buffers.windowTable, buffers.chunkBuffer, n, layout.magnitudes + c,
                         layout.stride);
    for (; c < batch.whole; c++) {
        windowChunk(rawChunk(c), width, buffers.windowTable, buffers.chunkBuffer, n);
        RealFFTWithMagnitudes(buffers.chunkBuffer, layout.magnitudes + c, layout.stride);
    }
    if (batch.whole > 0)
        measureBatch(batch.whole, n, layout, batch.measured, buffers.snrWanted);
}
