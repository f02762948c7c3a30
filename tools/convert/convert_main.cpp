// satbeep-convert: any station's recording as the mono PCM WAV that the
// companion tools decode of it, so that satbeep itself (on DOS too) reads
// what they read.
#include "heap.h"
#include "host_system.h"
#include "standard_output.h"
#include "tool_cli.h"
#include "wav_output.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const char kProgram[] = "satbeep-convert";

const char kHelp[] =
    "Usage: satbeep-convert RECORDING OUTPUT.wav [--channel N|mix] [--dc-block] [--start TIME]\n"
    "                       [--timezone ZONE] [IQ options]\n"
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
    "  --dc-block     a DC-blocking high-pass (-3 dB near 20 Hz) on the levels\n"
    "                 before they are rounded, as the tools' --dc-block: 16-bit\n" SATBEEP_IQ_CONVERT_HELP
    "The recording's start (--start, its metadata or its file name, as the\n"
    "tools find it; --timezone ZONE for a file name in local time) goes into\n"
    "the output's INFO date, where the tools find it again.\n"
    "--version prints the program's version and those of the libraries it links.\n";

// Whether two names lead to one existing file, through a link or another path too. A name that
// cannot be looked up matches nothing, so an output that does not exist yet passes.
bool sameFile(const std::string& a, const std::string& b)
{
#ifdef _WIN32
    // Windows' stat has no inode numbers; its file IDs tell.
    std::error_code error;
    // With the error argument a failed lookup gives false instead of throwing.
    return std::filesystem::equivalent(namedPath(a), namedPath(b), error);
#else
    struct stat first;
    struct stat second;
    // Inode numbers are unique within one device, so both must match.
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
#endif
}

}  // namespace

// Copies the decoder's sample bytes block by block into a WavOutput. A failed read does not end
// the run at once: its message is kept until the output is finished, so that the samples before it
// remain usable.
int main(int argc, char* argv[])
{
    prepareProgram(argc, argv);
    const RecordingCommandLine line =
        readRecordingCommandLine(kProgram, kHelp, argc, argv, 2, "needs RECORDING and OUTPUT.wav (see --help)", 2);
    const InputOptions& options = line.input;
    const std::string in = line.words[0];
    const std::string outName = line.words[1];
    // Asked before the output is created, while the recording is still untouched.
    if (sameFile(in, outName))
        failTool(kProgram, "OUTPUT.wav must not be the recording itself");

    ToolInput input;
    if (std::string failure = openToolInput(in, options.channel, input); !failure.empty()) {
        closeToolInput(input);
        failTool(kProgram, in + ": " + failure);
    }
    const RecordingStart start = announceStart(kProgram, in, options.start, &input);
    // An empty date makes WavOutput::open leave the INFO date out.
    const std::string date = start.instant ? utcText(*start.instant) : "";

    // The decoder takes any rate a header states; a WAV file states one from 1 Hz.
    if (input.wav.sampleRate <= 0) {
        closeToolInput(input);
        failTool(kProgram, in + ": a sample rate of " + std::to_string(input.wav.sampleRate) +
                               " Hz, which no WAV file can state");
    }
    // Created after the recording has been opened and its rate accepted, so a refusal above leaves
    // no output file behind.
    std::FILE* out = createOutput(kProgram, outName);
    // The bytes of a sample, 1 or 2: it sets the output's format, the cut to whole samples below
    // and the count in the last message.
    const int width = sampleBytes(input.wav);
    WavOutput wav;
    if (const std::string failed = wav.open(out, width, input.wav.sampleRate, date); !failed.empty())
        failTool(kProgram, "error writing " + outName + ": " + failed);

    // The samples as the decoder reads them: no further than a bounded data
    // chunk, and whole samples only.
    unsigned long long written = 0;
    // 65536 bytes, an even number, so a full block does not split a 16-bit sample.
    std::vector<unsigned char> block(1 << 16);
    std::string failure;
    for (;;) {
        std::size_t want = block.size();
        // dataBytesLeft is taken as the length at the loop's start, so what was written is
        // subtracted here. Bounded data of 100000 bytes is asked for as 65536, then 34464, then 0,
        // which ends the loop.
        if (input.wav.dataBounded && input.wav.dataBytesLeft - written < want)
            want = static_cast<std::size_t>(input.wav.dataBytesLeft - written);
        const std::size_t got = input.wav.input.read(block.data(), want);
        // Only the last read can end inside a sample: a last odd byte of
        // 16-bit data is none, as the decoder drops it.
        const std::size_t whole = got - got % static_cast<std::size_t>(width);
        if (!wav.write(block.data(), whole))
            failTool(kProgram, "error writing " + outName + ": " + wav.failure());
        written += whole;
        // A short read means the end of the input or an error, and failed() tells which; a want of
        // 0 means that the bounded data is used up.
        if (got < want || want == 0) {
            if (input.wav.input.failed())
                failure = inputFailure(input);
            break;
        }
    }
    // The clipped count and the carrier are asked of the input while it is still open.
    const long long clipped = clippedSamples(input);
    reportCarrier(kProgram, input);
    closeToolInput(input);
    // finish() still writes to the file, so it must come before closeOutput.
    if (const std::string failed = wav.finish(); !failed.empty())
        failTool(kProgram, "error writing " + outName + ": " + failed);
    closeOutput(kProgram, outName, out);
    reportClipping(kProgram, clipped);
    // Told last, when the output is complete and closed, because the message points the user to
    // it. The run then counts as failed although a file was written.
    if (!failure.empty())
        failTool(kProgram, in + ": " + failure + " (the samples before it are in " + outName + ")");
    // written counts bytes: 96000 of them at width 2 are 48000 samples of 16 bits.
    std::printf("%s: %llu samples of %d bits at %ld Hz\n", outName.c_str(), written / static_cast<unsigned>(width),
                8 * width, static_cast<long>(input.wav.sampleRate));
    finishStandardOutput(kProgram);
    return 0;
}
