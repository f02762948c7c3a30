// The transform alone and the whole analysis of a chunk at N = 128 .. 1024:
// the plain reference, every butterfly kernel, and FFTW's double-precision
// r2c (plan made once) in the same binary. Times are per chunk.
#include "butterflies.h"
#include "chunk_loop.h"
#include "chunk_measure.h"
#include "chunk_window.h"
#include "lane_engine.h"
#include "chunk_screen.h"
#include "screen_engine.h"
#include "fftw_measure.h"
#include "realfftf.h"
#include "realfftf_reference.h"
#include "tone_analysis_reference.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// A windowed chunk of 16-bit noise, as the chunk loop hands it over.
std::vector<double> noiseChunk(int n)
{
    // Fixed seeds make the input the same for each benchmark of a given n, so the timings compare
    // the code and not the noise. The levels stay within ±3000, well inside 16 bits, and the
    // window is already multiplied in, so the timed loops that start from this chunk do no
    // windowing.
    std::vector<double> window(static_cast<std::size_t>(n)), x(static_cast<std::size_t>(n));
    fillWindow(window.data(), n);
    std::mt19937 random(52);
    std::uniform_int_distribution<int> level(-3000, 3000);
    for (int i = 0; i < n; i++)
        x[static_cast<std::size_t>(i)] = level(random) * window[static_cast<std::size_t>(i)];
    return x;
}

// The baseline for the kernels below. The transform is handed a single buffer, so each pass
// refills it from the untouched input first. That copy is inside the timed loop, as it is for the
// kernels and for FFTW, and so weighs on all three alike.
void transformReference(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    InitializeFFT(n);
    const std::vector<double> input = noiseChunk(n);
    std::vector<double> buffer(input.size());
    for (auto _ : state) {
        buffer = input;
        RealFFTReference(buffer.data());
        benchmark::DoNotOptimize(buffer.data());
    }
    EndFFT();
}

// Times RealFFT with the kernel of one given set. An unsupported set returns before InitializeFFT,
// so that path has nothing to release.
void transformKernel(benchmark::State& state, InstructionSet set)
{
    const int n = static_cast<int>(state.range(0));
    if (!runsHere(set)) {
        state.SkipWithError("kernel not supported here");
        return;
    }
    // The set is in force only around InitializeFFT, and the widest one is put back before the
    // loop. This relies on InitializeFFT settling which kernel RealFFT uses. Without the reset the
    // choice would leak into later benchmarks, such as chunkLanes, which asks for the active set.
    useInstructionSet(set);
    InitializeFFT(n);
    useWidestInstructionSet();
    const std::vector<double> input = noiseChunk(n);
    std::vector<double> buffer(input.size());
    for (auto _ : state) {
        buffer = input;
        RealFFT(buffer.data());
        benchmark::DoNotOptimize(buffer.data());
    }
    EndFFT();
}

void transformFftw(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    double* in = fftw_alloc_real(static_cast<std::size_t>(n));
    // A real transform of n samples gives n/2 + 1 complex bins, 65 for n = 128, so the output
    // needs one more than half the length.
    fftw_complex* out = fftw_alloc_complex(static_cast<std::size_t>(n / 2 + 1));
    // Planning with FFTW_MEASURE runs trial transforms that overwrite both arrays, so the input
    // may be copied in only afterwards. The plan is made outside the loop, and its cost stays out
    // of the times.
    fftw_plan plan = fftw_plan_dft_r2c_1d(n, in, out, FFTW_MEASURE);
    const std::vector<double> input = noiseChunk(n);
    for (auto _ : state) {
        std::copy(input.begin(), input.end(), in);
        fftw_execute(plan);
        benchmark::DoNotOptimize(out);
    }
    fftw_destroy_plan(plan);
    fftw_free(out);
    fftw_free(in);
}

// A whole chunk's analysis: transform, magnitudes, peak, noise and SNR.
void chunkReference(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    InitializeFFT(n);
    const std::vector<double> input = noiseChunk(n);
    std::vector<double> buffer(input.size()), magnitudes(input.size());
    for (auto _ : state) {
        buffer = input;
        RealFFTReference(buffer.data());
        benchmark::DoNotOptimize(measureChunkReference(buffer.data(), magnitudes.data(), n));
    }
    EndFFT();
}

// The same for a batch of chunks measured side by side, time per chunk.
void chunkBatched(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    InitializeFFT(n);
    // One iteration handles this many chunks, all made from the same input. It must not exceed
    // kMaxChunkBatch, the size of the results array.
    const int capacity = chunkBatchCapacity(n);
    const std::vector<double> input = noiseChunk(n);
    std::vector<double> buffer(input.size()), magnitudes(magnitudeBufferDoubles(n, capacity));
    const MagnitudeLayout layout = {magnitudes.data(), capacity};
    ChunkMeasurement measured[kMaxChunkBatch];
    for (auto _ : state) {
        for (int c = 0; c < capacity; c++) {
            buffer = input;
            // Chunks go through the one buffer in turn, but their magnitudes interleave: chunk c
            // starts at double c and steps by capacity. With a capacity of 8, chunk 3 fills
            // doubles 3, 11, 19 and so on. The layout given to measureBatch must carry the same
            // step.
            RealFFTWithMagnitudes(buffer.data(), magnitudes.data() + c, capacity);
        }
        measureBatch(capacity, n, layout, measured);
        benchmark::DoNotOptimize(measured);
    }
    // An inverted rate is the time divided by the count, so this gives seconds per chunk: 1000
    // iterations of 8 chunks in 16 ms make 16 ms / 8000 = 2 microseconds. The benchmark's own time
    // column is per batch.
    state.counters["ns_per_chunk"] = benchmark::Counter(static_cast<double>(state.iterations()) * capacity,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    EndFFT();
}

// Raw 16-bit noise for `chunks` chunks, as the reader leaves a batch.
std::vector<unsigned char> rawNoise(int n, int chunks)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int> level(-3000, 3000);
    std::vector<unsigned char> raw;
    for (int i = 0; i < n * chunks; i++) {
        // The cast wraps negative levels modulo 65536, which gives their two's complement: -2
        // becomes 0xfffe. The low byte goes first, as in a WAV file, so that is stored as fe, ff.
        const auto word = static_cast<std::uint16_t>(level(random));
        raw.push_back(static_cast<unsigned char>(word & 0xff));
        raw.push_back(static_cast<unsigned char>(word >> 8));
    }
    return raw;
}

// The transform with its window and moduli on a lane engine, four (AVX) or
// two (SSE2) chunks per call; time per chunk.
void transformLanes(benchmark::State& state, InstructionSet set)
{
    const int n = static_cast<int>(state.range(0));
    if (!runsHere(set)) {
        state.SkipWithError("engine not supported here");
        return;
    }
    const LaneEngine engine = laneEngine(set);
    InitializeFFT(n);
    // The work area holds all lanes at once, n doubles for each. The engine applies the window
    // itself, so it gets raw bytes and needs no fresh copy of the input per pass.
    std::vector<double> window(static_cast<std::size_t>(n)), work(static_cast<std::size_t>(n * engine.lanes));
    fillWindow(window.data(), n);
    const std::vector<unsigned char> raw = rawNoise(n, engine.lanes);
    std::vector<double> magnitudes(static_cast<std::size_t>(n / 2 * engine.lanes));
    for (auto _ : state) {
        // The 2 is the bytes per sample of rawNoise. The last argument is the step between one
        // chunk's magnitudes, here just the lane count, since the buffer holds a single call's
        // chunks: 64 * 4 = 256 doubles for n = 128 and four lanes.
        engine.transform(raw.data(), 2, window.data(), work.data(), n, magnitudes.data(), engine.lanes);
        benchmark::DoNotOptimize(magnitudes.data());
    }
    state.counters["ns_per_chunk"] = benchmark::Counter(static_cast<double>(state.iterations()) * engine.lanes,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    EndFFT();
}

// The screen's float transform and summary, sixteen (AVX-512) or eight
// (AVX) chunks per call; time per chunk.
void screenLanes(benchmark::State& state, InstructionSet set)
{
    const int n = static_cast<int>(state.range(0));
    // An engine with no lanes marks a set without a usable screen. The test comes before any
    // setup, and it also keeps a zero out of the buffer sizes and the per-chunk count.
    if (screenEngine(set).lanes == 0) {
        state.SkipWithError("screen not supported here");
        return;
    }
    // The set stays selected through prepareChunkScreen, because the engine is taken from the
    // prepared screen and has to be the one for this set. Only then is the widest set restored.
    useInstructionSet(set);
    InitializeFFT(n);
    std::vector<double> window(static_cast<std::size_t>(n));
    fillWindow(window.data(), n);
    // The decoder's own float tables and buffers, for this set's engine.
    ChunkScreen screen;
    // A default tracker and 8000 Hz stand for a recording here; the band limits passed to the
    // engine below come from this call.
    prepareChunkScreen(screen, n, kMaxChunkBatch, window.data(), ToneTracker{}, 8000);
    useWidestInstructionSet();
    const ScreenEngine engine = screen.engine;
    const std::vector<unsigned char> raw = rawNoise(n, engine.lanes);
    ScreenSummary summaries[kMaxChunkBatch];
    for (auto _ : state) {
        engine.transform(raw.data(), 2, screen.window, screen.sinTable, screen.work, screen.powers, n,
                         screen.limits.bandFirst, screen.limits.bandLast, summaries);
        benchmark::DoNotOptimize(summaries);
    }
    state.counters["ns_per_chunk"] = benchmark::Counter(static_cast<double>(state.iterations()) * engine.lanes,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Pairs with prepareChunkScreen. The engine works in the screen's window, table and buffers,
    // so they can go only after the loop.
    releaseChunkScreen(screen);
    EndFFT();
}

// A whole batch as the chunk loop analyses it: raw samples windowed and
// transformed side by side, then measured; time per chunk.
void chunkLanes(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    InitializeFFT(n);
    const int capacity = chunkBatchCapacity(n);
    // Takes whichever set is active, which is why the benchmarks that select a set restore the
    // widest one.
    const LaneEngine engine = laneEngine(activeInstructionSet());
    std::vector<double> window(static_cast<std::size_t>(n)), work(chunkBufferDoubles(n, capacity));
    std::vector<double> magnitudes(magnitudeBufferDoubles(n, capacity));
    fillWindow(window.data(), n);
    const std::vector<unsigned char> raw = rawNoise(n, capacity);
    const MagnitudeLayout layout = {magnitudes.data(), capacity};
    ChunkMeasurement measured[kMaxChunkBatch];
    for (auto _ : state) {
        // Each call fills the next group of columns in the batch. With n = 256, capacity 8 and 4
        // lanes, the second call has c = 4: it reads from byte 2 * 256 * 4 = 2048 and writes from
        // double 4 with step 8. The capacity has to be a multiple of the lanes for measureBatch to
        // find every column filled.
        for (int c = 0; c + engine.lanes <= capacity; c += engine.lanes)
            engine.transform(raw.data() + 2 * n * c, 2, window.data(), work.data(), n, magnitudes.data() + c, capacity);
        measureBatch(capacity, n, layout, measured);
        benchmark::DoNotOptimize(measured);
    }
    state.counters["ns_per_chunk"] = benchmark::Counter(static_cast<double>(state.iterations()) * capacity,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    EndFFT();
}

// The same on FFTW's r2c, measured the straightforward way (fftw_measure.h).
void chunkFftw(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    double* in = fftw_alloc_real(static_cast<std::size_t>(n));
    fftw_complex* out = fftw_alloc_complex(static_cast<std::size_t>(n / 2 + 1));
    fftw_plan plan = fftw_plan_dft_r2c_1d(n, in, out, FFTW_MEASURE);
    const std::vector<double> input = noiseChunk(n);
    // Only n/2 magnitudes are needed, since measureFftwSpectrum leaves out the topmost bin of the
    // transform.
    std::vector<double> magnitude(static_cast<std::size_t>(n / 2));
    for (auto _ : state) {
        std::copy(input.begin(), input.end(), in);
        fftw_execute(plan);
        benchmark::DoNotOptimize(measureFftwSpectrum(out, n, magnitude.data()));
    }
    fftw_destroy_plan(plan);
    fftw_free(out);
    fftw_free(in);
}

// Doubling gives four runs per benchmark: 128, 256, 512 and 1024.
void lengths(benchmark::internal::Benchmark* b)
{
    for (int n = 128; n <= 1024; n *= 2)
        b->Arg(n);
}

}  // namespace

BENCHMARK(transformReference)->Apply(lengths);
// The captured set becomes the function's second argument, and the middle word goes into the
// reported name. All sets are registered on every processor; those it lacks show up as skipped.
BENCHMARK_CAPTURE(transformKernel, plain, InstructionSet::Plain)->Apply(lengths);
BENCHMARK_CAPTURE(transformKernel, sse2, InstructionSet::Sse2)->Apply(lengths);
BENCHMARK_CAPTURE(transformKernel, avx, InstructionSet::Avx)->Apply(lengths);
BENCHMARK_CAPTURE(transformLanes, sse2, InstructionSet::Sse2)->Apply(lengths);
BENCHMARK_CAPTURE(transformLanes, avx, InstructionSet::Avx)->Apply(lengths);
BENCHMARK_CAPTURE(transformLanes, avx512, InstructionSet::Avx512)->Apply(lengths);
BENCHMARK_CAPTURE(screenLanes, avx, InstructionSet::Avx)->Apply(lengths);
BENCHMARK_CAPTURE(screenLanes, avx512, InstructionSet::Avx512)->Apply(lengths);
BENCHMARK(transformFftw)->Apply(lengths);
BENCHMARK(chunkReference)->Apply(lengths);
BENCHMARK(chunkBatched)->Apply(lengths);
BENCHMARK(chunkLanes)->Apply(lengths);
BENCHMARK(chunkFftw)->Apply(lengths);

BENCHMARK_MAIN();
