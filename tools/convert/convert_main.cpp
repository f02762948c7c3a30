// satbeep-convert: any station's recording as the mono PCM WAV that the
// companion tools decode of it, so that satbeep itself (on DOS too) reads
// what they read.
#include "heap.h"
#include "host_system.h"
#include "standard_output.h"
#include "tool_cli.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char kProgram[] = "satbeep-convert";

const char kHelp[] = "Usage: satbeep-convert RECORDING OUTPUT.wav [--channel N|mix] [--start TIME] [--timezone ZONE]\n"
                     "Writes the mono PCM WAV that satbeep-csv, satbeep-svg and satbeep-calibrate\n"
                     "decode of RECORDING, so that satbeep reads any recording the tools read\n"
                     "and its report is what they show: 16-bit, or 8-bit unsigned where the\n"
                     "recording is 8-bit, at the recording's own sample rate. A mono 8- or\n"
                     "16-bit PCM WAV gives the samples satbeep reads of it; every other file\n"
                     "(stereo, 24- or 32-bit, float, FLAC, Ogg Vorbis or Opus, MP3, AIFF, RF64,\n"
                     "W64, ...) goes by one rule: integers of 16 bits or fewer exactly (8-bit\n"
                     "ones as 256 times their centred value), wider integers and floats rounded\n"
                     "to nearest (ties to even) and clipped to the 16-bit range, the clipped\n"
                     "samples counted on standard error.\n"
                     "  --channel N    the channel to take, from 1 (default 1)\n"
                     "  --channel mix  the mean of all channels, rounded by the same rule\n"
                     "The recording's start (--start, its metadata or its file name, as the\n"
                     "tools find it; --timezone ZONE for a file name in local time) goes into\n"
                     "the output's INFO date, where the tools find it again.\n"
                     "--version prints the program's version and those of the libraries it links.\n";

void putLittle(unsigned char* at, std::uint32_t value, int bytes)
{
    for (int b = 0; b < bytes; b++)
        at[b] = static_cast<unsigned char>(value >> (8 * b));
}

// RIFF, the 16-byte format chunk, an INFO list with the date where there is
// one, and the data chunk's header; the lengths as far as they are known.
std::vector<unsigned char> wavHeader(const ToolInput& input, const std::string& date, unsigned long long dataBytes)
{
    const int width = sampleBytes(input.wav);
    std::vector<unsigned char> header(36);
    std::memcpy(header.data(), "RIFF\0\0\0\0WAVEfmt ", 16);
    putLittle(&header[16], 16, 4);
    putLittle(&header[20], 1, 2);
    putLittle(&header[22], 1, 2);
    putLittle(&header[24], static_cast<std::uint32_t>(input.wav.sampleRate), 4);
    putLittle(&header[28], static_cast<std::uint32_t>(input.wav.sampleRate) * static_cast<std::uint32_t>(width), 4);
    putLittle(&header[32], static_cast<std::uint32_t>(width), 2);
    putLittle(&header[34], static_cast<std::uint32_t>(8 * width), 2);
    if (!date.empty()) {
        // ICRD holds the text and its NUL, padded to an even length.
        std::vector<unsigned char> text(date.begin(), date.end());
        text.push_back(0);
        if (text.size() % 2 != 0)
            text.push_back(0);
        const std::size_t at = header.size();
        header.resize(at + 20 + text.size());
        std::memcpy(&header[at], "LIST", 4);
        putLittle(&header[at + 4], static_cast<std::uint32_t>(12 + text.size()), 4);
        std::memcpy(&header[at + 8], "INFOICRD", 8);
        putLittle(&header[at + 16], static_cast<std::uint32_t>(date.size() + 1), 4);
        std::memcpy(&header[at + 20], text.data(), text.size());
    }
    const std::size_t at = header.size();
    header.resize(at + 8);
    std::memcpy(&header[at], "data", 4);
    // A length that does not fit 32 bits is written as 0, which satbeep
    // reads as "to the end of the file".
    const unsigned long long riff = header.size() - 8 + dataBytes;
    const bool fits = riff <= 0xFFFFFFFFull;
    putLittle(&header[at + 4], fits ? static_cast<std::uint32_t>(dataBytes) : 0, 4);
    putLittle(&header[4], fits ? static_cast<std::uint32_t>(riff) : 0xFFFFFFFFu, 4);
    return header;
}

bool sameFile(const std::string& a, const std::string& b)
{
#ifdef _WIN32
    // Windows' stat has no inode numbers; its file IDs tell.
    std::error_code error;
    return std::filesystem::equivalent(namedPath(a), namedPath(b), error);
#else
    struct stat first;
    struct stat second;
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
#endif
}

}  // namespace

int main(int argc, char* argv[])
{
    prepareProgram(argc, argv);
    const RecordingCommandLine line =
        readRecordingCommandLine(kProgram, kHelp, argc, argv, 2, "needs RECORDING and OUTPUT.wav (see --help)", 2);
    const InputOptions& options = line.input;
    const std::string in = line.words[0];
    const std::string outName = line.words[1];
    if (sameFile(in, outName))
        failTool(kProgram, "OUTPUT.wav must not be the recording itself");

    ToolInput input;
    if (std::string failure = openToolInput(in, options.channel, input); !failure.empty()) {
        closeToolInput(input);
        failTool(kProgram, in + ": " + failure);
    }
    const RecordingStart start = announceStart(kProgram, in, options.start, &input);
    const std::string date = start.instant ? utcText(*start.instant) : "";

    std::FILE* out = createOutput(kProgram, outName);
    std::vector<unsigned char> header = wavHeader(input, date, 0);
    std::fwrite(header.data(), 1, header.size(), out);

    // The samples as the decoder reads them: no further than a bounded data
    // chunk, and whole samples only.
    const int width = sampleBytes(input.wav);
    unsigned long long written = 0;
    std::vector<unsigned char> block(1 << 16);
    std::string failure;
    for (;;) {
        std::size_t want = block.size();
        if (input.wav.dataBounded && input.wav.dataBytesLeft - written < want)
            want = static_cast<std::size_t>(input.wav.dataBytesLeft - written);
        const std::size_t got = input.wav.input.read(block.data(), want);
        // Only the last read can end inside a sample: a last odd byte of
        // 16-bit data is none, as the decoder drops it.
        const std::size_t whole = got - got % static_cast<std::size_t>(width);
        std::fwrite(block.data(), 1, whole, out);
        written += whole;
        if (got < want || want == 0) {
            if (input.wav.input.failed())
                failure = inputFailure(input);
            break;
        }
    }
    const long long clipped = clippedSamples(input);
    closeToolInput(input);
    // The lengths, now that they are known.
    header = wavHeader(input, date, written);
    if (std::fseek(out, 0, SEEK_SET) != 0) {
        const std::string reason = std::strerror(errno);
        std::fclose(out);
        failTool(kProgram, "error writing " + outName + ": cannot go back to write its lengths: " + reason);
    }
    std::fwrite(header.data(), 1, header.size(), out);
    closeOutput(kProgram, outName, out);
    reportClipping(kProgram, clipped);
    if (!failure.empty())
        failTool(kProgram, in + ": " + failure + " (the samples before it are in " + outName + ")");
    std::printf("%s: %llu samples of %d bits at %ld Hz\n", outName.c_str(), written / static_cast<unsigned>(width),
                8 * width, static_cast<long>(input.wav.sampleRate));
    finishStandardOutput(kProgram);
    return 0;
}
