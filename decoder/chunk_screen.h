// The chunk screen: a fast, certified "no row" in front of the exact engine.
// Most chunks of a pass are noise below the threshold or a tone outside the
// band; nothing the programs write depends on their last bits. The screen
// transforms them in float lanes (screen_engine.h) and proves from that
// estimate that the exact engine could not make a row of them: its SNR is
// surely not above the threshold, or its peak bin is surely outside the
// band. Every chunk it cannot decide, and every row, goes through the exact
// engine, which alone measures what is written; so the outputs are the same
// bytes with and without the screen, and in every build.
//
// The bound. u = 2^-24 and v = 2^-53 are the units of rounding of float and
// double, gamma_k(w) = k w / (1 - k w). Let Y be the true spectrum of the
// chunk's samples times the exact engine's window table (in its scaling),
// Z the exact engine's computed spectrum and M its double moduli, Zf the
// screen's float spectrum and m_k = sqrt(p_k) the roots of its float squared
// moduli p_k. With ||.|| the 2-norm over the n/2 bins:
//  1. The radix-2 transform of n/2 complex points (log2 n - 1 stages, each
//     butterfly ((a + wb) / 2, (a - wb) / 2) with at most six roundings on
//     a path, the halving exact), and the real post-pass, counted as two
//     stages of the same kind with a gain of sqrt 2, give in unit w with
//     twiddles within mu = 1.5 w of the true ones (the double table within
//     v, its float copy within u more):
//       ||Z - Y|| <= eps(w) ||Y||,  eps(w) = sqrt 2 L eta / (1 - L eta),
//       L = log2 n + 1, eta = mu + gamma_6(w) (sqrt 2 + mu),
//     plus sqrt 2 times the samples' relative rounding (the window product
//     for Z; the window's float copy and the product for Zf), because the
//     half spectrum's norm lies within a factor sqrt 2 of the samples'.
//  2. M_k = |Z_k| (1 + t), |t| <= 3 v; m_k = |Zf_k| (1 + t), |t| <= 1.1 u
//     (two float roundings in p_k, halved by the root).
//  3. So ||M - m|| <= (eps_d + 3 v (1 + eps_d) + eps_f + 1.1 u (1 + eps_f))
//     ||Y||, and ||Y|| <= ||m|| / ((1 - 1.1 u)(1 - eps_f)): the bound
//     D = K ||m|| + floor, K twice that product (a margin for the constants
//     of 1), floor 512 n of the smallest floats for underflow. ||M - m||
//     <= D bounds every single bin too. ||m||^2 is the screen's float sum,
//     within gamma_{n/2}(u) of the sum of the p_k.
//  4. The exact peak: a later bin takes over only by exceeding the float
//     value held, so the peak bin P has M_P >= max M (1 - u) / (1 + u), and
//     peakMag = float(M_P) <= (max m + D)(1 + u). If every in-band m_k + D
//     lies below (max m - D)(1 - u) / (1 + u), P is outside the band.
//  5. The noise chain adds M_k^2 for k >= 1, k != P, in float, each step
//     one double product, one double sum and one float rounding, so its
//     result is at least (1 - v)^2 (1 - u) to the power n/2 times the exact
//     sum T >= (||m_{k>=1}|| - D)^2 - (max m + D)^2, and at most (1 + v)^2
//     (1 + u) to that power (<= 1 / (1 - n/2 (2 v + u))) times T <=
//     (||m_{k>=1}|| + D)^2 - M_P^2, M_P bounded below as in 4. The mean, its
//     float, the double root and its float each lose at most one more
//     rounding.
//  6. The SNR is float(double(20 log10(q))) with the correctly rounded
//     log10 and q = peakMag / noiseRms in double: all monotone in q. So with
//     Q a ratio whose SNR so computed is not above the threshold (found once
//     with the decoder's own log10), q <= Q proves "not above"; and bounds
//     on q, through the same steps, bound the SNR itself. Every
//     double step of the screen's own arithmetic is covered by widening each
//     bound outward by 2^-40 relative.
// A chunk the screen passes is measured exactly; one it screens out gets no
// measurement at all (only `screened`). For a noise survey (the calibration
// tool's histogram of in-band SNRs and their maximum) the same bounds prove
// a peak outside the band, or inside it with an SNR whose histogram bin is
// certain and that lies below the largest measured so far.
#pragma once

#include "chunk_measure.h"
#include "screen_engine.h"
#include "target.h"

#include <cstdint>
#include <limits>

struct ToneTracker;

// What the decision needs of a run, fixed for its whole length.
struct ChunkScreenLimits {
    WordInt bins = 0;
    // The bins whose frequency the decoder takes as inside the band; none
    // when bandLast < bandFirst.
    WordInt bandFirst = 1;
    WordInt bandLast = 0;
    double boundPerNorm = 0.0;  // K of the bound
    double boundFloor = 0.0;    // its absolute part
    double sumSlack = 0.0;      // gamma_{n/2}(u): the screen's float sums
    double chainKeep = 0.0;     // the exact noise chain keeps at least this share
    double chainGrow = 0.0;     // and gives at most this many times its terms' sum
    // Q: a peak-to-noise ratio at or below which the SNR is surely not above
    // the threshold; infinite when no SNR can be above it.
    double snrRatioLimit = 0.0;
};

ChunkScreenLimits chunkScreenLimits(WordInt n, const ToneTracker& tracker, std::int32_t sampleRate);

// D for a chunk: the bound on ||M - m|| from its summary.
double screenBound(const ChunkScreenLimits& limits, const ScreenSummary& summary);

// What the fast spectrum proves of the exact engine's measurement.
struct ScreenBounds {
    bool outOfBand = false;  // its peak bin lies outside the band
    bool inBand = false;     // inside the band, and its noise is not 0
    // peakMag / noiseRms in double lies within these (where the peak is in
    // the band and the noise not 0); 0 and infinity when nothing is known.
    double ratioLow = 0.0;
    double ratioHigh = std::numeric_limits<double>::infinity();
};
// Without bothSides, only what a row needs: ratioLow stays 0, inBand false.
ScreenBounds screenBounds(const ChunkScreenLimits& limits, const ScreenSummary& summary, bool bothSides = true);

// True when the exact engine's peak bin is surely not bin 0.
bool surelyNotAtDc(const ChunkScreenLimits& limits, const ScreenSummary& summary);

// True when the exact engine surely makes no row of the chunk.
bool screensOut(const ChunkScreenLimits& limits, const ScreenSummary& summary);

// The SNR the exact engine computes from a ratio peakMag / noiseRms; it
// rises with the ratio, so the bounds on the ratio bound it.
float snrOfRatio(double ratio);

// A run's screen: the engine, the float tables and buffers, and how often it
// has paid lately. Without an engine (the DOS program, plain or SSE2 code,
// batches too small for its lanes) every chunk goes to the exact engine.
struct ChunkScreen {
    ScreenEngine engine = {"none", 0, nullptr};
    ChunkScreenLimits limits;
    float* window = nullptr;    // n floats
    float* sinTable = nullptr;  // n floats
    float* work = nullptr;      // lanes * n floats
    float* powers = nullptr;    // lanes * n / 2 floats
    // Where a run has a tone in nearly every chunk, the screen only costs:
    // after a batch in which it screened out little it rests for a while,
    // longer each time, and tries again.
    int restingBatches = 0;
    int nextRest = 1;
    // A noise survey instead of rows: histogram bins of surveyBinDb (a power
    // of two, so that a bin's edges are exact), and the largest in-band SNR
    // measured exactly so far.
    bool survey = false;
    double surveyBinDb = 0.5;
    float surveyHighest = -std::numeric_limits<float>::infinity();
    // For the tools that count the chunks whose peak is the 0 Hz line: it
    // rules out only chunks whose peak is surely elsewhere.
    bool dcPeaks = false;
    // The chunks it ruled out, for the benchmarks.
    std::int64_t screenedChunks = 0;
};

// For a run of chunks of n samples in batches of `capacity`, with the
// exact engine's window table and FFT tables (InitializeFFT(n)) ready.
// Returns false, leaving the screen without an engine, where it cannot run
// or cannot be allocated.
bool prepareChunkScreen(ChunkScreen& screen, WordInt n, int capacity, const double* window, const ToneTracker& tracker,
                        std::int32_t sampleRate);
void releaseChunkScreen(ChunkScreen& screen);

// Turns a prepared screen to a noise survey with histogram bins of binDb dB
// (0.5, 0.25, 1, ...: a power of two; otherwise it proves only peaks outside
// the band).
void surveyWithScreen(ChunkScreen& screen, double binDb);

// The screen's verdict on one chunk of its summary; for Screened::InBand,
// snrDb gets a value in the chunk's bin.
Screened screenVerdict(const ChunkScreen& screen, const ScreenSummary& summary, float& snrDb);

// Takes note of an exactly measured chunk (a survey's highest in-band SNR).
void noteMeasured(ChunkScreen& screen, const ChunkMeasurement& measured);
