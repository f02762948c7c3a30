// IQ recordings through the tools: passes FM-modulated by the tests' own
// generator (iq_signal), every kind of file a receiver writes, the carrier
// moving through a Doppler curve, mistuned, keyed off between beeps, and
// buried in noise; and what the tools refuse.
#include "beacon_pass.h"
#include "iq_choice.h"
#include "iq_demodulator.h"
#include "iq_recording.h"
#include "iq_samples.h"
#include "iq_signal.h"
#include "level_rule.h"
#include "run_program.h"
#include "sigmf_meta.h"
#include "test_helpers.h"
#include "wav_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <numbers>
#include <random>
#include <regex>
#include <sstream>

namespace {

// The generated audio, the keyed ranges and the chunk length in missedBeeps are counted at this
// rate. Several tests below write 12000 out as a number, so a change here has to be carried to
// them by hand.
constexpr std::int32_t kAudioRate = 12000;  // what FFTLEN 256 gives an IQ recording
// The same moment is spelled out in the gqrx and SDR++ file names and in the expected report lines
// below; they have to change together.
const std::string kStart = "2026-12-24T10:15:00.000Z";

// The beacon's audio: a few beeps, nearly clean, their tones deviating the
// carrier by about 2.8 kHz of the 6.25 kHz that is full scale.
GeneratedPass beaconAudio(int beeps, std::uint64_t seed)
{
    PassPlan plan;
    plan.sampleRate = kAudioRate;
    plan.bitsPerSample = 16;
    plan.noiseLevel = 0.02;
    plan.snrDb = 24;
    plan.temperatures = driftingTemperatures(-20, 60, beeps);
    plan.seed = seed;
    return synthesisePass(plan);
}

// What the tests compare of one row of a beeps CSV: the start in seconds from the recording's
// beginning, the temperature in degrees, and the start as UTC text.
struct Beep {
    double start = 0.0;
    double temperature = 0.0;
    std::string startUtc;
};

// Drops the header line, then takes fields 1, 7 and 3 of each row of nine fields. Rows with
// another count are passed over in silence, so a changed CSV layout shows up as missed beeps
// rather than as a parsing error; a field that is no number makes std::stod throw.
std::vector<Beep> beepsOfCsv(const std::string& csv)
{
    std::vector<Beep> beeps;
    std::istringstream lines(csv);
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        // getline takes off the \n alone; the \r of a CRLF line would otherwise stay on the last
        // field.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::vector<std::string> f = csvFields(line);
        if (f.size() == 9)
            beeps.push_back({std::stod(f[1]), std::stod(f[7]), f[3]});
    }
    return beeps;
}

// How many of the audio's beeps the IQ recording's decoding misses: each
// must come within a chunk of its time, its temperature within 0.3 degrees.
int missedBeeps(const std::vector<Beep>& audio, const std::vector<Beep>& iq, std::string& why)
{
    // 256 / 12000 is about 0.0213 s. The 1e-9 added in the comparison lets a beep exactly one
    // chunk away pass in spite of rounding.
    const double chunk = 256.0 / kAudioRate;
    int missed = 0;
    // Beeps are matched by time alone, and the last one within a chunk wins. Extra beeps in `iq`
    // are not counted, so a caller that minds them has to compare the sizes as well. The
    // explanations are appended to `why`, which is not cleared first.
    for (const Beep& a : audio) {
        const Beep* found = nullptr;
        for (const Beep& b : iq) {
            if (std::fabs(b.start - a.start) <= chunk + 1e-9)
                found = &b;
        }
        if (found == nullptr || std::fabs(found->temperature - a.temperature) > 0.3) {
            missed++;
            why += " beep at " + std::to_string(a.start) + " s" +
                   (found ? " came at " + std::to_string(found->temperature) + " degrees" : " missing");
        }
    }
    return missed;
}

std::string sigmfMetaText(const std::string& datatype, double rate, const std::string& datetime = kStart)
{
    // The stream's default six digits turn a rate of 1024000 into 1.024e+06, which is still a JSON
    // number, so the reader under test meets both notations.
    std::ostringstream text;
    text << "{\"global\": {\"core:datatype\": \"" << datatype << "\", \"core:sample_rate\": " << rate
         << ", \"core:version\": \"1.0.0\"},\n \"captures\": [{\"core:sample_start\": 0, \"core:frequency\": "
            "145800000, \"core:datetime\": \""
         << datetime << "\"}],\n \"annotations\": []}\n";
    return text.str();
}

// I and Q as a two-channel WAV, as SDR++ writes its baseband: 16-bit PCM or 32-bit float.
std::string stereoWav(const std::vector<std::complex<double>>& samples, int rate, bool floats)
{
    // The samples are quantised by iqBytes, so a WAV and a headless file of one type hold the same
    // bytes after their headers.
    const std::string interleaved = iqBytes(samples, floats ? "cf32" : "ci16");
    std::string wav = "RIFF";
    auto put32 = [&](std::uint32_t v) {
        // Lowest byte first, as RIFF wants it whatever the host's own byte order.
        for (int i = 0; i < 4; i++)
            wav.push_back(static_cast<char>(v >> (8 * i)));
    };
    auto put16 = [&](std::uint16_t v) {
        wav.push_back(static_cast<char>(v & 0xff));
        wav.push_back(static_cast<char>(v >> 8));
    };
    const std::uint16_t bits = floats ? 32 : 16;
    // The RIFF size counts what follows it: 4 bytes of WAVE, 24 of the fmt chunk and 8 of the data
    // chunk's header make 36, and the samples come on top.
    put32(static_cast<std::uint32_t>(36 + interleaved.size()));
    wav += "WAVEfmt ";
    put32(16);
    // Format 3 is IEEE float, 1 is integer PCM.
    put16(floats ? 3 : 1);
    put16(2);
    put32(static_cast<std::uint32_t>(rate));
    // Bytes a second over both channels: 96000 * 2 * 16 / 8 = 384000 for 16-bit samples.
    put32(static_cast<std::uint32_t>(rate * 2 * bits / 8));
    put16(static_cast<std::uint16_t>(2 * bits / 8));
    put16(bits);
    wav += "data";
    put32(static_cast<std::uint32_t>(interleaved.size()));
    return wav + interleaved;
}

// The whole of `samples` through the demodulator, to its end.
std::vector<float> demodulateAll(IqDemodulator& demodulator, const std::vector<std::complex<double>>& samples)
{
    // The generator works in doubles and the demodulator takes floats, so the samples are narrowed
    // once here.
    const std::vector<std::complex<float>> input(samples.begin(), samples.end());
    std::vector<float> audio;
    demodulator.push(input.data(), input.size(), audio);
    // Has to follow the last push: the demodulator still holds audio back until it knows that no
    // more input comes. It is appended to the same vector.
    demodulator.finish(audio);
    return audio;
}

// The suite makes two audio passes once and decodes each as plain audio; those beeps are the
// reference. Each test then modulates the same audio onto a carrier with samplesOf, writes it as
// some kind of recording, runs a tool on it and compares the outcome with the reference through
// missedBeeps. What differs is thereby down to the IQ side and not to the beep decoder's own
// errors.
class IqRecordings : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The short pass serves most cases; the long one gives the Doppler curve time to move the
        // carrier through most of its reach. The maps are keyed by these two numbers.
        for (const int beeps : {12, 60}) {
            const GeneratedPass pass = beaconAudio(beeps, 5);
            const std::string name = "audio" + std::to_string(beeps) + ".wav";
            // writeWav answers with an error text, empty when it succeeded. The ASSERTs here leave
            // the function at once, which GoogleTest permits as it returns void.
            ASSERT_EQ(writeWav(shared().file(name), pass.samples, kAudioRate, 16, {}), "");
            const ProgramRun run = runProgram(SATBEEP_CSV_PROGRAM, {"--beeps", name, "256", "12"}, shared().path());
            ASSERT_EQ(run.status, 0) << run.errors;
            audioBeeps()[beeps] =
                beepsOfCsv(readWholeFile(shared().file("audio" + std::to_string(beeps) + "-beeps.csv")));
            // The reference itself must hold every beep of the pass, or the counts of missed beeps
            // below would mean little.
            ASSERT_EQ(audioBeeps()[beeps].size(), static_cast<std::size_t>(beeps));
            passes()[beeps] = pass;
        }
    }
    // A static inside a function is built at its first use, so the order in which static objects
    // are set up does not matter. The same holds for the two maps below, and all three last for
    // the whole run of the program.
    static TempDirectory& shared()
    {
        static TempDirectory dir;
        return dir;
    }
    static std::map<int, std::vector<Beep>>& audioBeeps()
    {
        static std::map<int, std::vector<Beep>> beeps;
        return beeps;
    }
    static std::map<int, GeneratedPass>& passes()
    {
        static std::map<int, GeneratedPass> all;
        return all;
    }

    // The IQ samples of a pass of `beeps` beeps by `plan`.
    static std::vector<std::complex<double>> samplesOf(int beeps, IqSignalPlan plan, bool keyed = false)
    {
        // `plan` is a copy, so the ranges added here do not reach the caller's plan, and a second
        // call does not pile them up.
        if (keyed) {
            // The carrier comes on 60 audio samples before each beep and goes off 60 after it: 5
            // ms either side at 12 kHz.
            for (const BeepRecord& b : passes()[beeps].beeps)
                plan.keyed.push_back({b.firstSample - 60, b.endSample + 60});
        }
        // `beeps` must be 12 or 60. The map's [] would make an empty pass for another number, and
        // with it a recording of no samples.
        return modulatePass(plan, passes()[beeps].samples, 16, kAudioRate);
    }

    // satbeep-csv --beeps on a recording in `dir`, with its standard error.
    static std::vector<Beep> decodeBeeps(const TempDirectory& dir, std::vector<std::string> args, std::string& errors,
                                         const std::string& stem)
    {
        // The option goes in front and the two numbers behind, so a caller gives just its own
        // options and the recording's name. `args` is a copy and can be used again by the caller.
        args.insert(args.begin(), "--beeps");
        args.insert(args.end(), {"256", "12"});
        const ProgramRun run = runProgram(SATBEEP_CSV_PROGRAM, args, dir.path());
        errors = run.errors;
        // EXPECT and not ASSERT, because an ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_EQ(run.status, 0) << run.errors;
        // `stem` is the name the tool derives from the recording, which differs by kind: pass for
        // pass.sigmf-meta, but pass.iq for a headless pass.iq.
        return beepsOfCsv(readWholeFile(dir.file(stem + "-beeps.csv")));
    }

    // GoogleTest builds a new fixture object for each test, so each has its own directory object,
    // while the reference passes live in shared().
    TempDirectory dir;
};

// Every kind of IQ file a station keeps, and the conditions a pass brings:
// every beep of the audio is found, at its time, with its temperature.
TEST_F(IqRecordings, EveryKindGivesThePassBeepsAtTheirTimes)
{
    enum class Kind { Sigmf, Gqrx, SdrppInt, SdrppFloat, Headless };
    struct Case {
        const char* what;
        Kind kind;
        const char* type;  // the sample type, as --iq names it
        double rate;
        // 12 or 60, the passes that SetUpTestSuite makes.
        int beeps;
        double cnrDb;
        double offsetHz;  // the carrier at the pass's middle, from the centre
        bool keyed;
    };
    // The gqrx, SDR++ and headless rows must keep a rate of 96000: their file names, WAV headers
    // or options below have that number written in. The SigMF rows are free to vary it, since the
    // meta file is made from the case.
    const Case cases[] = {
        {"a whole Doppler curve, mistuned by 8 kHz", Kind::Sigmf, "ci16", 96000, 60, 15, 8000, false},
        {"rtl_sdr's bytes at 1.024 Msps", Kind::Sigmf, "cu8", 1024000, 12, 15, -3000, false},
        {"a carrier keyed off between beeps", Kind::Sigmf, "cf32", 250000, 12, 12, 5000, true},
        {"weak: 6 dB in the channel", Kind::Sigmf, "cf32", 96000, 12, 6, 0, false},
        {"signed bytes", Kind::Sigmf, "ci8", 96000, 12, 20, 1000, false},
        {"gqrx's raw file", Kind::Gqrx, "cf32", 96000, 12, 15, 8000, false},
        {"SDR++, 16-bit", Kind::SdrppInt, "ci16", 96000, 12, 15, -8000, false},
        {"SDR++, float", Kind::SdrppFloat, "cf32", 96000, 12, 15, 2000, false},
        {"headless, --iq", Kind::Headless, "ci16", 96000, 12, 15, 0, false},
    };
    // SigMF names the byte order of types wider than a byte, which the tools' own --iq words do
    // not.
    const std::map<std::string, std::string> sigmfTypes = {
        {"cu8", "cu8"}, {"ci8", "ci8"}, {"ci16", "ci16_le"}, {"cf32", "cf32_le"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IqSignalPlan plan;
        plan.rate = c.rate;
        plan.offsetHz = c.offsetHz;
        // 3500 Hz at 150 Hz/s gives the curve a time scale of 3500 / 150, about 23 s. With the
        // largest offset, 8000 Hz, the carrier stays below 11500 Hz from the centre, inside the 20
        // kHz that the tools search.
        plan.dopplerHz = 3500;
        plan.dopplerSlope = 150;
        plan.cnrDb = c.cnrDb;
        // An 8-bit recorder's carrier sits low, with room for the noise.
        plan.amplitude = std::strcmp(c.type, "cu8") == 0 || std::strcmp(c.type, "ci8") == 0 ? 0.15 : 0.5;
        const std::vector<std::complex<double>> samples = samplesOf(c.beeps, plan, c.keyed);
        std::vector<std::string> args;
        std::string stem;
        std::string startFrom;
        switch (c.kind) {
        case Kind::Sigmf:
            // Each SigMF case writes over the pair of the one before. The data follows from the
            // same case as the datatype, so the two agree.
            writeWholeFile(dir.file("pass.sigmf-meta"), sigmfMetaText(sigmfTypes.at(c.type), c.rate));
            writeWholeFile(dir.file("pass.sigmf-data"), iqBytes(samples, c.type));
            args = {"pass.sigmf-meta"};
            stem = "pass";
            startFrom = "from the SigMF meta file (core:datetime)";
            break;
        case Kind::Gqrx:
            // gqrx's name carries the date, the time, the centre frequency and the rate; the tool
            // has nothing else to go by for this kind. The results are named after the file
            // without its .raw.
            stem = "gqrx_20261224_101500_145800000_96000_fc";
            writeWholeFile(dir.file(stem + ".raw"), iqBytes(samples, c.type));
            args = {stem + ".raw"};
            startFrom = "from the file name (gqrx)";
            break;
        case Kind::SdrppInt:
        case Kind::SdrppFloat:
            stem = "baseband_145800000Hz_10-15-00_24-12-2026";
            writeWholeFile(dir.file(stem + ".wav"), stereoWav(samples, 96000, c.kind == Kind::SdrppFloat));
            // SDR++ writes local time into its names. Naming the zone makes 10-15-00 mean 10:15
            // UTC on any machine that runs the test.
            args = {"--timezone", "UTC", stem + ".wav"};
            startFrom = "from the file name (SDR++, local time in UTC)";
            break;
        case Kind::Headless:
            // A headless file keeps its whole name in the results, so this one gives
            // pass.iq-beeps.csv.
            stem = "pass.iq";
            writeWholeFile(dir.file(stem), iqBytes(samples, c.type));
            args = {"--iq", c.type, "--rate", "96000", "--start", kStart, stem};
            startFrom = "from --start";
            break;
        }
        std::string errors;
        const std::vector<Beep> beeps = decodeBeeps(dir, args, errors, stem);
        std::string why;
        EXPECT_EQ(missedBeeps(audioBeeps()[c.beeps], beeps, why), 0) << why << "\n" << errors;
        // missedBeeps does not see beeps too many, such as noise taken for a beep; the size does.
        EXPECT_EQ(beeps.size(), audioBeeps()[c.beeps].size()) << errors;
        EXPECT_NE(errors.find("start 2026-12-24T10:15:00Z, " + startFrom), std::string::npos) << errors;
        ASSERT_FALSE(beeps.empty());
        // The UTC time of the first beep from the recording's start.
        EXPECT_EQ(beeps[0].startUtc.substr(0, 17), "2026-12-24T10:15:");
        // The carrier found where it was, to within the follower's reach.
        const double first = dopplerAt(plan, -static_cast<double>(samples.size()) / c.rate / 2.0);
        std::smatch found;
        // ASSERT, because found[1] is read below and holds nothing without a match.
        ASSERT_TRUE(std::regex_search(errors, found, std::regex("IQ: carrier found at ([-+][0-9]+) Hz"))) << errors;
        // A keyed carrier can first appear well after the first sample, when the curve has already
        // moved it away from `first`.
        if (!c.keyed) {
            EXPECT_NEAR(std::stod(found[1]), first, 150.0) << errors;
        }
    }
}

// A receiver left at one frequency hears the Doppler shift as a DC offset,
// which out-peaks the tones: demodulated so, the pass loses beeps that the
// carrier's follower keeps.
TEST_F(IqRecordings, AFixedFrequencyLosesBeepsTheFollowerKeeps)
{
    IqSignalPlan plan;
    plan.dopplerHz = 3500;
    // With no offset, the shift itself is the mistuning: up to 3500 Hz in a channel of 6250 Hz
    // either side of its centre.
    plan.dopplerSlope = 150;
    plan.cnrDb = 15;
    writeWholeFile(dir.file("pass.sigmf-meta"), sigmfMetaText("ci16_le", plan.rate));
    writeWholeFile(dir.file("pass.sigmf-data"), iqBytes(samplesOf(60, plan), "ci16"));
    std::string errors;
    // Both runs write the same pass-beeps.csv. decodeBeeps reads it before it returns, so the
    // second run cannot disturb the first one's beeps.
    const std::vector<Beep> followed = decodeBeeps(dir, {"pass.sigmf-meta"}, errors, "pass");
    std::string why;
    EXPECT_EQ(missedBeeps(audioBeeps()[60], followed, why), 0) << why;
    const std::vector<Beep> fixed = decodeBeeps(dir, {"--fixed-carrier", "pass.sigmf-meta"}, errors, "pass");
    // A third of the 60 beeps. The exact number depends on the noise, so the test asks for a loss
    // that is plain and not for a count.
    EXPECT_GE(missedBeeps(audioBeeps()[60], fixed, why), 20) << errors;
    // `errors` now holds the second run's report. The frequency in brackets comes from
    // core:frequency in the meta file; a recording without a known centre is reported without it.
    EXPECT_NE(errors.find("IQ: demodulated at +0 Hz from the centre (145.800000 MHz), following nothing "
                          "(--fixed-carrier)\n"),
              std::string::npos)
        << errors;
}

// One SigMF pair through every tool: the same beeps, rows and times.
TEST_F(IqRecordings, EveryToolReadsTheSameAudio)
{
    IqSignalPlan plan;
    plan.dopplerHz = 3500;
    plan.dopplerSlope = 150;
    plan.offsetHz = 4000;
    plan.cnrDb = 15;
    // Quantised once and written twice, so the SigMF pair and the bare samples for the live tool
    // are the same to the byte, and their rows can be compared for equality.
    const std::string data = iqBytes(samplesOf(12, plan), "ci16");
    writeWholeFile(dir.file("pass.sigmf-meta"), sigmfMetaText("ci16_le", plan.rate));
    writeWholeFile(dir.file("pass.sigmf-data"), data);
    writeWholeFile(dir.file("samples.ci16"), data);

    // The rows, and satbeep's report on satbeep-convert's WAV of them.
    ProgramRun run = runProgram(SATBEEP_CSV_PROGRAM, {"pass.sigmf-data", "256", "12"}, dir.path());
    ASSERT_EQ(run.status, 0) << run.errors;
    const std::string rows = readWholeFile(dir.file("pass.csv"));
#ifdef SATBEEP_CONVERT_PROGRAM
    run = runProgram(SATBEEP_CONVERT_PROGRAM, {"pass.sigmf-meta", "pass.wav"}, dir.path());
    ASSERT_EQ(run.status, 0) << run.errors;
    // As many samples as the audio the IQ samples were made of.
    EXPECT_EQ(run.output,
              "pass.wav: " + std::to_string(passes()[12].samples.size()) + " samples of 16 bits at 12000 Hz\n");
    // The plus is certain: the offset of 4000 Hz exceeds the curve's reach of 3500 Hz, so the
    // carrier stays above the centre throughout.
    EXPECT_NE(run.errors.find("satbeep-convert: IQ: carrier found at +"), std::string::npos) << run.errors;
    // The WAV gets a folder of its own, because its results are called pass as well and would land
    // on those of the pair. There it is also read with no SigMF file beside it.
    std::filesystem::create_directory(dir.file("converted"));
    std::filesystem::rename(dir.file("pass.wav"), dir.file("converted/pass.wav"));
    run = runProgram(SATBEEP_CSV_PROGRAM, {"pass.wav", "256", "12"}, dir.file("converted"));
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(readWholeFile(dir.file("converted/pass.csv")), rows);
    // The name pass.wav tells no time, so the start has to have travelled inside the WAV that
    // satbeep-convert wrote.
    EXPECT_NE(run.errors.find("start 2026-12-24T10:15:00Z, from the file's date (metadata)"), std::string::npos);
    // satbeep takes the name without its extension, unlike the other tools here. The number of the
    // last beep in its report shows that it got through the whole pass.
    run = runProgram(SATBEEP_PROGRAM, {"pass", "256", "12"}, dir.file("converted"));
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(readWholeFile(dir.file("converted/pass.tlm")).find("Beep #12"), std::string::npos);
#endif

    // The live tool on the samples as rtl_sdr would pipe them.
    run = runProgram(SATBEEP_LIVE_PROGRAM, {"--iq", "ci16", "--rate", "96000", "--start", kStart, "256", "12"},
                     dir.path(), dir.file("samples.ci16"));
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.output, rows);
    EXPECT_NE(run.errors.find("satbeep-live: IQ: carrier found at +"), std::string::npos) << run.errors;

    // The picture, and the history of a folder holding the pair and gqrx's file.
    run = runProgram(SATBEEP_SVG_PROGRAM, {"pass.sigmf-meta", "256", "12"}, dir.path());
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_NE(readWholeFile(dir.file("pass.svg")).find("<svg"), std::string::npos);
#ifdef SATBEEP_HISTORY_PROGRAM
    // The folder holds three files but two recordings, the pair counting as one. gqrx's name puts
    // its copy an hour later, at 11:15, so the two passes do not fall together in the history.
    std::filesystem::create_directory(dir.file("mission"));
    std::filesystem::copy(dir.file("pass.sigmf-meta"), dir.file("mission/pass.sigmf-meta"));
    std::filesystem::copy(dir.file("pass.sigmf-data"), dir.file("mission/pass.sigmf-data"));
    writeWholeFile(dir.file("mission/gqrx_20261224_111500_145800000_96000_fc.raw"),
                   iqBytes(samplesOf(12, plan), "cf32"));
    run = runProgram(SATBEEP_HISTORY_PROGRAM, {"--out", "out", "256", "12", "mission"}, dir.path());
    EXPECT_EQ(run.status, 0) << run.errors;
    // Twelve beeps from each of the two recordings, both decoded, as there is no earlier result to
    // draw on.
    EXPECT_EQ(run.output, "out/history-beeps.csv: 24 beeps from 2 recordings (2 decoded now)\n") << run.errors;
    // The header line alone: no recording failed.
    EXPECT_EQ(readWholeFile(dir.file("out/history-errors.csv")), "path,message\r\n");
    const std::string history = readWholeFile(dir.file("out/history-beeps.csv"));
    // The pair appears once and under its meta file. This looks for its first beep, and the next
    // check for the last beep of the other recording.
    EXPECT_NE(history.find("mission/pass.sigmf-meta,2026-12-24T10:15:00Z,1,"), std::string::npos) << history;
    EXPECT_NE(history.find("mission/gqrx_20261224_111500_145800000_96000_fc.raw,2026-12-24T11:15:00Z,12,"),
              std::string::npos)
        << history;
    EXPECT_NE(run.errors.find("satbeep-history: mission/pass.sigmf-meta: IQ: carrier found at +"), std::string::npos)
        << run.errors;
    // The data file changed: the pair is decoded again.
    std::string changed = data;
    changed[1000] ^= 1;
    writeWholeFile(dir.file("mission/pass.sigmf-data"), changed);
    run = runProgram(SATBEEP_HISTORY_PROGRAM, {"--out", "out", "256", "12", "mission"}, dir.path());
    EXPECT_EQ(run.output, "out/history-beeps.csv: 24 beeps from 2 recordings (1 decoded now)\n") << run.errors;
#endif

    // The receiver's noise alone, the carrier never there, for the threshold.
    std::mt19937_64 random(11);
    std::normal_distribution<double> gauss(0.0, 0.05);
    // Twenty seconds at 96 kHz. Full scale is twenty times the noise's spread of 0.05, so clipping
    // does not shape it.
    std::vector<std::complex<double>> hiss(20 * 96000);
    for (auto& s : hiss)
        s = {gauss(random), gauss(random)};
    writeWholeFile(dir.file("noise.sigmf-meta"), sigmfMetaText("ci16_le", plan.rate));
    writeWholeFile(dir.file("noise.sigmf-data"), iqBytes(hiss, "ci16"));
    run = runProgram(SATBEEP_CALIBRATE_PROGRAM, {"noise.sigmf-meta", "256"}, dir.path());
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_NE(run.output.find("whole chunks of 256 samples"), std::string::npos) << run.output;
    // Finding no carrier is reported but is no failure: the status above is 0, as the noise is
    // just what this tool is to measure.
    EXPECT_NE(run.errors.find("IQ: no carrier found within 20000 Hz of +0 Hz from the centre (145.800000 MHz): the "
                              "audio is the receiver's noise\n"),
              std::string::npos)
        << run.errors;
}

// SDR++'s two channels are the same samples as a headless file's: the
// same rows, whichever way they come.
TEST_F(IqRecordings, SdrppChannelsAreTheHeadlessSamples)
{
    IqSignalPlan plan;
    plan.offsetHz = 3000;
    const std::vector<std::complex<double>> samples = samplesOf(12, plan);
    const std::string stem = "baseband_145800000Hz_10-15-00_24-12-2026";
    // Floats in the WAV as in the headless file, so both tools' inputs hold identical sample
    // values and no difference of quantising can come in.
    writeWholeFile(dir.file(stem + ".wav"), stereoWav(samples, 96000, true));
    writeWholeFile(dir.file("pass.cf32"), iqBytes(samples, "cf32"));
    // --start is given although the name holds a time: that time is local and would vary with the
    // machine's zone, and the rows carry the time.
    ProgramRun run = runProgram(SATBEEP_CSV_PROGRAM, {"--start", kStart, stem + ".wav", "256", "12"}, dir.path());
    ASSERT_EQ(run.status, 0) << run.errors;
    run = runProgram(SATBEEP_CSV_PROGRAM,
                     {"--iq", "cf32", "--rate", "96000", "--start", kStart, "pass.cf32", "256", "12"}, dir.path());
    ASSERT_EQ(run.status, 0) << run.errors;
    const std::string rows = readWholeFile(dir.file("pass.cf32.csv"));
    EXPECT_EQ(readWholeFile(dir.file(stem + ".csv")), rows);
    // Guards the comparison above, which two empty files would pass as well.
    EXPECT_GT(std::count(rows.begin(), rows.end(), '\n'), 24);
#ifdef SATBEEP_CONVERT_PROGRAM
    // Their audio, sample for sample.
    run = runProgram(SATBEEP_CONVERT_PROGRAM, {stem + ".wav", "baseband.wav"}, dir.path());
    ASSERT_EQ(run.status, 0) << run.errors;
    run = runProgram(SATBEEP_CONVERT_PROGRAM, {"--iq", "cf32", "--rate", "96000", "pass.cf32", "headless.wav"},
                     dir.path());
    ASSERT_EQ(run.status, 0) << run.errors;
    const std::string baseband = readWholeFile(dir.file("baseband.wav"));
    const std::string headless = readWholeFile(dir.file("headless.wav"));
    // The INFO date aside: the baseband's name gives one.
    EXPECT_EQ(baseband.substr(baseband.find("data")), headless.substr(headless.find("data")));
#endif
}

// The carrier is searched for within 20 kHz of the centre, and no further:
// one 30 kHz off is found only where --carrier-offset moves the search, and
// a stronger one outside the span takes no search's place.
TEST_F(IqRecordings, TheSearchReachesItsSpanAndNoFurther)
{
    IqSignalPlan plan;
    plan.offsetHz = 30000;
    std::vector<std::complex<double>> samples = samplesOf(12, plan);
    // And a carrier twice as strong 30 kHz below the centre, out of every
    // search here.
    for (std::size_t i = 0; i < samples.size(); i++)
        samples[i] += std::polar(1.0, -2.0 * std::numbers::pi * 30000.0 * static_cast<double>(i) / plan.rate);
    writeWholeFile(dir.file("pass.cf32"), iqBytes(samples, "cf32"));
    std::string errors;
    const std::vector<std::string> iq = {"--iq", "cf32", "--rate", "96000", "--start", kStart};
    std::vector<std::string> args = iq;
    args.push_back("pass.cf32");
    // No beeps, but decodeBeeps also expects status 0: a recording without a carrier is decoded as
    // noise and is not refused.
    EXPECT_TRUE(decodeBeeps(dir, args, errors, "pass.cf32").empty());
    // No MHz in this message, unlike for the SigMF pair: a headless file tells no centre
    // frequency.
    EXPECT_NE(errors.find("IQ: no carrier found within 20000 Hz of +0 Hz from the centre: the audio is the "
                          "receiver's noise\n"),
              std::string::npos)
        << errors;
    // The search now reaches from 10 kHz upwards, which takes in the carrier at +30000 Hz and
    // leaves the stronger one at -30000 Hz outside.
    args.insert(args.begin(), {"--carrier-offset", "30000"});
    const std::vector<Beep> beeps = decodeBeeps(dir, args, errors, "pass.cf32");
    std::string why;
    EXPECT_EQ(missedBeeps(audioBeeps()[12], beeps, why), 0) << why << errors;
    EXPECT_NE(errors.find("IQ: carrier found at +30000 Hz from the centre at 0.0 s"), std::string::npos) << errors;
}

// What cannot be read is one line naming it, and status 1.
TEST_F(IqRecordings, RefusalsAreOneLine)
{
    writeWholeFile(dir.file("audio.wav"), readWholeFile(shared().file("audio12.wav")));
    // 2000 samples of cu8 near its middle value. They are valid, so the refusals below come from
    // the options and not from the data.
    writeWholeFile(dir.file("samples.iq"), std::string(4000, '\x80'));
    const std::string data(4000, '\0');
    // Each entry is a meta file's text with the message it must give. A rate written as a string
    // counts as absent, while a rate of 0 is present and out of range. The last text is valid in
    // itself; its rate is too low for the channel.
    const std::pair<std::string, std::string> metas[] = {
        {"{\"global\": ", "not valid JSON"},
        {"[1, 2]", "no \"global\" object"},
        {"{\"global\": {\"core:sample_rate\": 96000}}", "no core:datatype"},
        {"{\"global\": {\"core:datatype\": \"ri16_le\", \"core:sample_rate\": 96000}}",
         "core:datatype ri16_le is real, not complex: no IQ"},
        {"{\"global\": {\"core:datatype\": \"cu16_le\", \"core:sample_rate\": 96000}}",
         "core:datatype cu16_le is none of cu8, ci8, ci16_le, cf32_le"},
        {"{\"global\": {\"core:datatype\": \"cf32_le\"}}", "no core:sample_rate"},
        {"{\"global\": {\"core:datatype\": \"cf32_le\", \"core:sample_rate\": 0}}",
         "core:sample_rate 0 is no rate (1 Hz to 1 GHz)"},
        {"{\"global\": {\"core:datatype\": \"cf32_le\", \"core:sample_rate\": \"96000\"}}", "no core:sample_rate"},
        {"{\"global\": {\"core:datatype\": \"cf32_le\", \"core:sample_rate\": 8000}}",
         "an FM channel of 12500 Hz does not fit in IQ samples at 8000 Hz"},
    };
    // The same two files are written anew for each entry, with data that could be read, so the
    // meta text alone decides the outcome.
    for (const auto& [meta, message] : metas) {
        writeWholeFile(dir.file("bad.sigmf-meta"), meta);
        writeWholeFile(dir.file("bad.sigmf-data"), data);
        const ProgramRun run = runProgram(SATBEEP_CSV_PROGRAM, {"bad.sigmf-data", "256", "12"}, dir.path());
        EXPECT_EQ(run.status, 1) << meta;
        // rfind from position 0 tests for a beginning. The channel that does not fit is a matter
        // of the whole recording, so that message does not name the meta file as its source; the
        // others do.
        const bool fromMeta = message.rfind("an FM channel", 0) != 0;
        // Equality and not a search, so a second line or a stray warning would fail the test too.
        EXPECT_EQ(run.errors,
                  "satbeep-csv: bad.sigmf-data: " + std::string(fromMeta ? "bad.sigmf-meta: " : "") + message + "\n")
            << meta;
    }
    // Now one half of the pair at a time is absent. The message begins with the file that was
    // named and then tells which partner could not be opened.
    std::filesystem::remove(dir.file("bad.sigmf-data"));
    writeWholeFile(dir.file("bad.sigmf-meta"), sigmfMetaText("cf32_le", 96000));
    ProgramRun run = runProgram(SATBEEP_CSV_PROGRAM, {"bad.sigmf-meta", "256", "12"}, dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors,
              "satbeep-csv: bad.sigmf-meta: cannot open the SigMF data file bad.sigmf-data: No such file or "
              "directory\n");
    // The other way round: the data file is there and its meta file is not.
    std::filesystem::remove(dir.file("bad.sigmf-meta"));
    writeWholeFile(dir.file("bad.sigmf-data"), data);
    run = runProgram(SATBEEP_CSV_PROGRAM, {"bad.sigmf-data", "256", "12"}, dir.path());
    EXPECT_EQ(run.errors, "satbeep-csv: bad.sigmf-data: cannot read the SigMF meta file bad.sigmf-meta: No such file "
                          "or directory\n");
    // A rate of 0 is refused as a rate. A rate of 1 is within the range of rates and fails later,
    // because the channel does not fit into it.
    writeWholeFile(dir.file("gqrx_20261224_101500_145800000_0_fc.raw"), data);
    writeWholeFile(dir.file("gqrx_20261224_101500_145800000_1_fc.raw"), data);
    // A WAV of one channel under an SDR++ baseband name: the name makes it an IQ recording, and
    // the channels then contradict that.
    writeWholeFile(dir.file("baseband_145800000Hz_10-15-00_24-12-2026.wav"),
                   readWholeFile(shared().file("audio12.wav")));

    // Arguments with the message they must give. Where the options alone are at fault the message
    // has no file name; where they clash with the recording it begins with it. Several values lie
    // just past a limit, such as 3999 against 4000. An offset of 42000 Hz is refused because half
    // a channel more, 6250 Hz, makes 48250 and passes the band's edge at 48000.
    const std::pair<std::vector<std::string>, std::string> lines[] = {
        {{"gqrx_20261224_101500_145800000_0_fc.raw", "256", "12"},
         "gqrx_20261224_101500_145800000_0_fc.raw: the rate in gqrx's name, 0, is no rate (1 Hz to 1 GHz)"},
        {{"gqrx_20261224_101500_145800000_1_fc.raw", "256", "12"},
         "gqrx_20261224_101500_145800000_1_fc.raw: an FM channel of 12500 Hz does not fit in IQ samples at 1 Hz"},
        {{"baseband_145800000Hz_10-15-00_24-12-2026.wav", "256", "12"},
         "baseband_145800000Hz_10-15-00_24-12-2026.wav: an SDR++ baseband recording holds I and Q as two channels, "
         "not 1"},
        {{"--iq", "cu8", "samples.iq", "256", "12"}, "--iq needs --rate HZ, the IQ samples' rate"},
        {{"--rate", "96000", "samples.iq", "256", "12"}, "--rate gives the rate of --iq samples: it goes with --iq"},
        {{"--iq", "cu16", "--rate", "96000", "samples.iq", "256", "12"},
         "--iq takes cu8, ci8, ci16 or cf32, not 'cu16'"},
        {{"--iq", "cu8", "--rate", "0", "samples.iq", "256", "12"},
         "--rate takes a number of Hz from 1 to 1000000000, not '0'"},
        {{"--iq", "cu8", "--rate", "96000", "--audio-rate", "3999", "samples.iq", "256", "12"},
         "--audio-rate takes a number of Hz from 4000 to 192000, not '3999'"},
        {{"--iq", "cu8", "--rate", "96000", "--audio-rate", "12000.5", "samples.iq", "256", "12"},
         "--audio-rate takes a whole number of Hz, not '12000.5'"},
        {{"--iq", "cu8", "--rate", "96000", "--carrier-offset", "-500000001", "samples.iq", "256", "12"},
         "--carrier-offset takes a number of Hz from -500000000 to 500000000, not '-500000001'"},
        {{"--iq", "cu8", "--rate", "96000", "--fm-bandwidth", "999", "samples.iq", "256", "12"},
         "--fm-bandwidth takes a number of Hz from 1000 to 200000, not '999'"},
        {{"--iq", "cu8", "--rate", "96000", "--carrier-offset", "42000", "samples.iq", "256", "12"},
         "samples.iq: --carrier-offset 42000 Hz puts the channel outside the recording's +-48000 Hz"},
        {{"--iq", "cu8", "--rate", "96000", "--channel", "2", "samples.iq", "256", "12"},
         "samples.iq: --channel picks a channel of audio; an IQ recording is demodulated to one"},
        {{"--iq", "cu8", "--rate", "96000", "gqrx_20261224_101500_145800000_0_fc.raw", "256", "12"},
         "gqrx_20261224_101500_145800000_0_fc.raw: --iq describes a headerless file; this one's name says what it "
         "holds"},
        {{"--carrier-offset", "1000", "audio.wav", "256", "12"},
         "audio.wav: --carrier-offset, --fm-bandwidth, --audio-rate and --fixed-carrier are for IQ recordings; this "
         "one is audio"},
    };
    for (const auto& [args, message] : lines) {
        run = runProgram(SATBEEP_CSV_PROGRAM, args, dir.path());
        EXPECT_EQ(run.status, 1) << message;
        EXPECT_EQ(run.errors, "satbeep-csv: " + message + "\n");
    }
    // The live tool's own.
    const std::pair<std::vector<std::string>, std::string> live[] = {
        {{"--iq", "cu8", "256", "12"}, "--iq needs --rate HZ, the IQ samples' rate"},
        {{"--iq", "cu8", "--rate", "96000", "--udp", "7355", "256", "12"},
         "--iq reads IQ samples on standard input: --raw, --udp, --bits and --channels describe audio"},
        {{"--fixed-carrier", "256", "12"},
         "--carrier-offset, --fm-bandwidth, --audio-rate and --fixed-carrier go with --iq"},
    };
    for (const auto& [args, message] : live) {
        // The samples are offered on standard input as in a proper run, so the refusal is due to
        // the options.
        run = runProgram(SATBEEP_LIVE_PROGRAM, args, dir.path(), dir.file("samples.iq"));
        EXPECT_EQ(run.status, 1) << message;
        EXPECT_EQ(run.errors, "satbeep-live: " + message + "\n");
    }
}

// The sample types' bytes as complex floats at full scale 1.
TEST(IqSamples, EachTypeScalesAndCentres)
{
    struct Case {
        IqSampleType type;
        std::vector<unsigned char> bytes;
        std::complex<float> value;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Builds the bytes from the host's own floats and turns them round for big-endian, so the
    // table holds only on a host that stores floats lowest byte first.
    auto floatBytes = [](float i, float q, bool big) {
        unsigned char raw[8];
        std::memcpy(raw, &i, 4);
        std::memcpy(raw + 4, &q, 4);
        if (big) {
            std::reverse(raw, raw + 4);
            std::reverse(raw + 4, raw + 8);
        }
        return std::vector<unsigned char>(raw, raw + 8);
    };
    // cu8 has its zero between 127 and 128, so these come out as minus and plus half a step, and 0
    // and 255 lie evenly about it. The signed types divide by 128 or 32768: the lowest value is
    // exactly -1, the highest a step short of 1. The last two rows keep bad floats out of the
    // demodulator: NaN and infinity become 0, and huge values stop at a million either way.
    const Case cases[] = {
        {IqSampleType::Cu8, {0, 255}, {-127.5f / 128, 127.5f / 128}},
        {IqSampleType::Cu8, {127, 128}, {-0.5f / 128, 0.5f / 128}},
        {IqSampleType::Ci8, {0x80, 0x7f}, {-1.0f, 127.0f / 128}},
        {IqSampleType::Ci16Le, {0x00, 0x80, 0xff, 0x7f}, {-1.0f, 32767.0f / 32768}},
        {IqSampleType::Ci16Be, {0x80, 0x00, 0x00, 0x01}, {-1.0f, 1.0f / 32768}},
        {IqSampleType::Cf32Le, floatBytes(0.25f, -0.75f, false), {0.25f, -0.75f}},
        {IqSampleType::Cf32Be, floatBytes(0.25f, -0.75f, true), {0.25f, -0.75f}},
        {IqSampleType::Cf32Le, floatBytes(nan, std::numeric_limits<float>::infinity(), false), {0.0f, 0.0f}},
        {IqSampleType::Cf32Le, floatBytes(3e30f, -3e30f, false), {1e6f, -1e6f}},
    };
    for (const Case& c : cases) {
        // iqSamplesOf gets a bare pointer and a count of one sample, so the table's bytes have to
        // be as many as the type needs before it may read them.
        ASSERT_EQ(c.bytes.size(), iqSampleBytes(c.type));
        std::complex<float> got;
        iqSamplesOf(c.type, c.bytes.data(), 1, &got);
        EXPECT_EQ(got, c.value) << iqTypeName(c.type);
    }
    for (const char* word : {"cu8", "ci8", "ci16", "cf32"})
        EXPECT_EQ(iqTypeName(*iqTypeOfOption(word)), word);
    // The two vocabularies are kept apart: --iq has ci16 without a byte order, SigMF has ci16_le
    // and ci16_be and does not know the bare word.
    EXPECT_FALSE(iqTypeOfOption("ci16_le"));
    EXPECT_EQ(iqTypeOfSigmf("ci16_be"), IqSampleType::Ci16Be);
    EXPECT_FALSE(iqTypeOfSigmf("ci16"));
}

TEST(SigmfMeta, ReadsTheFirstCapture)
{
    // Rates and frequencies may be written with an exponent. The second capture has another
    // frequency and date, so a reader that took the last one would fail here.
    const SigmfReading r = readSigmfMeta(
        "{\"global\": {\"core:datatype\": \"cu8\", \"core:sample_rate\": 2.4e6}, \"captures\": "
        "[{\"core:sample_start\": "
        "0, \"core:frequency\": 145.8e6, \"core:datetime\": \"2026-12-24T10:15:00Z\"}, {\"core:sample_start\": 5, "
        "\"core:frequency\": 1, \"core:datetime\": \"2027-01-01T00:00:00Z\"}]}");
    ASSERT_TRUE(r.meta) << r.failure;
    EXPECT_EQ(r.meta->type, IqSampleType::Cu8);
    EXPECT_EQ(r.meta->sampleRate, 2.4e6);
    EXPECT_EQ(r.meta->centreHz, 145.8e6);
    EXPECT_EQ(r.meta->datetime, "2026-12-24T10:15:00Z");
    // Without captures: no centre, no time.
    const SigmfReading bare = readSigmfMeta("{\"global\": {\"core:datatype\": \"ci16_le\", \"core:sample_rate\": 1}}");
    ASSERT_TRUE(bare.meta) << bare.failure;
    EXPECT_FALSE(bare.meta->centreHz);
    EXPECT_EQ(bare.meta->datetime, "");
    // Captures of other shapes say nothing of the centre or the time.
    for (const char* captures : {"{}", "[]", "[1]", "[{\"core:frequency\": \"145.8 MHz\", \"core:datetime\": 5}]"}) {
        const SigmfReading odd = readSigmfMeta(
            std::string("{\"global\": {\"core:datatype\": \"cu8\", \"core:sample_rate\": 1}, \"captures\": ") +
            captures + "}");
        ASSERT_TRUE(odd.meta) << captures;
        EXPECT_FALSE(odd.meta->centreHz) << captures;
        EXPECT_EQ(odd.meta->datetime, "") << captures;
    }
    // The limits themselves are allowed: 1e9 passes, while 0.5 and 1.000001e9 lie outside.
    EXPECT_FALSE(readSigmfMeta("{\"global\": {\"core:datatype\": \"ci16_le\", \"core:sample_rate\": 0.5}}").meta);
    EXPECT_TRUE(readSigmfMeta("{\"global\": {\"core:datatype\": \"ci16_le\", \"core:sample_rate\": 1e9}}").meta);
    EXPECT_FALSE(
        readSigmfMeta("{\"global\": {\"core:datatype\": \"ci16_le\", \"core:sample_rate\": 1.000001e9}}").meta);
}

TEST(IqNames, TellIqRecordingsAndTheirOutputs)
{
    // No such file is made here, so for gqrx and SDR++ the name has to be enough. A folder in
    // front of it does not matter.
    const IqLookup gqrx = lookUpIqRecording("d/gqrx_20261224_101500_145800000_1024000_fc.raw", {});
    ASSERT_TRUE(gqrx.recording);
    EXPECT_EQ(gqrx.recording->kind, IqRecording::Kind::Gqrx);
    EXPECT_EQ(gqrx.recording->sampleRate, 1024000);
    EXPECT_EQ(gqrx.recording->centreHz, 145800000);
    EXPECT_EQ(gqrx.recording->type, IqSampleType::Cf32Le);
    const IqLookup sdrpp = lookUpIqRecording("baseband_145800000Hz_10-15-00_24-12-2026.wav", {});
    ASSERT_TRUE(sdrpp.recording);
    EXPECT_EQ(sdrpp.recording->kind, IqRecording::Kind::SdrppBaseband);
    // gqrx's and SDR++'s audio files are audio.
    for (const char* audio : {"gqrx_20261224_101500_145800000.wav", "audio_145800000Hz_10-15-00_24-12-2026.wav",
                              "pass.raw", "pass.sigmf", "x.sigmf-metadata"})
        EXPECT_FALSE(lookUpIqRecording(audio, {}).iq) << audio;
    // A type given by the user goes before the name: pass.wav would be audio by itself and is read
    // as bare samples here, at the rate given with the type.
    IqChoice forced;
    forced.forced = IqSampleType::Ci8;
    forced.rate = 250000;
    const IqLookup headless = lookUpIqRecording("pass.wav", forced);
    ASSERT_TRUE(headless.recording);
    EXPECT_EQ(headless.recording->kind, IqRecording::Kind::Headless);
    EXPECT_EQ(headless.recording->sampleRate, 250000);

    // Of a SigMF pair the meta file alone counts as a recording's name, so going through a folder
    // meets each pair once. A name that is nothing but the extension is none.
    EXPECT_TRUE(hasIqRecordingName("pass.sigmf-meta"));
    EXPECT_FALSE(hasIqRecordingName("pass.sigmf-data"));
    EXPECT_FALSE(hasIqRecordingName(".sigmf-meta"));
    EXPECT_TRUE(hasIqRecordingName("gqrx_20261224_101500_145800000_96000_fc.raw"));
    // Both halves of a pair lead to the same stem. A name that is not one of the IQ kinds comes
    // back whole, its extension included.
    EXPECT_EQ(iqOutputStem("d/pass.sigmf-data"), "d/pass");
    EXPECT_EQ(iqOutputStem("gqrx_20261224_101500_145800000_96000_fc.raw"), "gqrx_20261224_101500_145800000_96000_fc");
    EXPECT_EQ(iqOutputStem("pass.wav"), "pass.wav");
}

TEST(IqChoiceText, AudioKeepsItsWordsAndIqRoundTrips)
{
    // With no IQ setting made, the text has no IQ words at all and reads as it does for plain
    // audio.
    EXPECT_EQ(channelChoiceText({2, false, true}), "2,dc-block");
    // Every IQ setting gets a value of its own, so one that was left out of the text or swapped
    // with another would show. With mixing on, the text says mix and the channel's number does not
    // appear.
    ChannelChoice choice{1, true, true};
    choice.iq.forced = IqSampleType::Cu8;
    choice.iq.rate = 1024000;
    choice.iq.carrierOffsetHz = -2500.5;
    choice.iq.fmBandwidthHz = 25000;
    choice.iq.audioRate = 24000;
    choice.iq.fixedCarrier = true;
    const std::string text = channelChoiceText(choice);
    EXPECT_EQ(text, "mix,dc-block,iq=cu8,rate=1024000,carrier=-2500.5,fm=25000,audio=24000,fixed");
    const std::optional<ChannelChoice> back = choiceOfText(text);
    ASSERT_TRUE(back);
    // Compared as text, which covers every setting that the text carries.
    EXPECT_EQ(channelChoiceText(*back), text);
    // One bad word refuses the whole text: a type that is unknown, an offset that is no number, a
    // word that means nothing.
    EXPECT_FALSE(choiceOfText("1,iq=cu16"));
    EXPECT_FALSE(choiceOfText("1,carrier=x"));
    EXPECT_FALSE(choiceOfText("1,tuned"));
}

TEST(IqChoiceText, TheAudioRateFollowsFftLength)
{
    // The rate is 12000 / 256 = 46.875 Hz for each sample of the length, cut to a whole number and
    // held between 8000 and 48000. 170 would give 7968 and is raised to 8000; 171 gives 8015.6 and
    // so 8015; 1025 would give 48046 and is held at 48000.
    const std::pair<std::int64_t, std::int32_t> cases[] = {{2, 8000},    {170, 8000},   {171, 8015},   {256, 12000},
                                                           {512, 24000}, {1024, 48000}, {1025, 48000}, {16384, 48000}};
    for (const auto& [n, rate] : cases)
        EXPECT_EQ(iqAudioRateFor(n), rate) << n;
}

// The audio keeps the input's length and time: as many samples as the
// input's length at the audio rate, a tone's onset where it was sent.
TEST(IqDemodulatorTiming, TheAudioLinesUpWithTheSamples)
{
    for (const double rate : {48000.0, 96000.0, 250000.0, 1024000.0}) {
        // Nothing at all, less than one audio sample, a length that does not divide evenly and a
        // long one. 777 samples at 96 kHz make 97.125 audio samples and so 97; a single one makes
        // none.
        for (const std::size_t length : {std::size_t{0}, std::size_t{1}, std::size_t{777}, std::size_t{200000}}) {
            CarrierSettings settings;
            settings.inputRate = rate;
            settings.audioRate = 12000;
            IqDemodulator demodulator(settings);
            std::vector<float> audio;
            const std::vector<std::complex<float>> silence(length);
            demodulator.push(silence.data(), silence.size(), audio);
            demodulator.finish(audio);
            EXPECT_EQ(static_cast<double>(audio.size()), std::round(length * 12000.0 / rate)) << rate << " " << length;
        }
    }
    // A carrier at 0 Hz whose frequency steps up by a quarter of the channel
    // at 0.5 s: the audio steps to 0.5 half a sample before the middle,
    // where the modulator's line between the samples crosses it; for narrow
    // and wide channels and slow and fast audio.
    struct Step {
        double rate;
        double bandwidthHz;
        std::int32_t audioRate;
    };
    // Narrow and wide channels, slow and fast audio, and input rates from 48 kHz to 1.024 MHz: the
    // delay to be taken out differs between them, and the step must land at the same place in all.
    for (const Step& c : {Step{48000, 12500, 12000}, Step{96000, 12500, 12000}, Step{250000, 12500, 12000},
                          Step{1024000, 12500, 12000}, Step{96000, 25000, 8000}, Step{250000, 12500, 48000}}) {
        IqSignalPlan plan;
        plan.rate = c.rate;
        plan.cnrDb = 60;
        // Full scale is half the channel's width, for the generator as for the demodulator's
        // audio. The step to 16384 is half of that: 3125 Hz in a channel of 12500, which must come
        // back as 0.5.
        plan.deviationHz = c.bandwidthHz / 2.0;
        // Half a second of audio, so the step lies at the middle of a recording of one second.
        const auto half = static_cast<std::size_t>(c.audioRate / 2);
        std::vector<std::int32_t> step(2 * half, 0);
        for (std::size_t i = half; i < step.size(); i++)
            step[i] = 16384;
        const std::vector<std::complex<double>> samples = modulatePass(plan, step, 16, c.audioRate);
        CarrierSettings settings;
        settings.inputRate = c.rate;
        settings.audioRate = c.audioRate;
        settings.bandwidthHz = c.bandwidthHz;
        // Follows nothing: a demodulator that tuned itself to the carrier could take the lasting
        // step for a drift and draw the level away from 0.5.
        settings.fixed = true;
        IqDemodulator demodulator(settings);
        const std::vector<float> audio = demodulateAll(demodulator, samples);
        ASSERT_EQ(audio.size(), step.size());
        // Starts at 1 so that there is a sample before it to interpolate from.
        std::size_t after = 1;
        while (after < audio.size() && audio[after] < 0.25f)
            after++;
        ASSERT_LT(after, audio.size());
        // Where the line between the two samples passes 0.25. For a perfect step at 6000 the
        // samples 5999 and 6000 hold 0 and 0.5, which gives 5999 + 0.25 / 0.5 = 5999.5, the half -
        // 0.5 expected below.
        const double crossing = after - 1 + (0.25 - audio[after - 1]) / (audio[after] - audio[after - 1]);
        EXPECT_NEAR(crossing, half - 0.5, 0.3) << c.rate << " " << c.bandwidthHz << " " << c.audioRate;
        // Midway through each half, far from the step and from both ends, the levels have settled.
        EXPECT_NEAR(audio[half + half / 2], 0.5, 0.01) << c.rate;
        EXPECT_NEAR(audio[half / 2], 0.0, 0.01) << c.rate;
    }
}

// A carrier is there when its channel holds at least twice the noise the
// channel would hold alone: found 1 dB above the noise, not 3 dB below.
TEST(IqDemodulatorCarrier, IsThereFromThreeDecibelsOfPower)
{
    // 1 dB is 1.26 times the noise, so with the noise itself the channel holds 2.26 times what it
    // would alone, above the limit of 2. At -3 dB it is 0.5 and 1.5 in all, below it.
    for (const double cnr : {1.0, -3.0}) {
        IqSignalPlan plan;
        plan.cnrDb = cnr;
        plan.offsetHz = -4000;
        const std::vector<std::complex<double>> samples =
            modulatePass(plan, std::vector<std::int32_t>(24000, 0), 16, 12000);
        CarrierSettings settings;
        settings.inputRate = plan.rate;
        settings.audioRate = 12000;
        IqDemodulator demodulator(settings);
        demodulateAll(demodulator, samples);
        EXPECT_EQ(demodulator.report().found, cnr > 0) << cnr;
        if (cnr > 0) {
            EXPECT_NEAR(demodulator.report().firstOffsetHz, -4000, 200);
            EXPECT_GT(demodulator.report().presentSeconds, 1.5);
        }
    }
}

// The audio does not hang on how the samples arrive: all at once, as a
// file's blocks, or a few at a time, as a pipe gives them; with the search
// moved off the centre, with and without a decimation to the search rate.
TEST(IqDemodulatorCarrier, TheAudioIsTheSameHoweverTheSamplesArrive)
{
    for (const double rate : {96000.0, 250000.0}) {
        // The carrier lies near 9000 Hz and the search is centred on 8000. Over the two seconds
        // the curve moves the carrier by about 200 Hz, so the follower has work to do while the
        // pieces arrive.
        IqSignalPlan plan;
        plan.rate = rate;
        plan.offsetHz = 9000;
        plan.dopplerHz = 1000;
        const std::vector<std::complex<double>> samples =
            modulatePass(plan, std::vector<std::int32_t>(24000, 0), 16, 12000);
        const std::vector<std::complex<float>> input(samples.begin(), samples.end());
        CarrierSettings settings;
        settings.inputRate = rate;
        settings.audioRate = 12000;
        settings.offsetHz = 8000;
        std::vector<std::vector<float>> audios;
        // The whole at once, then blocks of 1920, of 777, which do not line up with round block
        // sizes, and single samples.
        for (const std::size_t piece : {input.size(), std::size_t{1920}, std::size_t{777}, std::size_t{1}}) {
            // A new demodulator for each way, as it carries its state from push to push.
            IqDemodulator demodulator(settings);
            std::vector<float> audio;
            for (std::size_t at = 0; at < input.size(); at += piece)
                demodulator.push(input.data() + at, std::min(piece, input.size() - at), audio);
            demodulator.finish(audio);
            // Without this, four runs that all missed the carrier would agree with each other and
            // prove little about the follower.
            EXPECT_TRUE(demodulator.report().found) << rate << " " << piece;
            audios.push_back(audio);
        }
        for (std::size_t a = 1; a < audios.size(); a++)
            EXPECT_TRUE(audios[a] == audios[0]) << rate << " " << a;
    }
}

// A rate that leaves the search little room beside the channel still finds
// the carrier against the noise of the bins it has.
TEST(IqDemodulatorCarrier, IsFoundWhereTheRateLeavesTheSearchFewBins)
{
    IqSignalPlan plan;
    plan.rate = 16000;
    plan.offsetHz = 300;
    const std::vector<std::complex<double>> samples =
        modulatePass(plan, std::vector<std::int32_t>(24000, 0), 16, 12000);
    CarrierSettings settings;
    settings.inputRate = plan.rate;
    settings.audioRate = 12000;
    IqDemodulator demodulator(settings);
    demodulateAll(demodulator, samples);
    // Makes sure the test meets the case it is for: the span left for the search is under 1 kHz,
    // where the wider recordings have 20 kHz.
    EXPECT_LT(demodulator.report().searchHz, 1000.0);
    EXPECT_TRUE(demodulator.report().found);
    EXPECT_NEAR(demodulator.report().firstOffsetHz, 300, 100);
}

// A carrier deviated by a quarter of the channel from the first sample on:
// the audio holds its level from the first few samples, the filters' start
// taken out whole and no more.
TEST(IqDemodulatorTiming, TheAudioStartsWithTheFirstSample)
{
    for (const double rate : {96000.0, 250000.0}) {
        IqSignalPlan plan;
        plan.rate = rate;
        plan.cnrDb = 60;
        const std::vector<std::complex<double>> samples =
            modulatePass(plan, std::vector<std::int32_t>(12000, 16384), 16, 12000);
        CarrierSettings settings;
        settings.inputRate = rate;
        settings.audioRate = 12000;
        settings.fixed = true;
        IqDemodulator demodulator(settings);
        const std::vector<float> audio = demodulateAll(demodulator, samples);
        ASSERT_EQ(audio.size(), 12000u);
        // The resampler's own start reaches over the first few samples.
        for (std::size_t i = 8; i < 1200; i++)
            ASSERT_NEAR(audio[i], 0.5, 0.02) << rate << " " << i;
    }
}

// A carrier keyed on for 100 ms a second, drifting at about 120 Hz/s: its
// drift between the bursts is carried across the gaps, so that each burst
// starts near the carrier, not where the last one left it.
TEST(IqDemodulatorCarrier, ADriftIsCarriedAcrossTheGaps)
{
    IqSignalPlan plan;
    plan.dopplerHz = 3500;
    plan.dopplerSlope = 150;
    plan.cnrDb = 30;
    constexpr int kSeconds = 20;
    // On from 0.5 s to 0.6 s within each second, in audio samples, and in ascending order as
    // modulatePass needs them.
    for (int k = 0; k < kSeconds; k++)
        plan.keyed.push_back({k * 12000 + 6000, k * 12000 + 7200});
    const std::vector<std::complex<double>> samples =
        modulatePass(plan, std::vector<std::int32_t>(12000 * kSeconds, 0), 16, 12000);
    CarrierSettings settings;
    settings.inputRate = plan.rate;
    settings.audioRate = 12000;
    IqDemodulator demodulator(settings);
    const std::vector<float> audio = demodulateAll(demodulator, samples);
    // The mistuning 20 to 60 ms into each burst, once the follower has learned.
    double mistuned = 0.0;
    // The first three bursts are left for the follower to learn the drift from.
    for (int k = 3; k < kSeconds; k++) {
        double mean = 0.0;
        // 480 samples, from 240 to 720 at 12 kHz. The audio sent is silence, so their mean is the
        // distance between the carrier and where the demodulator stood.
        for (int i = 240; i < 720; i++)
            mean += audio[static_cast<std::size_t>(k * 12000 + 6000 + i)];
        // Full-scale audio is 6250 Hz, half the channel, so a mean of 0.0064 stands for 40 Hz. The
        // size is taken burst by burst, so errors of opposite sign do not cancel.
        mistuned += std::fabs(mean / 480 * 6250.0);
    }
    // At 120 Hz/s the carrier moves about 108 Hz in the 0.9 s between bursts. A follower that
    // waited where the last burst ended would be off by that much at first, well over 40.
    EXPECT_LT(mistuned / (kSeconds - 3), 40.0);
    // The gaps must not count as a lost carrier: it was acquired once and kept through all twenty
    // bursts.
    EXPECT_EQ(demodulator.report().acquisitions, 1);
}

}  // namespace
