// The whole-run bench's speed reference: a decoder of the beacon written
// with FFTW as a user who only wants speed would write it. It keeps what
// the report needs (the same chunks, the peak bin, an SNR for the rows) and
// nothing of SATBEEP's exactness: the power spectrum instead of moduli,
// double sums that the compiler vectorises (-ffast-math), whole blocks read
// at once, log10 only for peaks inside the band, one FFTW_MEASURE plan per
// run, or saved wisdom. Its SNRs may differ from satbeep's in the last bits.
// Built twice: on FFTW's double library (fftw_decoder), and on its single
// precision one (fftwf_decoder, SATBEEP_FFTW_SINGLE), which a user who wants
// speed above all would pick.
// Usage: fftw_decoder [--wisdom FILE] <filename> <fftlen> <snr threshold>
//   --wisdom FILE  plans from FILE's wisdom; makes FILE when it is missing
#include "fftw_run.h"

#include <fftw3.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#ifdef SATBEEP_FFTW_SINGLE
using Real = float;
using Complex = fftwf_complex;
using Plan = fftwf_plan;
#define FFTW(name) fftwf_##name
#else
using Real = double;
using Complex = fftw_complex;
using Plan = fftw_plan;
#define FFTW(name) fftw_##name
#endif

namespace {

constexpr std::size_t kBlockBytes = std::size_t{1} << 20;

// Peak and SNR from the power spectrum of one unscaled r2c transform.
ChunkMeasurement measure(const Complex* spectrum, int bins, std::int32_t sampleRate, int n, const ToneTracker& tracker,
                         double* power)
{
    double total = 0.0;
    for (int k = 0; k < bins; k++) {
        power[k] = static_cast<double>(spectrum[k][0] * spectrum[k][0] + spectrum[k][1] * spectrum[k][1]);
        total += k > 0 ? power[k] : 0.0;
    }
    int peak = 0;
    double peakPower = power[0];
    for (int k = 1; k < bins; k++) {
        if (power[k] > peakPower) {
            peakPower = power[k];
            peak = k;
        }
    }
    ChunkMeasurement m;
    m.peakBin = peak;
    // Amplitudes on the scale of SATBEEP's transform (2/N).
    const double scale = 2.0 / n;
    m.peakMag = static_cast<float>(std::sqrt(peakPower) * scale);
    const double noisePower = (peak > 0 ? total - peakPower : total) / bins;
    m.noiseRms = static_cast<float>(std::sqrt(noisePower) * scale);
    const double frequency = static_cast<double>(peak) * sampleRate / n;
    if (m.noiseRms != 0.0f && frequency > tracker.bandLow && frequency < tracker.bandHigh)
        m.snrDb = static_cast<float>(10.0 * std::log10(peakPower / noisePower));
    return m;
}

}  // namespace

int main(int argc, char* argv[])
{
    const char* wisdom = nullptr;
    if (argc >= 3 && std::strcmp(argv[1], "--wisdom") == 0) {
        wisdom = argv[2];
        argc -= 2;
        argv += 2;
    }
    FftwRun run;
    if (const int status =
            startFftwRun(argc, argv, "fftw_decoder [--wisdom FILE] <filename> <fftlen> <snr threshold>", run))
        return status;
    const int n = run.n;
    const int bins = n / 2;
    WavInput& wav = run.wav;

    Real* chunk = FFTW(alloc_real)(static_cast<std::size_t>(n));
    Complex* spectrum = FFTW(alloc_complex)(static_cast<std::size_t>(bins) + 1);
    std::vector<double> power(static_cast<std::size_t>(bins));
    if (wisdom != nullptr)
        FFTW(import_wisdom_from_filename)(wisdom);
    Plan plan = FFTW(plan_dft_r2c_1d)(n, chunk, spectrum, FFTW_MEASURE);
    if (wisdom != nullptr)
        FFTW(export_wisdom_to_filename)(wisdom);
    std::vector<Real> window(run.window.begin(), run.window.end());

    // Whole blocks of chunks at a time; the data chunk's length bounds them.
    const std::size_t width = static_cast<std::size_t>(sampleBytes(wav));
    const std::size_t chunkBytes = static_cast<std::size_t>(n) * width;
    std::vector<unsigned char> block((kBlockBytes / chunkBytes + 1) * chunkBytes);
    std::size_t left = wav.dataBounded ? wav.dataBytesLeft : SIZE_MAX;
    std::string stars;
    for (;;) {
        const std::size_t got = std::fread(block.data(), 1, std::min(block.size(), left), wav.input.file());
        left -= wav.dataBounded ? got : 0;
        const std::size_t chunks = got / chunkBytes;
        for (std::size_t c = 0; c < chunks; c++) {
            const unsigned char* raw = block.data() + c * chunkBytes;
            if (width == 1) {
                for (int i = 0; i < n; i++)
                    chunk[i] = static_cast<Real>(raw[i] - 128) * window[static_cast<std::size_t>(i)];
            } else {
                for (int i = 0; i < n; i++) {
                    std::int16_t sample;
                    std::memcpy(&sample, raw + 2 * i, sizeof sample);
                    chunk[i] = static_cast<Real>(sample) * window[static_cast<std::size_t>(i)];
                }
            }
            FFTW(execute)(plan);
            recordChunk(run.tracker, measure(spectrum, bins, wav.sampleRate, n, run.tracker, power.data()),
                        wav.sampleRate, static_cast<WordInt>(n), run.report);
        }
        stars.assign(chunks, '*');
        std::fwrite(stars.data(), 1, stars.size(), stdout);
        // The last, short chunk is dropped, as satbeep drops it.
        if (got < block.size() || left == 0)
            break;
    }
    FFTW(destroy_plan)(plan);
    FFTW(free)(spectrum);
    FFTW(free)(chunk);
    return finishFftwRun(run);
}
