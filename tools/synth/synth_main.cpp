// satbeep-synth: writes beacon recordings for trying SATBEEP out, testing
// it, and choosing a threshold before the first real pass.
#include "beacon_pass.h"
#include "host_system.h"
#include "standard_output.h"
#include "tool_cli.h"
#include "wav_writer.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Turns command-line options into a synthesis plan and a file layout, generates the pass, writes
// it as a WAV file and prints where its beeps lie. parse gathers everything into one Options; main
// hands its plan to synthesisePass, then the resulting samples and the layout to writeWav. The
// report comes from the beep records of the same pass, so it gives the true positions to compare a
// decoder's output with. A value that parse rejects ends the program through fail, before a sample
// is made or the output is opened.
const char kHelp[] = "Usage: satbeep-synth [options] OUTPUT.wav\n"
                     "Writes a mono PCM recording of a Korvelin 3 (KV-52) beacon pass: beeps whose\n"
                     "pitch encodes temperatures, over FM-demodulator-like noise. Prints each beep.\n"
                     "\n"
                     "Signal:\n"
                     "  --rate HZ          sample rate, 1000 to 192000 (default 11025)\n"
                     "  --bits 8|16        bits per sample (default 8)\n"
                     "  --beep MS          length of a beep in ms (default 70)\n"
                     "  --gap MS           time between beeps in ms (default 930)\n"
                     "  --lead-in S        noise before the first beep in s (default 2)\n"
                     "  --tail S           noise after the last beep in s (default 2)\n"
                     "  --temps LIST       the beeps' temperatures in deg C, comma-separated\n"
                     "  --start C          without --temps: the first temperature (default -12)\n"
                     "  --drift C          without --temps: change from first to last beep (default -6)\n"
                     "  --beeps COUNT      without --temps: number of beeps (default 120)\n"
                     "  --noise-only S     no beeps: S seconds of noise alone\n"
                     "  --snr DB           tone RMS over noise RMS over the whole band (default 3)\n"
                     "  --noise LEVEL      noise RMS as a fraction of full scale (default 0.05)\n"
                     "  --doppler HZ       pitch offset, +HZ at the start to -HZ at the end (default 0)\n"
                     "  --dc LEVEL         DC offset as a fraction of full scale (default 0)\n"
                     "  --seed N           noise seed; the same seed writes the same bytes (default 1)\n"
                     "\n"
                     "File layout:\n"
                     "  --format-bytes 16|18|40   format chunk body: plain, with cbSize, extensible\n"
                     "  --list before|after       add a LIST metadata chunk before or after the data\n"
                     "  --zero-data-length        leave the data length 0, as an interrupted recorder does\n"
                     "\n"
                     "Report:\n"
                     "  --fft N            list the whole chunks of N samples inside each beep (default 256)\n"
                     "  --quiet            print only the summary line\n"
                     "  --help             this text\n"
                     "  --version          the program's version\n";

// plan and layout are passed on as they stand. temps, start, drift and beeps are only inputs, from
// which parse works out plan.temperatures at its end. The defaults here, and those in PassPlan,
// are repeated in kHelp and must change together with it.
struct Options {
    PassPlan plan;
    WavLayout layout;
    std::string output;
    // Empty means that --temps was not given: temperatureList returns at least one value or ends
    // the program.
    std::vector<double> temps;
    double start = -12.0;
    double drift = -6.0;
    long beeps = 120;
    bool noiseOnly = false;
    long fft = 256;
    bool quiet = false;
};

// The checks below rely on this not returning: they have no else branch and would otherwise carry
// on with the rejected value.
[[noreturn]] void fail(const std::string& message)
{
    failTool("satbeep-synth", message);
}

// A bound as it is: every digit of 9007199254740991, none of 0.001's noise.
std::string shortNumber(double v)
{
    // %g drops trailing zeros, so 8 prints as "8". The longest double at 17 digits takes 24
    // characters, which leaves room for the terminator.
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

// Accepts whatever strtod does, so "1e3" is 1000. The bounds are inclusive.
double number(const std::string& option, const char* text, double low, double high)
{
    // strtod sets errno on a range error but doesn't clear it on success, so an old ERANGE would
    // reject a good number.
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    // end == text catches empty or non-numeric text, and *end catches a trailing rest as in
    // "12abc". NaN needs the isfinite test, since both comparisons with the bounds are false for
    // it.
    if (end == text || *end != '\0' || errno == ERANGE || !std::isfinite(value) || value < low || value > high)
        fail(option + " takes a number from " + shortNumber(low) + " to " + shortNumber(high) + ", not '" + text + "'");
    return value;
}

// Goes through double, so the bounds must stay within 2^53 in size, where each whole number is
// exact.
long long whole(const std::string& option, const char* text, long long low, long long high)
{
    const double value = number(option, text, static_cast<double>(low), static_cast<double>(high));
    if (value != std::floor(value))
        fail(option + " takes a whole number, not '" + text + "'");
    return static_cast<long long>(value);
}

std::vector<double> temperatureList(const char* text)
{
    std::vector<double> temps;
    std::string item;
    // The terminating null closes an item just as a comma does, so the last one needs no code
    // after the loop. "-12,-13.5" gives two values; "-12," fails, because its second item is
    // empty.
    for (const char* p = text;; p++) {
        if (*p == ',' || *p == '\0') {
            temps.push_back(number("--temps", item.c_str(), -44.0, 102.0));
            item.clear();
            if (*p == '\0')
                break;
        } else {
            item += *p;
        }
    }
    return temps;
}

Options parse(int argc, char* argv[])
{
    const char* const program = "satbeep-synth";
    // --help anywhere, as the first word answers it in every tool.
    if (takeFlag(argc, argv, "--help") || takeFlag(argc, argv, "-h")) {
        std::fputs(kHelp, stdout);
        std::exit(0);
    }
    Options o;
    o.layout.zeroDataLength = takeFlag(argc, argv, "--zero-data-length");
    o.quiet = takeFlag(argc, argv, "--quiet");
    // The map is ordered by option name, not by place on the command line, so no branch below may
    // depend on another having run before it.
    const std::map<std::string, std::string> values = takeValueOptions(
        program, argc, argv,
        {"--rate", "--bits", "--beep", "--gap", "--lead-in", "--tail", "--temps", "--start", "--drift", "--beeps",
         "--noise-only", "--snr", "--noise", "--doppler", "--dc", "--seed", "--format-bytes", "--list", "--fft"});
    o.output = positionalArguments(program, argc, argv, 1, "needs OUTPUT.wav (see --help)", 1)[0];
    for (const auto& [arg, text] : values) {
        const char* value = text.c_str();
        if (arg == "--rate") {
            o.plan.sampleRate = static_cast<std::int32_t>(whole(arg, value, 1000, 192000));
        } else if (arg == "--bits") {
            o.plan.bitsPerSample = static_cast<int>(whole(arg, value, 8, 16));
            // The range check alone would let 9 to 15 through.
            if (o.plan.bitsPerSample != 8 && o.plan.bitsPerSample != 16)
                fail("--bits takes 8 or 16");
        } else if (arg == "--beep") {
            o.plan.beepSeconds = number(arg, value, 1, 60000) / 1000;
        } else if (arg == "--gap") {
            o.plan.gapSeconds = number(arg, value, 0, 600000) / 1000;
        } else if (arg == "--lead-in") {
            o.plan.leadInSeconds = number(arg, value, 0, 3600);
        } else if (arg == "--tail") {
            o.plan.tailSeconds = number(arg, value, 0, 3600);
        } else if (arg == "--temps") {
            o.temps = temperatureList(value);
        } else if (arg == "--start") {
            o.start = number(arg, value, -44, 102);
        } else if (arg == "--drift") {
            // 146 is the span from -44 to 102, the limits of --start, in either direction.
            o.drift = number(arg, value, -146, 146);
        } else if (arg == "--beeps") {
            o.beeps = whole(arg, value, 1, 100000);
        } else if (arg == "--noise-only") {
            o.noiseOnly = true;
            o.plan.noiseOnlySeconds = number(arg, value, 0.001, 86400);
        } else if (arg == "--snr") {
            o.plan.snrDb = number(arg, value, -60, 120);
        } else if (arg == "--noise") {
            o.plan.noiseLevel = number(arg, value, 0, 1);
        } else if (arg == "--doppler") {
            o.plan.dopplerHz = number(arg, value, -500, 500);
        } else if (arg == "--dc") {
            o.plan.dcLevel = number(arg, value, -1, 1);
        } else if (arg == "--seed") {
            // The upper bound is 2^53 - 1, so neighbouring seeds don't merge when read as a
            // double.
            o.plan.seed = static_cast<std::uint64_t>(whole(arg, value, 0, 9007199254740991LL));
        } else if (arg == "--format-bytes") {
            o.layout.formatBytes = static_cast<int>(whole(arg, value, 16, 40));
            if (o.layout.formatBytes != 16 && o.layout.formatBytes != 18 && o.layout.formatBytes != 40)
                fail("--format-bytes takes 16, 18 or 40");
        } else if (arg == "--list") {
            if (text != "before" && text != "after")
                fail("--list takes before or after, not '" + text + "'");
            o.layout.list = text == "before" ? ListChunk::BeforeData : ListChunk::AfterData;
        } else {
            // Only --fft is left here. An option added to the list above needs its own branch, or
            // it would be read as --fft. The lower bound of 2 also keeps chunksInside from
            // dividing by zero.
            o.fft = whole(arg, value, 2, 16777216);
        }
    }
    // With --noise-only the temperatures stay empty, which is what makes the plan noise alone,
    // even if --temps was given. Otherwise --temps wins over --start, --drift and --beeps.
    if (!o.noiseOnly)
        o.plan.temperatures =
            o.temps.empty() ? driftingTemperatures(o.start, o.drift, static_cast<int>(o.beeps)) : o.temps;
    return o;
}

// The whole chunks of n samples inside [first, end), numbered from 1.
std::string chunksInside(const BeepRecord& beep, long n)
{
    // Chunk k covers samples (k - 1) * n up to k * n - 1. The start is rounded up to a chunk
    // boundary and the end down: a beep over [1000, 1800) with n = 256 gives 1255 / 256 + 1 = 5
    // and 1800 / 256 = 7, so chunks 5 to 7, samples 1024 to 1791.
    const std::int64_t firstChunk = (beep.firstSample + n - 1) / n + 1;
    const std::int64_t lastChunk = beep.endSample / n;
    // A beep can miss every whole chunk: [1000, 1200) with n = 256 gives first 5 and last 4.
    if (firstChunk > lastChunk)
        return "no whole chunk of " + std::to_string(n);
    return "chunks " + std::to_string(firstChunk) + " to " + std::to_string(lastChunk) + " of " + std::to_string(n);
}

}  // namespace

int main(int argc, char* argv[])
{
    prepareProgram(argc, argv);
    answerHelpOrVersion("satbeep-synth", kHelp, argc, argv);
    const Options o = parse(argc, argv);
    const GeneratedPass pass = synthesisePass(o.plan);
    // Written before anything is reported, so a failed write prints no summary.
    const std::string error = writeWav(o.output, pass.samples, o.plan.sampleRate, o.plan.bitsPerSample, o.layout);
    if (!error.empty())
        fail(error);

    const double rate = o.plan.sampleRate;
    std::printf("%s: %d Hz, %d-bit, %.3f s, %zu beeps\n", o.output.c_str(), o.plan.sampleRate, o.plan.bitsPerSample,
                static_cast<double>(pass.samples.size()) / rate, pass.beeps.size());
    if (o.quiet) {
        finishStandardOutput("satbeep-synth");
        return 0;
    }
    for (std::size_t i = 0; i < pass.beeps.size(); i++) {
        const BeepRecord& b = pass.beeps[i];
        // Beeps are numbered from 1, like the chunks. The end time is that of the first sample
        // after the beep, so end minus start is its length.
        std::printf("beep %zu: %.2f C, %.2f Hz, %.3f s to %.3f s, %s\n", i + 1, b.temperature, b.frequency,
                    static_cast<double>(b.firstSample) / rate, static_cast<double>(b.endSample) / rate,
                    chunksInside(b, o.fft).c_str());
    }
    finishStandardOutput("satbeep-synth");
    return 0;
}
