/*
 * Reads the command line of a tool that works on a recording and ends the program with one line on
 * standard error at the first value it cannot accept. The functions that take options get argc and
 * argv by reference and remove what they recognise, so the positional words have to be read after
 * them. startDecodingTool runs the whole chain: help or version, input options, words, FFT length
 * and threshold, then it opens the recording and announces its start.
 */
#include "tool_cli.h"

#include "number_text.h"
#include "short_beeps.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Whether the first argument asks for the usage text (--help or -h).
bool wantsHelp(int argc, char* argv[])
{
    // argc is tested first, so argv[1] is not looked at when the program was given no arguments.
    return argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
}

}  // namespace

// Control comes back only when neither text was asked for, as both branches end in std::exit. It
// looks at argv[1] alone, so --help behind another argument is not answered here.
void answerHelpOrVersion(const char* program, const char* help, int argc, char* argv[], const std::string& libraries)
{
    if (wantsHelp(argc, argv)) {
        std::fputs(help, stdout);
        std::exit(0);
    }
    if (argc >= 2 && std::strcmp(argv[1], "--version") == 0) {
        // With libraries "libpng 1.6.39" the line ends in " (libpng 1.6.39)". The temporary string
        // behind c_str() lives until the whole printf call is done.
        std::printf("%s %s%s\n", program, SATBEEP_VERSION, libraries.empty() ? "" : (" (" + libraries + ")").c_str());
        std::exit(0);
    }
}

// Callers lean on this not returning: several read an optional on the line after the check that
// would have ended here.
void failTool(const char* program, const std::string& message)
{
    std::fprintf(stderr, "%s: %s\n", program, message.c_str());
    std::exit(1);
}

namespace {

// A number of hertz wholly, within [least, most]; anything else ends the
// program with its message.
double hertzOption(const char* program, const std::string& option, const std::string& value, double least, double most)
{
    const char* end = nullptr;
    const double hz = textToDouble(value.c_str(), &end);
    // "48k" leaves `end` at the k and is refused. The range test is written as a negation so that
    // a NaN, for which both comparisons are false, is refused too.
    if (value.empty() || *end != '\0' || !(hz >= least && hz <= most))
        failTool(program, option + " takes a number of Hz from " + std::to_string(std::lround(least)) + " to " +
                              std::to_string(std::lround(most)) + ", not '" + value + "'");
    return hz;
}

// --iq TYPE, --rate HZ (where the tool reads it for --iq), --carrier-offset,
// --fm-bandwidth, --audio-rate, --fixed-carrier.
IqChoice takeIqOptions(const char* program, int& argc, char* argv[], bool rate)
{
    IqChoice iq;
    iq.fixedCarrier = takeFlag(argc, argv, "--fixed-carrier");
    // Without `rate`, --rate is not taken here and stays in argv for whatever reads the command
    // line next.
    std::initializer_list<const char*> names = {"--iq", "--carrier-offset", "--fm-bandwidth", "--audio-rate"};
    std::initializer_list<const char*> withRate = {"--iq", "--carrier-offset", "--fm-bandwidth", "--audio-rate",
                                                   "--rate"};
    for (const auto& [option, value] : takeValueOptions(program, argc, argv, rate ? withRate : names)) {
        if (option == "--iq") {
            iq.forced = iqTypeOfOption(value);
            if (!iq.forced)
                failTool(program, "--iq takes cu8, ci8, ci16 or cf32, not '" + value + "'");
        } else if (option == "--rate") {
            iq.rate = hertzOption(program, option, value, 1.0, kMostIqRate);
        } else if (option == "--carrier-offset") {
            // The offset may lie on either side of the centre, hence the range around zero. This
            // is only the widest bound; carrierSettings checks the offset again against the rate
            // of the recording itself.
            iq.carrierOffsetHz = hertzOption(program, option, value, -kMostIqRate / 2, kMostIqRate / 2);
        } else if (option == "--fm-bandwidth") {
            iq.fmBandwidthHz = hertzOption(program, option, value, 1000.0, 200000.0);
        } else {
            const double audio = hertzOption(program, option, value, 4000.0, 192000.0);
            // 44100.5 is within the range but its floor is 44100, so it is refused rather than cut
            // short by the cast below.
            if (audio != std::floor(audio))
                failTool(program, "--audio-rate takes a whole number of Hz, not '" + value + "'");
            iq.audioRate = static_cast<std::int32_t>(audio);
        }
    }
    // A rate of 0 means not given, which no accepted value can be, since --rate starts at 1 Hz.
    // Both checks wait until the loop is over because --iq and --rate may stand in either order.
    if (rate && iq.forced && iq.rate == 0.0)
        failTool(program, "--iq needs --rate HZ, the IQ samples' rate");
    if (rate && !iq.forced && iq.rate != 0.0)
        failTool(program, "--rate gives the rate of --iq samples: it goes with --iq");
    return iq;
}

}  // namespace

InputOptions takeInputOptions(const char* program, int& argc, char* argv[], bool now)
{
    InputOptions options;
    options.channel.dcBlock = takeFlag(argc, argv, "--dc-block");
    // A tool that accepts "now" as its start does not have --rate read here, and the two checks
    // that pair it with --iq are skipped.
    options.channel.iq = takeIqOptions(program, argc, argv, !now);
    for (const auto& [option, value] : takeValueOptions(program, argc, argv, {"--channel", "--start", "--timezone"})) {
        if (option == "--channel") {
            const std::optional<ChannelChoice> channel = parseChannelChoice(value.c_str());
            if (!channel)
                failTool(program, "--channel takes a channel number from 1, or mix, not '" + value + "'");
            // The two fields are copied one by one because options.channel already holds dcBlock
            // and the IQ choice, which assigning the whole parsed value would overwrite.
            options.channel.channel = channel->channel;
            options.channel.mix = channel->mix;
        } else if (option == "--start") {
            if (!(now && value == "now") && !parseIsoInstant(value))
                failTool(program, "--start takes an ISO 8601 date-time with its zone, as 2026-12-24T10:15:00Z" +
                                      std::string(now ? " or now" : "") + ", not '" + value + "'");
            // The checked text is kept, not the instant: findStart parses it again.
            options.start.start = value;
        } else {
            if (!isKnownTimeZone(value))
                failTool(program, "--timezone: unknown time zone '" + value + "' (a name such as Europe/Berlin)");
            options.start.timezone = value;
        }
    }
    return options;
}

RecordOptions takeRecordOptions(const char* program, int& argc, char* argv[])
{
    RecordOptions options;
    for (const auto& [option, value] :
         takeValueOptions(program, argc, argv, {"--format", "--station", "--min-chunks"})) {
        if (option == "--format") {
            const std::optional<RecordFormat> format = parseRecordFormat(value);
            if (!format)
                failTool(program, "--format takes csv, jsonl or influx, not '" + value + "'");
            options.format = *format;
        } else if (option == "--min-chunks") {
            options.minChunks = minChunksOption(program, value.c_str());
        } else {
            // Only --station is left for this branch; its text is taken as it stands.
            options.station = value;
        }
    }
    return options;
}

void refuseInfluxWithoutStart(const char* program, const RecordOptions& options, const RecordingStart& start)
{
    // `start` has to be the result of the search, not just of --start: an instant from the
    // metadata or the file name also satisfies Influx.
    if (options.format == RecordFormat::Influx && !start.instant)
        failTool(program, "--format influx needs the recording's start in UTC (give --start)");
}

RecordingStart announceStart(const char* program, const std::string& path, const StartOptions& options,
                             const ToolInput* open)
{
    RecordingStart start = findStart(path, options, open);
    // The line is printed whether or not an instant was found.
    std::fprintf(stderr, "%s: %s\n", program, startLine(start).c_str());
    return start;
}

void reportCarrier(const char* program, const ToolInput& input)
{
    if (const std::string line = carrierReport(input); !line.empty())
        std::fprintf(stderr, "%s: %s\n", program, line.c_str());
}

void reportClipping(const char* program, long long clipped)
{
    if (clipped > 0)
        std::fprintf(stderr, "%s: %lld %s clipped to the 16-bit range\n", program, clipped,
                     clipped == 1 ? "sample" : "samples");
}

RecordingCommandLine readRecordingCommandLine(const char* program, const char* help, int argc, char* argv[],
                                              std::size_t most, const char* tooFew, std::size_t least,
                                              const std::string& libraries)
{
    answerHelpOrVersion(program, help, argc, argv, inputLibraries() + (libraries.empty() ? "" : ", " + libraries));
    RecordingCommandLine line;
    line.input = takeInputOptions(program, argc, argv);
    // This comes after takeInputOptions, so that options and their values are no longer among the
    // words being counted.
    line.words = positionalArguments(program, argc, argv, most, tooFew, least);
    return line;
}

DecodeArguments startDecodingTool(const char* program, const char* help, int argc, char* argv[], Recording& recording,
                                  const std::string& libraries)
{
    // Least and most are both 3, so words[0] to words[2] exist below.
    const RecordingCommandLine line = readRecordingCommandLine(
        program, help, argc, argv, 3, "needs RECORDING, FFTLEN and THRESHOLD (see --help)", 3, libraries);
    const WordInt n = toolFftLength(program, line.words[1]);
    // The last member, the start, is left empty until the recording is open.
    DecodeArguments args = {line.words[0], n, toolThreshold(program, line.words[2]), line.input, {}};
    noteSwappedArguments(program, line.words[1], n, line.words[2], args.threshold);
    if (std::string failure = recording.open(args.recording, args.n, args.input.channel); !failure.empty())
        failTool(program, args.recording + ": " + failure);
    // Passing the open input lets findStart use the metadata already at hand instead of opening
    // the path a second time.
    args.start = announceStart(program, args.recording, args.input.start, &recording.input());
    return args;
}
