// satbeep-svg: a picture of a decoder run, to see at a glance whether the
// beacon was caught.
#include "host_system.h"
#include "beep_pass.h"
#include "pass_picture.h"
#include "pass_rows.h"
#include "standard_output.h"
#include "tool_cli.h"
#include "waterfall.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

const char kProgram[] = "satbeep-svg";

const char kHelp[] = "Usage: satbeep-svg RECORDING FFTLEN THRESHOLD [--channel N|mix] [--dc-block] [--start TIME]\n"
                     "                   [--timezone ZONE] [--whole-spectrum] [IQ options]\n"
                     "Decodes the recording exactly as satbeep does with the same FFTLEN and\n"
                     "THRESHOLD and draws RECORDING.svg: each beep's temperature from the tone's\n"
                     "frequency over the whole beep (a dark bar), over the lighter temperature of\n"
                     "every row against time (seconds from the start of the recording, or UTC\n"
                     "where its start is known), the beeps in alternating colours,\n"
                     "and below it a waterfall of the recording's spectrum with the 500-1500 Hz\n"
                     "band and the detected tones marked, from 0 to 2000 Hz (--whole-spectrum:\n"
                     "to half the sample rate). Point at a row to see its values.\n"
                     "RECORDING, --channel, the start (--start, --timezone) and an IQ recording's\n"
                     "options (--iq, --rate, --carrier-offset, --fm-bandwidth, --audio-rate,\n"
                     "--fixed-carrier) are read as satbeep-csv reads them (see its --help).\n"
                     "--version prints the program's version and those of the libraries it links.\n";

// The waterfall's resolution: enough for a screen, small enough to embed.
constexpr int kColumns = 800;
// An upper limit: the waterfall puts whole bins into each row and may end up with fewer. The
// columns can grow to twice kColumns before pairs are merged.
constexpr int kRows = 256;
constexpr double kSpectrumTop = 2000.0;  // Hz, unless --whole-spectrum

}  // namespace

// Decodes the whole recording first, gathering rows, beeps and waterfall in memory, and only then
// creates the output and writes the picture in one go.
int main(int argc, char* argv[])
{
    prepareProgram(argc, argv);
    // Taken before the shared arguments are read, because startDecodingTool is told nothing of
    // this flag.
    const bool wholeSpectrum = takeFlag(argc, argv, "--whole-spectrum");
    Recording recording;
    const DecodeArguments args = startDecodingTool(kProgram, kHelp, argc, argv, recording, waterfallLibrary());

    PassPicture pass;
    pass.title = args.recording;
    pass.n = args.n;
    pass.threshold = args.threshold;
    pass.sampleRate = recording.sampleRate();
    pass.start = args.start;
    // The band and a margin above it, at any rate: up to 2000 Hz, from 0 Hz
    // where an offset would show.
    const double binHz = static_cast<double>(pass.sampleRate) / static_cast<double>(args.n);
    const auto half = static_cast<int>(args.n / 2);
    // At 48000 Hz and N = 8192 a bin is 5.86 Hz wide, so 2000 Hz needs 342 bins, and one more
    // makes 343. At low sample rates the limit is half the transform.
    const int drawn = wholeSpectrum ? half : std::min(half, static_cast<int>(std::ceil(kSpectrumTop / binHz)) + 1);
    Waterfall waterfall(drawn, kColumns, kRows);
    // The axis must end where the image ends, and the rows may cover a little more than the bins
    // asked for: 343 bins in rows of 2 cover 344, so the top edge is at 2015.6 Hz and not 2000.
    // With another top the tones would not lie on their traces.
    pass.spectrumTop = wholeSpectrum ? pass.sampleRate / 2.0 : waterfall.coveredBins() * binHz;
    std::string failure;
    {
        // Lives in a block of its own, so that it is gone before the reports below are written.
        Progress progress;
        failure = decodeRowsAndBeeps(
            recording, args.threshold, pass.beeps,
            [&](const ToneRow* row) {
                // Called for chunks without a row too, with a null pointer: they count towards the
                // length of the time axis and fill the waterfall. The magnitudes are read here,
                // during the call, while the recording is at this chunk.
                pass.chunks++;
                waterfall.addChunk([&](int k) { return recording.magnitude(static_cast<WordInt>(k)); });
                if (row != nullptr)
                    pass.rows.push_back(*row);
            },
            Progress::report, Magnitudes::Wanted);
    }
    // These reports come before the check for a failure, so they are made for a recording that
    // could not be decoded to its end as well.
    reportCarrier(kProgram, recording.input());
    reportClipping(kProgram, recording.clippedSamples());
    sayDcOffset(kProgram, dcOffset(recording.dcWatch()), args.input.channel.dcBlock);
    if (!failure.empty())
        failTool(kProgram, args.recording + ": " + failure);

    const std::string outputName = outputNameFor(args.recording, ".svg");
    // Opened only after the decoding and its failure check, so the file is not touched while the
    // outcome is still unknown.
    std::FILE* out = createOutput(kProgram, outputName);
    const std::string svg = renderPassSvg(pass, waterfall);
    std::fwrite(svg.data(), 1, svg.size(), out);
    closeOutput(kProgram, outputName, out);
    std::printf("%s: %zu rows\n", outputName.c_str(), pass.rows.size());
    finishStandardOutput(kProgram);
    return 0;
}
