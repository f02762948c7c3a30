// The fast transform and measurement against the plain step-by-step
// reference, bit for bit: spectra, measurements and whole reports, at every
// N from 2 to 4096, on random and generated inputs.
#include "butterflies.h"
#include "chunk_loop.h"
#include "chunk_window.h"
#include "lane_engine.h"
#include "realfftf.h"
#include "realfftf_reference.h"
#include "tone_analysis_reference.h"
#include "wav_image.h"

#include "beacon_pass.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Runs the optimised transform, magnitude and measurement routines beside plain reference versions
// and requires identical bits, so a rounding difference in the last place already fails. The tests
// climb in layers: single transforms, lane engines that take several chunks at once, batched
// measurement, then whole recordings decoded to a text report. Transforms take their length from
// the InitializeFFT call before them, not from an argument, so each length runs between
// InitializeFFT and EndFFT. The chosen instruction set is likewise shared state: tests that switch
// it put the widest back when they finish. Random inputs come from fixed seeds, so a failure can
// be repeated.
std::vector<int> everyFftLength()
{
    std::vector<int> lengths;
    // Both ends are included, so the loop gives twelve lengths; at N=2 there is a single bin, the
    // smallest case for the index arithmetic of the tests.
    for (int n = 2; n <= 4096; n *= 2)
        lengths.push_back(n);
    return lengths;
}

// Comparing bytes is stricter than ==: it tells -0.0 from 0.0, and it accepts two NaNs when their
// bits agree.
bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Inputs of every kind a transform meets: windowed 8- and 16-bit samples,
// wide random values, and sparse ones with many exact zeros.
std::vector<double> randomChunk(int n, int kind, std::mt19937_64& random)
{
    // The window is computed for each kind, though only kinds 0 and 1 multiply by it.
    std::vector<double> window(static_cast<std::size_t>(n));
    fillWindow(window.data(), n);
    std::vector<double> x(static_cast<std::size_t>(n));
    // The 8-bit levels are already centred on zero, as a stored byte is after 128 is taken off.
    std::uniform_int_distribution<int> level8(-128, 127), level16(-32768, 32767), sparse(0, 7);
    std::normal_distribution<double> wide(0.0, 1e6);
    for (int i = 0; i < n; i++) {
        const auto at = static_cast<std::size_t>(i);
        switch (kind) {
        case 0:
            x[at] = level8(random) * window[at];
            break;
        case 1:
            x[at] = level16(random) * window[at];
            break;
        case 2:
            x[at] = wide(random);
            break;
        default:
            // About one value in eight is non-zero, and it stays unwindowed, so many butterflies
            // add and subtract exact zeros.
            x[at] = sparse(random) == 0 ? level16(random) : 0.0;
            break;
        }
    }
    return x;
}

// The instruction sets whose kernels run here, narrowest first.
std::vector<InstructionSet> setsRunningHere()
{
    std::vector<InstructionSet> sets;
    for (InstructionSet set : kInstructionSets)
        if (runsHere(set))
            sets.push_back(set);
    return sets;
}

TEST(FastPath, EveryButterflyKernelGivesTheReferenceSpectrum)
{
    std::mt19937_64 random(52);
    for (int n : everyFftLength()) {
        // Chunks of every kind and their reference spectra and magnitudes.
        std::vector<std::vector<double>> inputs, spectra, moduli;
        // Opened for the reference alone. Its results are computed once per length and then serve
        // as the expected values for each instruction set.
        InitializeFFT(n);
        for (int kind = 0; kind < 4; kind++) {
            inputs.push_back(randomChunk(n, kind, random));
            // The transform works in place, so the spectrum starts as a copy and the untouched
            // input stays in inputs for the later runs.
            spectra.push_back(inputs.back());
            RealFFTReference(spectra.back().data());
            moduli.emplace_back(static_cast<std::size_t>(n));
            measureChunkReference(spectra.back().data(), moduli.back().data(), n);
        }
        EndFFT();
        for (InstructionSet set : setsRunningHere()) {
            // Chosen before InitializeFFT, so the tables and the transforms of this round both run
            // under the same set.
            useInstructionSet(set);
            InitializeFFT(n);
            for (int kind = 0; kind < 4; kind++) {
                const std::vector<double>& expected = spectra[static_cast<std::size_t>(kind)];
                const std::string where = std::string(butterflyKernels(set).name) + " N=" + std::to_string(n) +
                                          " kind " + std::to_string(kind);
                // A fresh copy is needed for each transform, because the call overwrites its input
                // with the spectrum.
                std::vector<double> got = inputs[static_cast<std::size_t>(kind)];
                RealFFT(got.data());
                for (int i = 0; i < n; i++) {
                    ASSERT_TRUE(sameBits(got[i], expected[i])) << where << " at " << i;
                }
                // With the magnitudes taken in the same pass, into a column of a batch.
                got = inputs[static_cast<std::size_t>(kind)];
                // Bin k of the batch column goes to index k * 3 + 1: at N=8 the four magnitudes
                // land at 1, 4, 7 and 10. A kernel that ignored the stride or the column offset
                // would leave -1.0 where a magnitude is expected.
                const int stride = 3;
                std::vector<double> magnitudes(static_cast<std::size_t>(n / 2 * stride), -1.0);
                RealFFTWithMagnitudes(got.data(), magnitudes.data() + 1, stride);
                // Taking magnitudes in the same pass must not alter the spectrum, so it is
                // compared again in full.
                for (int i = 0; i < n; i++) {
                    ASSERT_TRUE(sameBits(got[i], expected[i])) << where << " with magnitudes, at " << i;
                }
                for (int k = 0; k < n / 2; k++) {
                    ASSERT_TRUE(sameBits(magnitudes[static_cast<std::size_t>(k * stride + 1)],
                                         moduli[static_cast<std::size_t>(kind)][static_cast<std::size_t>(k)]))
                        << where << " magnitude of bin " << k;
                }
            }
            EndFFT();
        }
    }
    // The selection outlives this test, so it is put back for those that run after it in the same
    // process.
    useWidestInstructionSet();
}

enum class RawKind { Noise, Silence, Click };

// Raw samples of `chunks` chunks: noise with the extremes of each width
// among it, silence, or one full-scale sample per chunk in silence (exact
// zeros all through the transform, where only a zero's sign could go astray).
std::vector<unsigned char> rawChunks(int n, int chunks, int width, RawKind kind, std::mt19937_64& random)
{
    std::uniform_int_distribution<int> byte(0, 255), extreme(0, 9);
    // Eight-bit WAV samples are unsigned with their zero at 128, 16-bit ones signed with zero at
    // 0. This fill is the whole of the Silence kind and the background of Click.
    const unsigned char silent = width == 1 ? 128 : 0;
    std::vector<unsigned char> raw(static_cast<std::size_t>(n * chunks * width), silent);
    // About one byte in ten is forced to 0 or 255, the choice falling on the parity of a further
    // draw; the others are uniform. Bytes are drawn singly, so a 16-bit sample mixes two
    // independent draws.
    if (kind == RawKind::Noise) {
        for (unsigned char& b : raw)
            b = static_cast<unsigned char>(extreme(random) == 0 ? (byte(random) % 2 ? 255 : 0) : byte(random));
    }
    // The click of chunk c is at sample (c * 7 + 3) % n of that chunk. With n=8, width 2 and c=1
    // that is 10 % 8 = 2, so sample 10 of the buffer, whose high byte is at 10 * 2 + 1 = 21. The
    // low byte stays 0, which makes the value -32768; for 8 bits the byte 0 means -128.
    if (kind == RawKind::Click) {
        // The most negative sample, its high (or only) byte at a different place in each chunk.
        for (int c = 0; c < chunks; c++)
            raw[static_cast<std::size_t>((c * n + (c * 7 + 3) % n) * width + width - 1)] = width == 1 ? 0 : 0x80;
    }
    return raw;
}

// One call of the engine on `raw` gives each chunk's reference magnitudes in
// columns 2 .. 2 + lanes - 1 of a wider table and leaves the rest as it was.
void expectReferenceMagnitudes(const LaneEngine& engine, int n, int width, const std::vector<unsigned char>& raw,
                               const std::vector<double>& window, const std::string& where)
{
    // Three spare columns act as guards, two before the lanes and one after. With 4 lanes the
    // stride is 7: columns 2 to 5 are written, and 0, 1 and 6 must keep their -1.0, a value no
    // magnitude can have.
    const int stride = engine.lanes + 3;
    std::vector<double> magnitudes(static_cast<std::size_t>(n / 2 * stride), -1.0);
    // The work area is filled with 7.0 rather than zeros, so an engine that read it before writing
    // would give wrong magnitudes here.
    std::vector<double> work(static_cast<std::size_t>(n * engine.lanes), 7.0);
    engine.transform(raw.data(), width, window.data(), work.data(), n, magnitudes.data() + 2, stride);
    // The chunks lie one after another in raw, so chunk c starts at byte c * n * width. Each goes
    // through the step-by-step path alone; RealFFTReference takes no length, so the caller must
    // have called InitializeFFT(n).
    for (int c = 0; c < engine.lanes; c++) {
        std::vector<double> chunk(static_cast<std::size_t>(n));
        windowChunk(raw.data() + c * n * width, width, window.data(), chunk.data(), n);
        RealFFTReference(chunk.data());
        std::vector<double> expected(static_cast<std::size_t>(n));
        measureChunkReference(chunk.data(), expected.data(), n);
        for (int k = 0; k < n / 2; k++) {
            ASSERT_TRUE(sameBits(magnitudes[static_cast<std::size_t>(k * stride + 2 + c)],
                                 expected[static_cast<std::size_t>(k)]))
                << where << " chunk " << c << " bin " << k;
        }
    }
    // Checked on each row, so a store wider than the lanes is noticed even at the last bin.
    for (int k = 0; k < n / 2; k++) {
        for (int c : {0, 1, stride - 1})
            ASSERT_EQ(magnitudes[static_cast<std::size_t>(k * stride + c)], -1.0) << where;
    }
}

// Engines are fetched by set and called directly, so no set is selected here and none has to be
// restored at the end.
TEST(FastPath, EveryLaneEngineGivesTheReferenceMagnitudes)
{
    std::mt19937_64 random(29);
    const std::pair<RawKind, const char*> kinds[] = {
        {RawKind::Noise, "noise"}, {RawKind::Silence, "silence"}, {RawKind::Click, "click"}};
    for (int n : everyFftLength()) {
        InitializeFFT(n);
        std::vector<double> window(static_cast<std::size_t>(n));
        fillWindow(window.data(), n);
        for (InstructionSet set : setsRunningHere()) {
            const LaneEngine engine = laneEngine(set);
            // Zero lanes means that this set has no lane engine, and there is nothing to compare.
            if (engine.lanes == 0)
                continue;
            for (int width : {1, 2}) {
                for (const auto& [kind, name] : kinds) {
                    const std::string where = std::string(engine.name) + " N=" + std::to_string(n) + " " +
                                              std::to_string(8 * width) + "-bit " + name;
                    // One chunk per lane, drawn anew for each case, fills the engine exactly.
                    expectReferenceMagnitudes(engine, n, width, rawChunks(n, engine.lanes, width, kind, random), window,
                                              where);
                }
            }
        }
        EndFFT();
    }
}

// Uses EXPECT throughout, so one failing chunk shows all its differing fields, and the caller goes
// on to the next chunk.
void expectSameMeasurement(const ChunkMeasurement& got, const ChunkMeasurement& expected, const std::string& where)
{
    EXPECT_EQ(got.peakBin, expected.peakBin) << where;
    EXPECT_TRUE(sameBits(got.peakMag, expected.peakMag)) << where;
    EXPECT_TRUE(sameBits(got.noiseRms, expected.noiseRms)) << where;
    // With zero noise the ratio has no finite meaning, so the SNR is compared only where the
    // reference found noise.
    if (expected.noiseRms != 0.0f) {
        EXPECT_TRUE(sameBits(got.snrDb, expected.snrDb)) << where << ": " << got.snrDb << " vs " << expected.snrDb;
    }
}

TEST(FastPath, BatchedMeasurementGivesTheReferenceValues)
{
    std::mt19937_64 random(3);
    for (InstructionSet set : setsRunningHere()) {
        useInstructionSet(set);
        for (int n : everyFftLength()) {
            InitializeFFT(n);
            const int bins = n / 2;
            // Batches of every size in every layout, some chunks with ties for
            // the peak and some silent, so every lane sees every rule. Columns
            // past the count hold values that must not matter.
            for (int stride : {1, 4, 8, 16, 32}) {
                // Partly filled batches matter as much as full ones, since the kernels may work on
                // whole groups of columns while only the first count of them hold chunks.
                for (int count = 1; count <= stride; count++) {
                    std::vector<double> magnitudes(static_cast<std::size_t>(bins * stride), -1.0);
                    const MagnitudeLayout layout = {magnitudes.data(), stride};
                    std::vector<ChunkMeasurement> expected;
                    for (int c = 0; c < count; c++) {
                        // Adding count to the column shifts the kinds from one batch size to the
                        // next, so the same column meets different data. Columns 3, 8, 13 and so
                        // on are silenced just below.
                        std::vector<double> x = randomChunk(n, (c + count) % 4, random);
                        if (c % 5 == 3)
                            x.assign(x.size(), 0.0);
                        RealFFTWithMagnitudes(x.data(), magnitudes.data() + c, stride);
                        // The reference measures from the spectrum and the batch from the
                        // magnitudes, so both must get the tie: the two doubles of bin 1 are
                        // copied to the last bin, found through BitReversed, and its magnitude is
                        // copied too. At N=8 bins 1 and 3 tie. With two bins the last bin is bin 1
                        // itself, so there is no pair to make.
                        if (c % 3 == 1 && bins >= 4) {  // two bins of equal magnitude
                            x[BitReversed[bins - 1]] = x[BitReversed[1]];
                            x[BitReversed[bins - 1] + 1] = x[BitReversed[1] + 1];
                            magnitudes[static_cast<std::size_t>((bins - 1) * stride + c)] =
                                magnitudes[static_cast<std::size_t>(stride + c)];
                        }
                        std::vector<double> scratch(static_cast<std::size_t>(n));
                        expected.push_back(measureChunkReference(x.data(), scratch.data(), n));
                    }
                    // Taken after the ties are put in, so it is exactly what measureBatch
                    // receives.
                    const std::vector<double> before = magnitudes;
                    // Past the count nothing is measured, nor written.
                    ChunkMeasurement got[kMaxChunkBatch];
                    // No bin has the number -7, so a slot that still holds it was not written.
                    for (ChunkMeasurement& m : got)
                        m.peakBin = -7;
                    measureBatch(count, n, layout, got);
                    for (int c = count; c < kMaxChunkBatch; c++)
                        ASSERT_EQ(got[c].peakBin, -7) << instructionSetName(set) << " count " << count << " slot " << c;
                    // The measurement may use the layout as working space, but the chunks' own
                    // columns must be unchanged when it returns. Columns past the count are left
                    // out of this check.
                    for (int k = 0; k < bins; k++) {  // the batch's own columns come back as they were
                        for (int c = 0; c < count; c++) {
                            const auto at = static_cast<std::size_t>(k * stride + c);
                            ASSERT_TRUE(sameBits(magnitudes[at], before[at])) << "N=" << n << " bin " << k;
                        }
                    }
                    for (int c = 0; c < count; c++)
                        expectSameMeasurement(got[c], expected[static_cast<std::size_t>(c)],
                                              std::string(instructionSetName(set)) + " N=" + std::to_string(n) +
                                                  " stride " + std::to_string(stride) + " count " +
                                                  std::to_string(count) + " chunk " + std::to_string(c));
                }
            }
            EndFFT();
        }
    }
    useWidestInstructionSet();
}

// A later bin takes over by exceeding the single-precision value held, even
// when its own magnitude rounds to that same value; the held value then stays.
TEST(FastPath, ATakeoverNeedsOnlyToExceedTheHeldSingle)
{
    const int n = 16;
    // Singles near 1.0 are 2^-23 apart, so both tiny excesses round to 1.0f. Bin 1 sets the held
    // value to 1.0f; bin 3 only equals it and does not take over; bin 5 exceeds it, and 1.0f is
    // held again; bin 7 exceeds that too, though it is smaller than bin 5. The peak is therefore
    // bin 7 with 1.0f. Holding the peak as a double would stop at bin 5.
    const double column[] = {0.5, 1.0, 0.25, 1.0, 0.25, 1.0 + 0x1p-40, 0.25, 1.0 + 0x1p-41};
    for (InstructionSet set : setsRunningHere()) {
        useInstructionSet(set);
        for (int stride : {1, 4, 8, 16, 32}) {
            for (int c = 0; c < stride; c++) {
                // The other columns are flat at 0.125, and the tested one moves through each
                // position, so every lane must apply the rule by itself. No FFT is initialised, as
                // the magnitudes are written by hand.
                std::vector<double> magnitudes(static_cast<std::size_t>(n / 2 * stride), 0.125);
                for (int k = 0; k < n / 2; k++)
                    magnitudes[static_cast<std::size_t>(k * stride + c)] = column[k];
                ChunkMeasurement got[kMaxChunkBatch];
                measureBatch(stride, n, {magnitudes.data(), stride}, got);
                EXPECT_EQ(got[c].peakBin, 7) << instructionSetName(set) << " stride " << stride << " column " << c;
                EXPECT_EQ(got[c].peakMag, 1.0f) << instructionSetName(set) << " stride " << stride << " column " << c;
            }
        }
    }
    useWidestInstructionSet();
}

// The rows and headings a run writes, from the measurements of its chunks.
struct RunRecord {
    std::vector<ChunkMeasurement> chunks;
    std::string report;
    // Set by decodeWith from the outcome that stops its loop, either the end of the input or a
    // read error.
    ChunkOutcome end = ChunkOutcome::EndOfInput;
};

// Collects what is written to stream in memory. The stream keeps the addresses of text and size,
// so an object must not be copied or moved while it is open.
struct MemoryReport {
    char* text = nullptr;
    std::size_t size = 0;
    // Declared after text and size on purpose: members are initialised in order, and
    // open_memstream needs both to exist already.
    std::FILE* stream = open_memstream(&text, &size);
    // The buffer and its size are final only once the stream is closed, so fclose comes before the
    // copy. The buffer belongs to the caller of open_memstream and is freed here, so close may be
    // called only once.
    std::string close()
    {
        std::fclose(stream);
        std::string out(text, size);
        std::free(text);
        return out;
    }
};

// Ends each batch after the next size of a cycle 1, 2, .. capacity, as a
// live input whose chunks arrive unevenly would.
struct UnevenArrival {
    // Must be at least 1, as the cycle takes a remainder by it.
    int capacity;
    int size = 1;
    int inBatch = 0;
    // A plain callback whose state comes through self. It answers true size - 1 times, then false,
    // and moves to the next size. With capacity 3 the answers are false; true, false; true, true,
    // false; and then the cycle starts again, since 3 % 3 + 1 = 1.
    static bool ready(void* self)
    {
        auto& a = *static_cast<UnevenArrival*>(self);
        if (++a.inBatch < a.size)
            return true;
        a.inBatch = 0;
        a.size = a.size % a.capacity + 1;
        return false;
    }
};

// Decodes a WAV image held in memory by one of two paths. The reference reads, windows, transforms
// and measures one chunk at a time; the fast path hands all of that to analyseNextChunks. Header
// reading, window, tracker and row writing are common to both, so a difference in the results
// points to the analysis.
RunRecord decodeWith(const wavimage::Bytes& file, int n, bool reference, bool uneven = false, bool rowsOnly = false)
{
    RunRecord run;
    WavInput wav;
    // The stream reads straight from the bytes of file, which must outlive it. The cast only
    // satisfies fmemopen's signature; mode "rb" writes nothing.
    wav.input = InputStream(fmemopen(const_cast<unsigned char*>(file.data()), file.size(), "rb"));
    // A null result means that the header was accepted; otherwise it is an error message.
    EXPECT_EQ(readWavHeader(wav), nullptr);
    InitializeFFT(n);
    const int capacity = reference ? 1 : chunkBatchCapacity(n);
    std::vector<double> chunk(chunkBufferDoubles(n, capacity)), window(static_cast<std::size_t>(n));
    std::vector<double> magnitudes(magnitudeBufferDoubles(n, capacity));
    // Sized for two bytes per sample, the wider of the two widths used here, so it also holds
    // 8-bit chunks.
    std::vector<unsigned char> samples(sampleBufferBytes(n, capacity, 2));
    fillWindow(window.data(), n);
    ToneTracker tracker;
    tracker.snrThreshold = 3.0f;
    MemoryReport report;
    UnevenArrival pattern{capacity};
    for (;;) {
        ChunkBatch batch;
        if (reference) {
            batch.last = readChunk(wav, n, samples.data());
            // Only a complete chunk is measured. A short one leaves nothing to record, and the
            // loop reads on until the end or an error is reported.
            if (batch.last == ChunkOutcome::Whole) {
                windowChunk(samples.data(), wav.bitsPerSample / 8, window.data(), chunk.data(), n);
                RealFFTReference(chunk.data());
                batch.measured[0] = measureChunkReference(chunk.data(), magnitudes.data(), n);
                batch.whole = 1;
            }
        } else {
            const ChunkArrival arrival = uneven ? ChunkArrival{UnevenArrival::ready, &pattern} : ChunkArrival{};
            // With rowsOnly the analysis sees the tracker and may leave out SNRs that no row
            // needs. Measurements can then differ from the reference, so the caller compares only
            // the report.
            const SnrWanted wanted = rowsOnly ? SnrWanted{&tracker, wav.sampleRate} : SnrWanted{};
            analyseNextChunks(wav, n,
                              {chunk.data(), window.data(), magnitudes.data(), samples.data(), capacity, wanted}, batch,
                              arrival);
        }
        // Recorded before the outcome is tested, because the batch that meets the end of the input
        // can still carry whole chunks. The order matters too, as the tracker carries its state
        // from chunk to chunk.
        for (int c = 0; c < batch.whole; c++) {
            run.chunks.push_back(batch.measured[c]);
            recordChunk(tracker, batch.measured[c], wav.sampleRate, n, report.stream);
        }
        if (batch.last == ChunkOutcome::EndOfInput || batch.last == ChunkOutcome::ReadError) {
            run.end = batch.last;
            break;
        }
    }
    EndFFT();
    std::fclose(wav.input.file());
    run.report = report.close();
    return run;
}

// Builds a complete WAV image from a synthetic pass. The same arguments give the same recording,
// so both paths can be fed one image.
wavimage::Bytes generatedRecording(int bits, std::int32_t rate, std::uint64_t seed, std::size_t extraSamples)
{
    PassPlan plan;
    plan.sampleRate = rate;
    plan.bitsPerSample = bits;
    plan.leadInSeconds = 0.1;
    plan.beepSeconds = 0.07;
    plan.gapSeconds = 0.2;
    plan.tailSeconds = 0.1;
    plan.temperatures = {-20, -12, 0, 15, 40};
    plan.snrDb = 6.0;
    plan.seed = seed;
    GeneratedPass pass = synthesisePass(plan);
    pass.samples.resize(pass.samples.size() + extraSamples, 0);  // a short last chunk of silence
    wavimage::Bytes data;
    for (std::int32_t level : pass.samples) {
        // Signed levels are stored as WAV expects: 8-bit ones shifted by 128, so -128 becomes 0
        // and 127 becomes 255, and 16-bit ones as two's complement, so -1 becomes 0xFFFF.
        if (bits == 8)
            data.push_back(static_cast<unsigned char>(level + 128));
        else
            wavimage::put16(data, static_cast<std::uint16_t>(level));
    }
    wavimage::Format format;
    format.bitsPerSample = static_cast<std::uint16_t>(bits);
    format.sampleRate = rate;
    return wavimage::simpleWav(data, format);
}

TEST(FastPath, WholeRunsGiveTheReferenceReport)
{
    std::size_t rows = 0;
    for (int n : everyFftLength()) {
        for (int bits : {8, 16}) {
            // The seed depends on the length, so each N has its own recording, and the two widths
            // also differ in sample rate.
            const wavimage::Bytes file = generatedRecording(bits, bits == 8 ? 11025 : 8000, 7 + n, 37);
            const RunRecord fast = decodeWith(file, n, false);
            const RunRecord reference = decodeWith(file, n, true);
            const std::string where = "N=" + std::to_string(n) + " " + std::to_string(bits) + "-bit";
            // Fatal, because the loop below indexes both lists by the same number.
            ASSERT_EQ(fast.chunks.size(), reference.chunks.size()) << where;
            for (std::size_t c = 0; c < fast.chunks.size(); c++)
                expectSameMeasurement(fast.chunks[c], reference.chunks[c], where + " chunk " + std::to_string(c + 1));
            EXPECT_EQ(fast.report, reference.report) << where;
            EXPECT_EQ(fast.end, reference.end) << where;
            // Heading and row lines contain '#', so the sum over all runs shows that the equal
            // reports are not merely empty ones.
            for (char ch : fast.report)
                rows += ch == '#' ? 1 : 0;
        }
    }
    EXPECT_GT(rows, 100u);  // the runs do find beeps
}

// Every lane engine, and none, with batches of every size from one chunk to
// the capacity: lanes and single chunks mix within a batch.
TEST(FastPath, EveryEngineAndBatchSizeGivesTheReferenceReport)
{
    for (InstructionSet set : setsRunningHere()) {
        useInstructionSet(set);
        for (int n : everyFftLength()) {
            for (int bits : {8, 16}) {
                const wavimage::Bytes file = generatedRecording(bits, 8000, 3 + n, 11);
                // Uneven arrival varies the batch size within a single run, so the tracker must
                // come out the same however the chunks are grouped.
                const RunRecord fast = decodeWith(file, n, false, true);
                // The reference goes one chunk at a time whatever the set, so each fast run is
                // held to the same plain path.
                const RunRecord reference = decodeWith(file, n, true);
                const std::string where = std::string(instructionSetName(set)) + " N=" + std::to_string(n) + " " +
                                          std::to_string(bits) + "-bit";
                ASSERT_EQ(fast.chunks.size(), reference.chunks.size()) << where;
                for (std::size_t c = 0; c < fast.chunks.size(); c++)
                    expectSameMeasurement(fast.chunks[c], reference.chunks[c],
                                          where + " chunk " + std::to_string(c + 1));
                // Equal measurements alone would not show a chunk recorded out of order or a lost
                // heading; the text comparison does.
                EXPECT_EQ(fast.report, reference.report) << where;
                // With the SNRs of in-band chunks alone, as the decoder asks.
                EXPECT_EQ(decodeWith(file, n, false, true, true).report, reference.report) << where << " rows only";
            }
        }
    }
    useWidestInstructionSet();
}

}  // namespace
