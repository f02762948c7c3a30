#include "tool_cli.h"

#include "host_system.h"
#include "number_text.h"
#include "run_setup.h"

#include <unistd.h>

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

DecodeArguments parseDecodeArguments(const char* program, int argc, char* argv[])
{
    const std::vector<const char*> words =
        positionalArguments(program, argc, argv, 3, "needs RECORDING.wav, FFTLEN and THRESHOLD (see --help)", 3);
    const WordInt n = toolFftLength(program, words[1]);
    if (!isWhollyNumber(words[2]))
        failTool(program, std::string("THRESHOLD must be a number of dB, not '") + words[2] + "'");
    return {words[0], n, parseThreshold(words[2])};
}

DecodeArguments startDecodingTool(const char* program, const char* help, int argc, char* argv[],
                                  Recording& recording, const std::string& libraries)
{
    answerHelpOrVersion(program, help, argc, argv, libraries);
    const DecodeArguments args = parseDecodeArguments(program, argc, argv);
    if (std::string failure = recording.open(args.recording, args.n); !failure.empty())
        failTool(program, args.recording + ": " + failure);
    return args;
}

std::FILE* createOutput(const char* program, const std::string& name)
{
    std::FILE* file = openNamedFile(name.c_str(), "wb");
    if (file == nullptr)
        failTool(program, "cannot create " + name);
    return file;
}

void closeOutput(const char* program, const std::string& name, std::FILE* file)
{
    const bool written = std::ferror(file) == 0;
    if (std::fclose(file) != 0 || !written)
        failTool(program, "error writing " + name);
}

std::string outputNameFor(const std::string& recording, const char* extension)
{
    const std::string wav = ".wav";
    if (recording.size() > wav.size() && recording.compare(recording.size() - wav.size(), wav.size(), wav) == 0)
        return recording.substr(0, recording.size() - wav.size()) + extension;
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
