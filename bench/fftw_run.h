// The start of a run of the benchmark's FFTW decoders, as satbeep starts:
// the arguments <filename> <fftlen> <snr threshold>, the recording opened
// and its header read, the report opened with its header written, the
// window made.
#pragma once

#include "chunk_window.h"
#include "report_format.h"
#include "run_setup.h"
#include "tone_analysis.h"
#include "wav_input.h"

#include <cstdio>
#include <string>
#include <vector>

struct FftwRun {
    WavInput wav;
    std::FILE* report = nullptr;
    ToneTracker tracker;
    WordInt n = 0;
    std::vector<double> window;  // n entries, filled
};

// 0 when the run can go on; else the status to end with, its line printed.
inline int startFftwRun(int argc, char* argv[], const char* usage, FftwRun& run)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s\n", usage);
        return 2;
    }
    const std::optional<WordInt> fftLength = parseFftLength(argv[2]);
    if (!fftLength || *fftLength < 4) {
        std::puts("FFT length must be 4 to 16777216");
        return 1;
    }
    run.n = *fftLength;
    run.tracker.snrThreshold = parseThreshold(argv[3]);
    run.wav.input = InputStream(std::fopen((std::string(argv[1]) + ".wav").c_str(), "rb"));
    run.report = std::fopen((std::string(argv[1]) + ".tlm").c_str(), "w");
    if (!run.wav.input.isOpen() || run.report == nullptr) {
        std::puts("Cannot open inputfile");
        return 1;
    }
    writeReportHeader(run.report, argv[1], run.n, run.tracker.snrThreshold);
    if (const char* failure = readWavHeader(run.wav)) {
        std::puts(failure);
        return 1;
    }
    run.window.resize(static_cast<std::size_t>(run.n));
    fillWindow(run.window.data(), run.n);
    return 0;
}

// The end of a run, once the transform's buffers and plan are gone: the
// files are closed and the closing line printed.
inline int finishFftwRun(FftwRun& run)
{
    std::fclose(run.wav.input.file());
    std::fclose(run.report);
    std::puts("\nDone!");
    return 0;
}
