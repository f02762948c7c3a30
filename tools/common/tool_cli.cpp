#include "tool_cli.h"

#include "host_system.h"
#include "run_setup.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

bool wantsHelp(int argc, char* argv[])
{
    return argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
}

void failTool(const char* program, const std::string& message)
{
    std::fprintf(stderr, "%s: %s\n", program, message.c_str());
    std::exit(1);
}

DecodeArguments parseDecodeArguments(const char* program, int argc, char* argv[])
{
    if (argc != 4)
        failTool(program, "needs RECORDING.wav, FFTLEN and THRESHOLD (see --help)");
    const std::optional<WordInt> n = parseFftLength(argv[2]);
    if (!n)
        failTool(program, kFftLengthLimitMessage);
    return {argv[1], *n, parseThreshold(argv[3])};
}

DecodeArguments startDecodingTool(const char* program, const char* help, int argc, char* argv[],
                                  Recording& recording)
{
    if (wantsHelp(argc, argv)) {
        std::fputs(help, stdout);
        std::exit(0);
    }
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
