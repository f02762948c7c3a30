// satbeep-calibrate: the threshold for a receiver from one noise recording.
#include "host_system.h"
#include "noise_survey.h"
#include "run_setup.h"
#include "target.h"
#include "tool_cli.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const char kHelp[] =
    "Usage: satbeep-calibrate NOISE.wav FFTLEN [MARGIN]\n"
    "Measures every whole chunk of a recording of the FM demodulator's noise alone\n"
    "exactly as satbeep does, and prints the least <snr threshold> at which satbeep\n"
    "writes no row for it, a histogram of the SNRs that peak inside 500-1500 Hz, and\n"
    "a threshold with MARGIN dB on top (default 2) to decode real passes with.\n"
    "FFTLEN is read and rounded as satbeep reads it; use the same value.\n";

const char kProgram[] = "satbeep-calibrate";

[[noreturn]] void fail(const std::string& message)
{
    failTool(kProgram, message);
}

}  // namespace

int main(int argc, char* argv[])
{
    prepareProgram(argc, argv);
    if (wantsHelp(argc, argv)) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (argc < 3 || argc > 4)
        fail("needs NOISE.wav and FFTLEN (see --help)");
    const std::optional<WordInt> n = parseFftLength(argv[2]);
    if (!n)
        fail(kFftLengthLimitMessage);
    double margin = 2.0;
    if (argc == 4) {
        char* end = nullptr;
        margin = std::strtod(argv[3], &end);
        if (end == argv[3] || *end != '\0' || !std::isfinite(margin) || margin < 0 || margin > 100)
            fail("MARGIN takes a number of dB from 0 to 100, not '" + std::string(argv[3]) + "'");
    }

    Recording recording;
    if (std::string failure = recording.open(argv[1], *n); !failure.empty())
        fail(std::string(argv[1]) + ": " + failure);
    NoiseSurvey survey;
    std::string failure;
    {
        Progress progress;
        failure = surveyNoise(recording, survey, Progress::report);
    }
    if (!failure.empty())
        fail(std::string(argv[1]) + ": " + failure);

    std::printf("%s: %lld whole chunks of %d samples, %zu with their strongest line inside 500-1500 Hz\n", argv[1],
                static_cast<long long>(survey.chunks), static_cast<int>(*n), survey.inBandSnrs.size());
    const std::optional<float> least = survey.leastQuietThreshold();
    if (!least) {
        std::printf("least threshold with no row: any threshold (no chunk peaks inside the band)\n");
        return 0;
    }
    std::printf("\nSNR of the in-band chunks:\n%s\n", snrHistogram(survey.inBandSnrs, 0.5, 40).c_str());
    // Nine significant digits give back the same single-precision value.
    std::printf("least threshold with no row: %.9g\n", static_cast<double>(*least));
    std::printf("suggested threshold: %.1f (%.1f dB margin)\n", std::ceil((*least + margin) * 10.0) / 10.0, margin);
    return 0;
}
