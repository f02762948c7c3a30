#include "tool_cli.h"

#include "host_system.h"
#include "number_text.h"
#include "run_setup.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Whether the first argument asks for the usage text (--help or -h).
bool wantsHelp(int argc, char* argv[])
{
    return argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
}

}  // namespace

void answerHelpOrVersion(const char* program, const char* help, int argc, char* argv[], const std::string& libraries)
{
    if (wantsHelp(argc, argv)) {
        std::fputs(help, stdout);
        std::exit(0);
    }
    if (argc >= 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("%s %s%s\n", program, SATBEEP_VERSION, libraries.empty() ? "" : (" (" + libraries + ")").c_str());
        std::exit(0);
    }
}

void failTool(const char* program, const std::string& message)
{
    std::fprintf(stderr, "%s: %s\n", program, message.c_str());
    std::exit(1);
}

namespace {

// Whether the whole of a text is a number as the threshold is read (a sign,
// digits, a point, an exponent, inf or nan).
bool isWhollyNumber(const char* text)
{
    const char* end = nullptr;
    textToDouble(text, &end);
    return end != text && *end == '\0';
}

}  // namespace

std::vector<const char*> positionalArguments(const char* program, int argc, char* argv[], std::size_t most,
                                             const char* tooFew, std::size_t least)
{
    std::vector<const char*> words;
    for (int i = 1; i < argc; i++) {
        // A word that starts with '-' is an option unless it is a number (-3, -inf).
        if (argv[i][0] == '-' && argv[i][1] != '\0' && !isWhollyNumber(argv[i]))
            failTool(program, std::string("unknown option ") + argv[i] + " (see --help)");
        if (words.size() == most)
            failTool(program, std::string("one argument too many: '") + argv[i] + "' (see --help)");
        words.push_back(argv[i]);
    }
    if (words.size() < least)
        failTool(program, tooFew);
    return words;
}

WordInt toolFftLength(const char* program, const char* text)
{
    // Wholly a whole number, then read and rounded as satbeep reads it.
    const char* digits = text[0] == '+' || text[0] == '-' ? text + 1 : text;
    if (*digits == '\0' || std::strspn(digits, "0123456789") != std::strlen(digits))
        failTool(program, std::string("FFTLEN must be a whole number, not '") + text + "'");
    const std::optional<WordInt> n = parseFftLength(text);
    if (!n)
        failTool(program, kFftLengthLimitMessage);
    return *n;
}

bool takeFlag(int& argc, char* argv[], const char* name)
{
    int kept = 1;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], name) != 0)
            argv[kept++] = argv[i];
    }
    const bool given = kept < argc;
    argv[kept] = nullptr;
    argc = kept;
    return given;
}

std::map<std::string, std::string> takeValueOptions(const char* program, int& argc, char* argv[],
                                                    std::initializer_list<const char*> names)
{
    std::map<std::string, std::string> values;
    int kept = 1;
    for (int i = 1; i < argc; i++) {
        const std::string option = argv[i];
        if (std::find(names.begin(), names.end(), option) == names.end()) {
            argv[kept++] = argv[i];
            continue;
        }
        if (i + 1 >= argc)
            failTool(program, option + " needs a value (see --help)");
        values[option] = argv[++i];
    }
    argv[kept] = nullptr;
    argc = kept;
    return values;
}

InputOptions takeInputOptions(const char* program, int& argc, char* argv[], bool now)
{
    InputOptions options;
    for (const auto& [option, value] : takeValueOptions(program, argc, argv, {"--channel", "--start", "--timezone"})) {
        if (option == "--channel") {
            const std::optional<ChannelChoice> channel = parseChannelChoice(value.c_str());
            if (!channel)
                failTool(program, "--channel takes a channel number from 1, or mix, not '" + value + "'");
            options.channel = *channel;
        } else if (option == "--start") {
            if (!(now && value == "now") && !parseIsoInstant(value))
                failTool(program, "--start takes an ISO 8601 date-time with its zone, as 2026-12-24T10:15:00Z" +
                                      std::string(now ? " or now" : "") + ", not '" + value + "'");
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
    for (const auto& [option, value] : takeValueOptions(program, argc, argv, {"--format", "--station"})) {
        if (option == "--format") {
            const std::optional<RecordFormat> format = parseRecordFormat(value);
            if (!format)
                failTool(program, "--format takes csv, jsonl or influx, not '" + value + "'");
            options.format = *format;
        } else {
            options.station = value;
        }
    }
    return options;
}

void refuseInfluxWithoutStart(const char* program, const RecordOptions& options, const RecordingStart& start)
{
    if (options.format == RecordFormat::Influx && !start.instant)
        failTool(program, "--format influx needs the recording's start in UTC (give --start)");
}

RecordingStart announceStart(const char* program, const std::string& path, const StartOptions& options)
{
    RecordingStart start = findStart(path, options);
    std::fprintf(stderr, "%s: %s\n", program, startLine(start).c_str());
    return start;
}

void reportClipping(const char* program, long long clipped)
{
    if (clipped > 0)
        std::fprintf(stderr, "%s: %lld %s clipped to the 16-bit range\n", program, clipped,
                     clipped == 1 ? "sample" : "samples");
}

float toolThreshold(const char* program, const char* text)
{
    if (!isWhollyNumber(text))
        failTool(program, std::string("THRESHOLD must be a number of dB, not '") + text + "'");
    return parseThreshold(text);
}

RecordingCommandLine readRecordingCommandLine(const char* program, const char* help, int argc, char* argv[],
                                              std::size_t most, const char* tooFew, std::size_t least,
                                              const std::string& libraries)
{
    answerHelpOrVersion(program, help, argc, argv, inputLibraries() + (libraries.empty() ? "" : ", " + libraries));
    RecordingCommandLine line;
    line.input = takeInputOptions(program, argc, argv);
    line.words = positionalArguments(program, argc, argv, most, tooFew, least);
    return line;
}

DecodeArguments startDecodingTool(const char* program, const char* help, int argc, char* argv[], Recording& recording,
                                  const std::string& libraries)
{
    const RecordingCommandLine line = readRecordingCommandLine(
        program, help, argc, argv, 3, "needs RECORDING, FFTLEN and THRESHOLD (see --help)", 3, libraries);
    const WordInt n = toolFftLength(program, line.words[1]);
    DecodeArguments args = {line.words[0], n, toolThreshold(program, line.words[2]), line.input, {}};
    if (std::string failure = recording.open(args.recording, args.n, args.input.channel); !failure.empty())
        failTool(program, args.recording + ": " + failure);
    args.start = announceStart(program, args.recording, args.input.start);
    return args;
}

std::FILE* createOutput(const char* program, const std::string& name)
{
    std::FILE* file = openNamedFile(name.c_str(), "wb");
    if (file == nullptr)
        failTool(program, "cannot create " + name + ": " + std::strerror(errno));
    return file;
}

void closeOutput(const char* program, const std::string& name, std::FILE* file)
{
    const bool written = std::ferror(file) == 0;
    errno = 0;
    if (std::fclose(file) != 0)
        failTool(program, "error writing " + name + (errno != 0 ? std::string(": ") + std::strerror(errno) : ""));
    if (!written)
        failTool(program, "error writing " + name);
}

std::string outputNameFor(const std::string& recording, const char* extension)
{
    // The recording's own extension gives way, where it names a sound file.
    static const char* const kSoundExtensions[] = {".wav", ".flac", ".ogg", ".oga",  ".opus", ".mp3",
                                                   ".aif", ".aiff", ".w64", ".rf64", ".caf"};
    for (const char* sound : kSoundExtensions) {
        const std::size_t length = std::strlen(sound);
        if (recording.size() > length && recording.compare(recording.size() - length, length, sound) == 0)
            return recording.substr(0, recording.size() - length) + extension;
    }
    return recording + extension;
}

namespace {

Progress* active = nullptr;

}  // namespace

Progress::Progress()
{
    if (isatty(STDERR_FILENO) == 1)
        active = this;
}

Progress::~Progress()
{
    if (shown_)
        std::fputs("\r    \r", stderr);
    if (active == this)
        active = nullptr;
}

void Progress::show(double fraction)
{
    std::fprintf(stderr, "\r%3.0f%%", 100.0 * fraction);
    shown_ = true;
}

void Progress::report(double fraction)
{
    if (active != nullptr)
        active->show(fraction);
}
