#include "chunk_loop.h"

#include "chunk_window.h"
#include "lane_engine.h"
#include "realfftf.h"

#include <cstring>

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

// Marks the chunks of the batch the screen proves to make no row, in groups
// of its lanes; returns how many. A batch in which it screened out under a
// quarter sends it to rest for 1, 2, 4 .. 64 batches, so that a recording
// with a tone in nearly every chunk pays for it only now and then.
int screenChunks(ChunkScreen& screen, const unsigned char* samples, int width, WordInt n, int count, Screened* screened,
                 float* snrs)
{
    if (screen.restingBatches > 0) {
        screen.restingBatches--;
        return 0;
    }
    const int lanes = screen.engine.lanes;
    const std::ptrdiff_t chunkBytes = static_cast<std::ptrdiff_t>(n) * width;
    int out = 0, tried = 0;
    for (int c = 0; c + lanes <= count; c += lanes) {
        ScreenSummary summaries[kMaxChunkBatch];
        screen.engine.transform(samples + c * chunkBytes, width, screen.window, screen.sinTable, screen.work,
                                screen.powers, n, screen.limits.bandFirst, screen.limits.bandLast, summaries);
        for (int l = 0; l < lanes; l++) {
            screened[c + l] = screenVerdict(screen, summaries[l], snrs[c + l]);
            out += screened[c + l] != Screened::No ? 1 : 0;
        }
        tried += lanes;
    }
    if (tried > 0 && 4 * out < tried) {
        screen.restingBatches = screen.nextRest;
        screen.nextRest = screen.nextRest < 64 ? 2 * screen.nextRest : 64;
    } else if (tried > 0) {
        screen.nextRest = 1;
    }
    screen.screenedChunks += out;
    return out;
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

void analyseNextChunks(WavInput& wav, WordInt n, const ChunkBuffers& buffers, ChunkBatch& batch, ChunkArrival arrival)
{
    batch.whole = 0;
    batch.last = ChunkOutcome::Whole;
    const int width = sampleBytes(wav);
    const std::ptrdiff_t chunkBytes = static_cast<std::ptrdiff_t>(n) * width;
    auto rawChunk = [&](int c) { return buffers.sampleBuffer + c * chunkBytes; };
    // A file is read a batch at a time; a live input chunk by chunk, so that
    // what has arrived is measured without waiting for more.
    if (arrival.nextChunkReady == nullptr)
        batch.whole = readChunks(wav, n, buffers.capacity, rawChunk(0), batch.last);
    while (arrival.nextChunkReady != nullptr && batch.whole < buffers.capacity) {
        if (batch.whole > 0 && !arrival.nextChunkReady(arrival.context))
            break;
        batch.last = readChunk(wav, n, rawChunk(batch.whole));
        if (batch.last != ChunkOutcome::Whole)
            break;
        batch.whole++;
    }

    // The screen first; the chunks it leaves move up, in order, to be
    // measured exactly.
    Screened screened[kMaxChunkBatch] = {};
    float screenedSnrs[kMaxChunkBatch] = {};
    int exact = batch.whole;
    if (buffers.screen != nullptr && buffers.screen->engine.lanes > 0 &&
        screenChunks(*buffers.screen, buffers.sampleBuffer, width, n, batch.whole, screened, screenedSnrs) > 0) {
        exact = 0;
        for (int c = 0; c < batch.whole; c++) {
            if (screened[c] != Screened::No)
                continue;
            if (exact != c)
                std::memcpy(rawChunk(exact), rawChunk(c), static_cast<std::size_t>(chunkBytes));
            exact++;
        }
    }

    // A thinned batch's magnitudes lie closer together, so that the chains
    // that run down its bins touch no more of the buffer than it needs.
    int stride = buffers.capacity;
    if (exact < batch.whole && stride >= 4) {
        stride = 4;
        while (stride < exact)
            stride *= 2;
    }
    const MagnitudeLayout layout = {buffers.magnitudeBuffer, stride};
    // Side by side in the widest lanes, what is left in narrower ones.
    int c = 0;
    for (LaneEngine engine; (engine = engineFor(n, buffers.capacity, exact - c, activeInstructionSet())).lanes > 1;
         c += engine.lanes)
        engine.transform(rawChunk(c), width, buffers.windowTable, buffers.chunkBuffer, n, layout.magnitudes + c,
                         layout.stride);
    for (; c < exact; c++) {
        windowChunk(rawChunk(c), width, buffers.windowTable, buffers.chunkBuffer, n);
        RealFFTWithMagnitudes(buffers.chunkBuffer, layout.magnitudes + c, layout.stride);
    }
    ChunkMeasurement* measured = batch.measured;
    ChunkMeasurement thinned[kMaxChunkBatch];
    if (exact < batch.whole)
        measured = thinned;
    if (exact > 0)
        measureBatch(exact, n, layout, measured, buffers.snrWanted);
    if (buffers.screen != nullptr) {
        for (int e = 0; e < exact; e++)
            noteMeasured(*buffers.screen, measured[e]);
    }
    if (exact == batch.whole)
        return;
    for (int b = 0, e = 0; b < batch.whole; b++) {
        if (screened[b] == Screened::No) {
            batch.measured[b] = measured[e++];
            continue;
        }
        batch.measured[b] = ChunkMeasurement{};
        batch.measured[b].screened = screened[b];
        if (screened[b] == Screened::InBand) {
            batch.measured[b].peakBin = buffers.screen->limits.bandFirst;
            batch.measured[b].snrDb = screenedSnrs[b];
        }
    }
}
