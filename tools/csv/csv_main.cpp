// satbeep-csv: the rows of a decoder run as a CSV table for spreadsheets.
#include "host_system.h"
#include "influx_writer.h"
#include "beep_pass.h"
#include "pass_rows.h"
#include "short_beeps.h"
#include "standard_output.h"
#include "tool_cli.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <type_traits>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const char kProgram[] = "satbeep-csv";

const char kHelp[] =
    "Usage: satbeep-csv [--beeps [--min-chunks K]] RECORDING FFTLEN THRESHOLD [--channel N|mix] [--dc-block]\n"
    "                   [--start TIME] [--timezone ZONE] [--format csv|jsonl|influx] [--station NAME]\n"
    "                   [--iq TYPE --rate HZ] [--carrier-offset HZ] [--fm-bandwidth HZ] [--audio-rate HZ]\n"
    "                   [--fixed-carrier] [--influx URL [--influx-user USER] [--influx-password-file FILE]\n"
    "                   [--influx-token-file FILE] [--influx-cafile FILE]]\n"
    "Decodes the recording exactly as satbeep does with the same FFTLEN and\n"
    "THRESHOLD and writes its rows to RECORDING.csv: one header line, then one\n"
    "line per row of the report, in RFC 4180 form (comma-separated, CR LF line\n"
    "ends). The columns:\n"
    "  time_s         start of the chunk: (chunk - 1) * N / sample rate\n"
    "  time_utc       the same instant in UTC, to the millisecond (empty when\n"
    "                 the recording's start is not known)\n"
    "  beep           the number of the beep the row belongs to\n"
    "  frequency_hz   the tone's frequency, as the report gives it\n"
    "  temperature_c  the temperature it encodes, as the report gives it\n"
    "  snr_db         the chunk's SNR, as the report gives it\n"
    "  chunk          the chunk's number\n"
    "With --beeps it writes RECORDING-beeps.csv instead: one record per beep of\n"
    "the report, with the tone's frequency measured over the beep's own samples,\n"
    "finer than the report's bins. The columns:\n"
    "  beep           the beep's number, as in the report\n"
    "  start_s        the start of its first tone chunk\n"
    "  end_s          the end of its last tone chunk\n"
    "  start_utc, end_utc  the same in UTC (empty without a start)\n"
    "  chunks         how many tone chunks it has (rows in the report)\n"
    "  frequency_hz   the tone's frequency over the whole beep\n"
    "  temperature_c  the temperature that frequency encodes\n"
    "  snr_db         the best SNR of its chunks, as the report gives it\n"
    "--min-chunks K with --beeps leaves out the beeps of fewer than K chunks\n"
    "(noise near the threshold makes one-chunk beeps), counted on standard error.\n" SATBEEP_RECORDINGS_HELP
        SATBEEP_IQ_HELP SATBEEP_DC_BLOCK_HELP
    "The recording's start in UTC, said on standard error, comes from --start\n"
    "(ISO 8601 with its zone: 2026-12-24T10:15:00Z or 2026-12-24T12:15:00+02:00),\n"
    "else the file's metadata (a SigMF core:datetime, an INFO date or a Broadcast\n"
    "WAV description that states the zone), else its name: SatNOGS\n"
    "satnogs_<id>_<YYYY-MM-DDTHH-MM-SS> and gqrx gqrx_<YYYYMMDD>_<HHMMSS>_<Hz> in\n"
    "UTC, SDR++\n"
    "<name>_<Hz>Hz_<HH-MM-SS>_<DD-MM-YYYY> in local time (--timezone ZONE, such\n"
    "as Europe/Berlin, else the machine's), or an ISO 8601 time with Z.\n"
    "--format jsonl writes RECORDING.jsonl (or RECORDING-beeps.jsonl) instead: one\n"
    "JSON object a line, the keys the CSV's columns after \"recording\" (the file's\n"
    "name) and \"station\" (--station NAME, where given), the UTC times only where\n"
    "the start is known, the numbers with the digits the CSV holds:\n"
    "  {\"recording\":\"pass1.wav\",\"time_s\":1.996916,\"beep\":1,\"frequency_hz\":1033.6,...}\n"
    "--format influx writes RECORDING.lp: InfluxDB line protocol, measurement\n"
    "satbeep, tags record (row or beep), recording and station, the numbers as\n"
    "fields (integers with the suffix i), stamped with the UTC time in ns; it\n"
    "needs the recording's start:\n"
    "  satbeep,record=row,recording=pass1.wav beep=1i,frequency_hz=1033.6,... 1798107301996916100\n"
    "--version prints the program's version and those of the libraries it links.\n";

// The help with --influx's part before its last line.
std::string helpText()
{
    const std::string text = kHelp;
    // The last mention of --version starts the help's closing line, so the InfluxDB part goes in
    // just before it.
    const std::size_t last = text.rfind("--version");
    return text.substr(0, last) + kInfluxHelp + text.substr(last);
}

// The InfluxDB the records also go into, with --influx, and the recording's
// name, its tag there.
std::optional<InfluxSettings> influxSettings;
// Stays null without --influx; writeToInflux and finishInflux then return at once, so their
// callers need no test of their own.
std::unique_ptr<InfluxWriter> influx;
// The file's name without its folders, set by contextFor and used by writeToInflux where the
// context holds no name.
std::string recordingName;

// The records' shared values, once the recording is open; the InfluxDB
// server asked whether it takes them before anything is decoded.
RecordContext contextFor(const RecordOptions& options, const DecodeArguments& args, const Recording& recording)
{
    // Both modes call contextFor before they create their output, so a refusal here or below
    // leaves no file behind.
    refuseInfluxWithoutStart(kProgram, options, args.start);
    recordingName = fileNameOf(args.recording);
    if (influxSettings) {
        // --influx needs the start whatever --format says, as each point is stamped with its UTC
        // time; a CSV file alone can do without one.
        if (!args.start.instant)
            failTool(kProgram, "--influx needs the recording's start in UTC (give --start)");
        influx = std::make_unique<InfluxWriter>(kProgram, *influxSettings);
        // An empty string means that the server is ready; anything else ends the run before the
        // decoding is paid for.
        if (std::string failure = influx->start(); !failure.empty())
            failTool(kProgram, failure);
    }
    // Starts from the CSV values and then sets what the chosen format changes. With CSV the
    // recording's name is not set here.
    RecordContext context = csvContext(recording.n(), recording.sampleRate(), args.start);
    context.format = options.format;
    // The file's own name: the folders it stands in differ from machine to machine.
    if (options.format != RecordFormat::Csv)
        context.recording = fileNameOf(args.recording);
    context.station = options.station;
    return context;
}

// A record into InfluxDB too, as its influx line.
template <typename Record>
void writeToInflux(const Record& record, RecordContext context)
{
    // The context is taken by value, so switching its format to influx here leaves the caller's
    // own, which shapes the file's records, as it was.
    if (!influx)
        return;
    context.format = RecordFormat::Influx;
    // With --format csv the name may be empty, but the points need it as their tag.
    if (context.recording.empty())
        context.recording = recordingName;
    // Chosen at compile time: the branch not taken is not instantiated, so beepRecord is not asked
    // to accept a row, nor rowRecord a beep.
    if constexpr (std::is_same_v<Record, PassBeep>)
        influx->add(beepRecord(record, context));
    else
        influx->add(rowRecord(record, context));
}

// The end of a run with --influx: every point taken, or the line that says
// why not.
void finishInflux()
{
    // Called after the output file is closed, so a server that fails at this point does not cost
    // the user the file.
    if (!influx)
        return;
    // Waits up to 30 seconds and returns how many records are still unwritten.
    const long long waiting = influx->finish(30.0);
    // A refusal is told before the count of waiting records, because it gives the reason and
    // failTool ends the run with the first message.
    if (const std::string refusal = influx->refusal(); !refusal.empty())
        failTool(kProgram, refusal);
    if (waiting > 0)
        failTool(kProgram,
                 std::to_string(waiting) + " records were not written to InfluxDB: it did not take them within 30 s");
}

// satbeep-csv --beeps: one record per beep, with its fine frequency.
int writeBeeps(const RecordOptions& options, int argc, char* argv[])
{
    // Declared first and filled in by startDecodingTool; the context, the decoding and the reports
    // below all draw on it.
    Recording recording;
    const DecodeArguments args = startDecodingTool(kProgram, kHelp, argc, argv, recording);
    const RecordContext context = contextFor(options, args, recording);
    std::vector<PassBeep> beeps;
    std::string failure;
    {
        // The inner block ends the life of progress before the reports below are made.
        Progress progress;
        // The whole recording is decoded into beeps before the output is created. A failure part
        // way is kept as text, and the beeps found before it are still written.
        failure = decodeRowsAndBeeps(recording, args.threshold, beeps, {}, Progress::report);
    }
    reportCarrier(kProgram, recording.input());
    reportClipping(kProgram, recording.clippedSamples());
    sayDcOffset(kProgram, dcOffset(recording.dcWatch()), args.input.channel.dcBlock);
    // The suffix goes before the format's extension, as in RECORDING-beeps.jsonl, so this output
    // does not replace the one of rows. The joined string is a temporary that lasts until the call
    // has returned.
    const std::string outputName =
        outputNameFor(args.recording, (std::string("-beeps") + recordExtension(options.format)).c_str());
    std::FILE* out = createOutput(kProgram, outputName);
    std::fputs(recordsHeader(context, true).c_str(), out);
    // minChunks is 0 when --min-chunks was not given; it is raised to 1, the least a beep can
    // have.
    ShortBeeps shortBeeps(std::max<std::int64_t>(options.minChunks, 1));
    std::size_t written = 0;
    for (const PassBeep& beep : beeps) {
        // A beep left out here reaches neither the file nor InfluxDB, and the count in the last
        // message is without it.
        if (!shortBeeps.keeps(beep.firstChunk, beep.lastChunk))
            continue;
        std::fputs(beepRecord(beep, context).c_str(), out);
        writeToInflux(beep, context);
        written++;
    }
    // The file is closed before InfluxDB is waited for, and the decoder's failure comes last, so
    // both outputs hold the beeps from before it.
    closeOutput(kProgram, outputName, out);
    shortBeeps.say(kProgram);
    finishInflux();
    if (!failure.empty())
        failTool(kProgram, args.recording + ": " + failure + " (the beeps before it are in " + outputName + ")");
    std::printf("%s: %zu beeps\n", outputName.c_str(), written);
    finishStandardOutput(kProgram);
    return 0;
}

}  // namespace

int main(int argc, char* argv[])
{
    prepareProgram(argc, argv);
    // Answered before any option is read, so that help needs no valid command line. The text is
    // helpText's, with the InfluxDB part, and not the bare kHelp.
    answerHelpOrVersion(kProgram, helpText().c_str(), argc, argv, inputLibraries() + ", " + influxLibrary());
    // These options are taken before --beeps is looked for, so they hold for rows and beeps alike.
    // influxSettings has to be set before contextFor, which creates the writer from it.
    const RecordOptions options = takeRecordOptions(kProgram, argc, argv);
    influxSettings = takeInfluxOptions(kProgram, argc, argv);
    // --beeps may stand anywhere; the other words are read as without it.
    if (takeFlag(argc, argv, "--beeps"))
        return writeBeeps(options, argc, argv);
    // Reached without --beeps alone. An option that would have no effect on rows is refused
    // instead of being ignored.
    if (options.minChunks != 0)
        failTool(kProgram, "--min-chunks leaves short beeps out of the beeps' records: it goes with --beeps");
    Recording recording;
    const DecodeArguments args = startDecodingTool(kProgram, kHelp, argc, argv, recording);
    const RecordContext context = contextFor(options, args, recording);
    const std::string outputName = outputNameFor(args.recording, recordExtension(options.format));
    // Unlike the beeps, the rows are written while the decoding runs, so the file must exist
    // before it starts.
    std::FILE* out = createOutput(kProgram, outputName);
    std::fputs(recordsHeader(context, false).c_str(), out);

    std::string failure;
    long long rows = 0;
    {
        // As in writeBeeps, the block ends progress before anything is reported.
        Progress progress;
        failure = decodeRows(
            recording, args.threshold,
            [&](const ToneRow* row) {
                // The decoder may call with no row; such a call writes nothing and is not counted.
                if (row == nullptr)
                    return;
                // A row goes to the file first and then to InfluxDB, both from the same values, so
                // the two agree.
                std::fputs(rowRecord(*row, context).c_str(), out);
                writeToInflux(*row, context);
                rows++;
            },
            Progress::report);
    }
    // Closed before the reports and the wait for InfluxDB: whatever fails after this, the rows
    // decoded so far are in the file.
    closeOutput(kProgram, outputName, out);
    reportCarrier(kProgram, recording.input());
    reportClipping(kProgram, recording.clippedSamples());
    sayDcOffset(kProgram, dcOffset(recording.dcWatch()), args.input.channel.dcBlock);
    finishInflux();
    // Held back until here so that InfluxDB, too, has been given the rows from before the failure.
    // The summary below is then printed for a complete run alone.
    if (!failure.empty())
        failTool(kProgram, args.recording + ": " + failure + " (the rows before it are in " + outputName + ")");
    std::printf("%s: %lld rows\n", outputName.c_str(), rows);
    finishStandardOutput(kProgram);
    return 0;
}
