// The decoder's own steps on FFTW's double-precision r2c transform: the
// second reference of the whole-run bench. It reads, windows, measures and
// reports chunk by chunk as satbeep's definition does (sharing its reader
// and report code), moduli and single-precision chains included; only the
// transform differs, so its SNRs may differ from satbeep's in the last bits.
// Usage: fftw_same_steps_decoder <filename> <fftlen> <snr threshold>
#include "chunk_window.h"
#include "fftw_measure.h"
#include "fftw_run.h"

#include <fftw3.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char* argv[])
{
    FftwRun run;
    if (const int status = startFftwRun(argc, argv, "fftw_same_steps_decoder <filename> <fftlen> <snr threshold>", run))
        return status;
    const WordInt n = run.n;
    const WordInt bins = n / 2;
    WavInput& wav = run.wav;

    std::vector<unsigned char> samples(static_cast<std::size_t>(n) * 2);
    double* chunk = fftw_alloc_real(static_cast<std::size_t>(n));
    fftw_complex* spectrum = fftw_alloc_complex(static_cast<std::size_t>(bins) + 1);
    std::vector<double> magnitude(static_cast<std::size_t>(bins));
    fftw_plan plan = fftw_plan_dft_r2c_1d(n, chunk, spectrum, FFTW_MEASURE);

    for (;;) {
        const ChunkOutcome outcome = readChunk(wav, n, samples.data());
        if (outcome == ChunkOutcome::EndOfInput)
            break;
        if (outcome == ChunkOutcome::ReadError) {
            std::puts("\nError reading inputfile");
            return 1;
        }
        if (outcome != ChunkOutcome::Whole)
            continue;
        windowChunk(samples.data(), sampleBytes(wav), run.window.data(), chunk, n);
        fftw_execute(plan);

        const ChunkMeasurement m = measureFftwSpectrum(spectrum, n, magnitude.data());
        recordChunk(run.tracker, m, wav.sampleRate, n, run.report);
        std::putchar('*');
    }
    fftw_destroy_plan(plan);
    fftw_free(spectrum);
    fftw_free(chunk);
    return finishFftwRun(run);
}
