// SATBEEP: decodes the temperature beacon of Korvelin 3 (KV-52) from a mono
// WAV recording of the receiver's FM-demodulated audio.
//
//   SATBEEP <filename> <fftlen> <snr threshold>
//
// The recording <filename>.wav is cut into chunks of N samples (<fftlen>
// rounded down to a power of two); each chunk is windowed, transformed and
// its strongest line measured. Chunks whose line stands more than the
// threshold above the rest of the spectrum, between 500 and 1500 Hz, are
// written to <filename>.tlm with the temperature their pitch encodes.
#include "chunk_loop.h"
#include "chunk_window.h"
#include "console.h"
#include "heap.h"
#include "host_system.h"
#include "messages.h"
#include "program_start.h"
#include "realfftf.h"
#include "report_format.h"
#include "run_setup.h"
#include "stop_request.h"
#include "target.h"
#include "tone_analysis.h"
#include "wav_input.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <optional>

static void usage()
{
    putLine("Korvelin 3  (KV-52)          Telemetry decoder   v1.1                    QZ8JOV");
    putLine("Usage:\n      SATBEEP  <filename> <fftlen> <snr threshold>");
    putLine("      \t<filename> input wav file WITHOUT EXTENSION, output ext. is .TLM");
    putLine("      \t<fftlen> # of point of FFT algorithm (will be rounded to a power of 2)");
    putLine("\t\t\t   [128 to 1024 should work fine]");
    putLine("      \t<snr threshold> level for tone recognition (see below)");
    putLine("\n***** Real FFT: the SATBEEP project's own realfftf module, source file realfftf.cpp *****");
    putLine("\n                    ***SNR Threshold Adjustment***");
    putLine("1)Record a .wav with FM demodulator noise only (usefull to check level, too)");
    putLine("2)Try to increase <snr threshold> untill no data is written on TLM.OUT");
    putLine("3)Use the previous value for <snr threshold> to decode real wav record");
    putLine("\n This is a very first attempt to decode this telemtry and my first attempt");
    putLine("to use DSP techniques, I can't assure it will work fine! Version 1.1 as only");
    putLine("minor changes respect to v1.0. If you want to reach me:\n");
    putLine("The SATBEEP project, no postal address: please write by e-mail");
    putLine("satbeep@example.org (read rarely)");
    putLine("or bugs@example.org, reports@example.org; no telephone");
}

static double* allocateDoubles(std::size_t count)
{
    return static_cast<double*>(heapAllocate(count * sizeof(double)));
}

// The base name as typed with an extension appended, in the run's heap
// (names of any length; nothing is cut).
static const char* fileName(const char* baseName, const char* extension)
{
    const std::size_t baseLength = std::strlen(baseName);
    const std::size_t extensionBytes = std::strlen(extension) + 1;
    auto* name = static_cast<char*>(heapAllocate(baseLength + extensionBytes));
    if (name == nullptr)
        failWith("Cannot allocate buffers");
    std::memcpy(name, baseName, baseLength);
    std::memcpy(name + baseLength, extension, extensionBytes);
    return name;
}

// A full disk or a failed flush must not pass for a complete report.
static bool closeReport(std::FILE* reportFile)
{
    const bool written = std::ferror(reportFile) == 0;
    return closeStream(reportFile) == 0 && written;
}

// A stop asked for (Ctrl-C, SIGTERM) ends the run as its end of input
// would, the report closed with every row found so far, but with "Stopped"
// and status 130. Whatever a stop interrupted is no failure of its own.
static void stopIfRequested(std::FILE* reportFile)
{
    if (!stopWasRequested())
        return;
    if (!closeReport(reportFile))
        failWith("\nError writing outputfile");
    printText(stdout, "\nStopped\n");
    endProcess(130);
}

int runDecoder(int argc, char* argv[])
{
    prepareProgram(argc, argv);
    catchStopRequests();
    ToneTracker tracker;
    if (argc < 4) {
        usage();
        endProcess(0);
    }

    putLine(kRunBanner);
    const std::optional<WordInt> fftLength = parseFftLength(argv[2]);
    if (!fftLength)
        failWith(kFftLengthLimitMessage);
    const WordInt n = *fftLength;
    tracker.snrThreshold = parseThreshold(argv[3]);

    const char* baseName = argv[1];
    const char* inputName = fileName(baseName, ".wav");
    const char* reportName = fileName(baseName, ".tlm");

    WavInput wav;
    wav.input = InputStream(openStream(inputName, "rb"));
    std::FILE* reportFile = openStream(reportName, "wt");
    if (reportFile == nullptr)
        failWith("Cannot create outputfile");
    // The header goes out whether or not the input opened.
    writeReportHeader(reportFile, baseName, n, tracker.snrThreshold);
    if (!wav.input.isOpen()) {
        stopIfRequested(reportFile);
        failWith("Cannot open inputfile");
    }

    // Room for the magnitudes of a batch of chunks measured side by side (one
    // in the DOS build).
    const int capacity = chunkBatchCapacity(n);
    double* chunkBuffer = allocateDoubles(chunkBufferDoubles(n, capacity));
    double* windowTable = allocateDoubles(static_cast<std::size_t>(n));
    double* magnitudeBuffer = allocateDoubles(magnitudeBufferDoubles(n, capacity));
    if (chunkBuffer == nullptr || windowTable == nullptr || magnitudeBuffer == nullptr)
        failWith("Cannot allocate buffers");
    fillWindow(windowTable, n);

    if (const char* failure = readWavHeader(wav)) {
        stopIfRequested(reportFile);
        failWith(failure);
    }
    InitializeFFT(n);
    auto* sampleBuffer = static_cast<unsigned char*>(heapAllocate(sampleBufferBytes(n, capacity, sampleBytes(wav))));
    if (sampleBuffer == nullptr)
        failWith("Error allocating memory");

    // Only the rows are ever looked at: the screen may rule chunks out, and
    // only rows need an SNR.
    ChunkScreen screen;
    prepareChunkScreen(screen, n, capacity, windowTable, tracker, wav.sampleRate);
    const ChunkBuffers buffers = {.chunkBuffer = chunkBuffer,
                                  .windowTable = windowTable,
                                  .magnitudeBuffer = magnitudeBuffer,
                                  .sampleBuffer = sampleBuffer,
                                  .capacity = capacity,
                                  .snrWanted = {.tracker = &tracker, .sampleRate = wav.sampleRate},
                                  .screen = &screen};
    ChunkBatch batch;
    for (;;) {
        analyseNextChunks(wav, n, buffers, batch);
        for (int c = 0; c < batch.whole; c++) {
            recordChunk(tracker, batch.measured[c], wav.sampleRate, n, reportFile);
            putProgressMark();
        }
        if (batch.last == ChunkOutcome::EndOfInput)
            break;
        stopIfRequested(reportFile);
        if (batch.last == ChunkOutcome::ReadError)
            failWith("\nError reading inputfile");
    }

    releaseChunkScreen(screen);
    closeStream(wav.input.file());
    const bool reportWritten = closeReport(reportFile);
    EndFFT();
    if (!reportWritten)
        failWith("\nError writing outputfile");
    printText(stdout, "\nDone!\n");
    endProcess(0);
}
