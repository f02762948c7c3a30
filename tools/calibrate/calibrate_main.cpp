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

// Turns one recording of noise into a decoding threshold. main opens the recording, lets
// surveyNoise measure it to the end and only then prints its figures: the counts, then what the
// in-band SNRs give, from the histogram to the false tones to expect. With no in-band chunk it
// stops after the counts, since the later figures rest on such chunks or divide by their number.
// Errors leave through fail.
const char kHelp[] = "Usage: satbeep-calibrate NOISE.wav FFTLEN [MARGIN] [--channel N|mix] [--dc-block] [--start TIME] "
                     "[--timezone ZONE]\n"
                     "                         [IQ options]\n"
                     "Measures every whole chunk of a recording of the FM demodulator's noise alone\n"
                     "exactly as satbeep does, and prints the least <snr threshold> at which satbeep\n"
                     "writes no row for it, a histogram of the SNRs that peak inside 500-1500 Hz, and\n"
                     "a threshold with MARGIN dB on top (default 2) to decode real passes with.\n"
                     "It says where the other chunks peaked (at 0 Hz: a DC offset, see --dc-block)\n"
                     "and how many false tone chunks an hour to expect at that threshold, from\n"
                     "the tail of the in-band SNRs (taken as exponential in dB, which overstates\n"
                     "them for noise), or that the recording is too short to tell.\n"
                     "FFTLEN is read and rounded as satbeep reads it; use the same value.\n"
                     "NOISE.wav may be any recording that satbeep-csv reads, with the same\n"
                     "--channel and IQ options (an IQ recording of the receiver's noise is\n"
                     "demodulated as satbeep-csv demodulates it: see its --help), and the\n"
                     "recording's start found as satbeep-csv finds it is printed where known.\n" SATBEEP_DC_BLOCK_HELP
                     "--version prints the program's version and those of the libraries it links.\n";

const char kProgram[] = "satbeep-calibrate";

// Does not return, so the code after each check may rely on it: a finite margin, an opened
// recording, a survey read without error.
[[noreturn]] void fail(const std::string& message)
{
    failTool(kProgram, message);
}

// A count an hour: whole from 10 on, else two significant digits.
std::string rateText(double perHour)
{
    // 12.4 gives 12 and 0.0314 gives 0.031; 9.96 takes the second format and still gives 10.
    char text[32];
    std::snprintf(text, sizeof text, perHour >= 10.0 ? "%.0f" : "%.2g", perHour);
    return text;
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
        // strtod also accepts nan and inf, and nan would pass both range comparisons, hence
        // isfinite. An end at the word's start means no number was read, and anything left over,
        // as in 2dB, is refused.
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
        // The screen keeps the histogram and the largest SNR as they are, and the estimate of
        // false tones goes by bin, so the figures drawn from the SNRs do not depend on it.
        failure = surveyNoise(recording, survey, Progress::report, SurveyScreen::On);
    }
    reportCarrier(kProgram, recording.input());
    reportClipping(kProgram, recording.clippedSamples());
    sayDcOffset(kProgram, dcOffset(recording.dcWatch()), options.channel.dcBlock);
    // Checked only after the notes on carrier, clipping and DC offset, so that a recording that
    // breaks off still gets them.
    if (!failure.empty())
        fail(noise + ": " + failure);

    const auto inBand = static_cast<long long>(survey.inBandSnrs.size());
    std::printf("%s: %lld whole chunks of %d samples, %lld with their strongest line inside 500-1500 Hz\n",
                noise.c_str(), static_cast<long long>(survey.chunks), static_cast<int>(n), inBand);
    // The chunks that peak elsewhere are found as the remainder: 1000 chunks with 120 in band, 30
    // at 0 Hz and 50 silent leave 800.
    const auto dc = static_cast<long long>(survey.dcPeaks), silent = static_cast<long long>(survey.silent);
    std::printf("the others' strongest line: %lld at 0 Hz, %lld elsewhere outside the band", dc,
                static_cast<long long>(survey.chunks) - inBand - dc - silent);
    std::printf(silent > 0 ? "; %lld silent\n" : "\n", silent);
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
    // Rounded up to a tenth, so that printing one decimal does not eat into the margin: 7.23 + 2 =
    // 9.23 becomes 9.3. The estimate below is made for this rounded value.
    const double suggested = std::ceil((*least + margin) * 10.0) / 10.0;
    std::printf("suggested threshold: %.1f (%.1f dB margin)\n", suggested, margin);
    // What the survey can promise: its own tail, and its length alone.
    const double seconds =
        static_cast<double>(survey.chunks) * static_cast<double>(n) / static_cast<double>(recording.sampleRate());
    // At 48000 Hz and 4096 samples a chunk this is 42187.5, so 0.00001 false tones a chunk make
    // about 0.42 an hour.
    const double chunksPerHour = 3600.0 * static_cast<double>(recording.sampleRate()) / static_cast<double>(n);
    const FalseToneEstimate estimate = falseToneChunks(survey, suggested);
    if (estimate.known)
        std::printf("false tone chunks expected at the suggested threshold: at most about %s an hour (from the %d "
                    "highest in-band SNRs)\n",
                    rateText(estimate.perChunk * chunksPerHour).c_str(), estimate.tail);
    // With no event seen in a time T, a rate above 3 / T is ruled out at 95%, since e^-3 is about
    // 0.05: 30 minutes give 6 an hour.
    std::printf("%.1f minutes of noise with none above it show fewer than %s an hour by themselves (95%%)\n",
                seconds / 60.0, rateText(3.0 * 3600.0 / seconds).c_str());
    if (!estimate.known)
        std::fprintf(
            stderr,
            "%s: %lld in-band chunks are too few to estimate the false tone chunks an hour (it takes "
            "%zu): record about %.0f minutes of noise\n",
            kProgram, inBand, kLeastTail * kTailShare,
            std::ceil(seconds / 60.0 * static_cast<double>(kLeastTail * kTailShare) / static_cast<double>(inBand)));
    finishStandardOutput(kProgram);
    return 0;
}
