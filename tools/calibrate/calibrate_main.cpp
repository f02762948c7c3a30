// satbeep-calibrate: the threshold for a receiver from one noise recording.
#include "host_system.h"
#include "noise_survey.h"
#include "run_setup.h"
#include "target.h"
#include "standard_output.h"
#include "tool_cli.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const char kHelp[] =
    "Usage: satbeep-calibrate NOISE.wav FFTLEN [MARGIN] [--channel N|mix] [--start TIME] [--timezone ZONE]\n"
    "Measures every whole chunk of a recording of the FM demodulator's noise alone\n"
    "exactly as satbeep does, and prints the least <snr threshold> at which satbeep\n"
    "writes no row for it, a histogram of the SNRs that peak inside 500-1500 Hz, and\n"
    "a threshold with MARGIN dB on top (default 2) to decode real passes with.\n"
    "FFTLEN is read and rounded as satbeep reads it; use the same value.\n"
    "NOISE.wav may be any recording that satbeep-csv reads, with the same\n"
    "--channel, and the recording's start found as satbeep-csv finds it (see its\n"
    "--help) is printed where known.\n"
    "--version prints the program's version and those of the libraries it links.\n";

const char kProgram[] = "satbeep-calibrate";

[[noreturn]] void fail(const std::string& message)
{
    failTool(kProgram, message);
}

}  // namespace

int main(int argc, char* argv[])
{
    prepareProgram(argc, argv);
    const RecordingCommandLine line =
        readRecordingCommandLine(kProgram, kHelp, argc, argv, 3, "needs NOISE.wav and FFTLEN (see --help)", 2);
    const InputOptions& options = line.input;
    const std::vector<const char*>& words = line.words;
    const WordInt n = toolFftLength(kProgram, words[1]);
    double margin = 2.0;
    if (words.size() == 3) {
        char* end = nullptr;
        margin = std::strtod(words[2], &end);
        if (end == words[2] || *end != '\0' || !std::isfinite(margin) || margin < 0 || margin > 100)
            fail("MARGIN takes a number of dB from 0 to 100, not '" + std::string(words[2]) + "'");
    }
    const std::string noise = words[0];

    Recording recording;
    if (std::string failure = recording.open(noise, n, options.channel); !failure.empty())
        fail(noise + ": " + failure);
    const RecordingStart start = announceStart(kProgram, noise, options.start, &recording.input());
    NoiseSurvey survey;
    std::string failure;
    {
        Progress progress;
        failure = surveyNoise(recording, survey, Progress::report, SurveyScreen::On);
    }
    reportClipping(kProgram, recording.clippedSamples());
    if (!failure.empty())
        fail(noise + ": " + failure);

    std::printf("%s: %lld whole chunks of %d samples, %zu with their strongest line inside 500-1500 Hz\n",
                noise.c_str(), static_cast<long long>(survey.chunks), static_cast<int>(n), survey.inBandSnrs.size());
    if (start.instant)
        std::printf("recorded from %s\n", utcText(*start.instant).c_str());
    const std::optional<float> least = survey.leastQuietThreshold();
    if (!least) {
        std::printf("least threshold with no row: any threshold (no chunk peaks inside the band)\n");
        finishStandardOutput(kProgram);
        return 0;
    }
    std::printf("\nSNR of the in-band chunks:\n%s\n", snrHistogram(survey.inBandSnrs, kSnrHistogramBinDb, 40).c_str());
    // Nine significant digits give back the same single-precision value.
    std::printf("least threshold with no row: %.9g\n", static_cast<double>(*least));
    std::printf("suggested threshold: %.1f (%.1f dB margin)\n", std::ceil((*least + margin) * 10.0) / 10.0, margin);
    finishStandardOutput(kProgram);
    return 0;
}
