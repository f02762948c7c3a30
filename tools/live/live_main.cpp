// satbeep-live: decodes a receiver's audio as it arrives on standard input
// and writes each tone chunk's row as soon as its chunk is in, as CSV on
// standard output and, with --report, into a report as satbeep writes it.
#include "host_system.h"
#include "level_stream.h"
#include "live_input.h"
#include "live_source.h"
#include "mqtt_publisher.h"
#include "pass_beeps.h"
#include "pass_rows.h"
#include "raw_frames.h"
#include "report_format.h"
#include "run_setup.h"
#include "sample_reader.h"
#include "standard_output.h"
#include "stop_request.h"
#include "tool_cli.h"

#ifdef _WIN32
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#endif

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace {

const char kProgram[] = "satbeep-live";

const char kHelp[] =
    "Usage: satbeep-live [--raw --rate HZ --bits B [--channels C]] [--udp [ADDRESS:]PORT]\n"
    "                    [--channel K|mix] [--start TIME|now] [--format csv|jsonl|influx] [--station NAME]\n"
    "                    [--mqtt HOST[:PORT] --topic TOPIC [--mqtt-user USER] [--mqtt-password-file FILE]\n"
    "                    [--mqtt-cafile FILE]] [--report BASE] [--beeps] FFTLEN THRESHOLD\n"
    "Decodes the audio on standard input as satbeep decodes a recording with the\n"
    "same FFTLEN and THRESHOLD, and writes each row as soon as its chunk has\n"
    "arrived: on standard output as satbeep-csv's CSV (its header, then one\n"
    "record per row, CR LF line ends; columns time_s, time_utc, beep,\n"
    "frequency_hz, temperature_c, snr_db, chunk).\n"
    "The input is a mono WAV stream, read from its start to its end (a length of\n"
    "0 or one that a streaming recorder writes for \"unknown\" means \"until the\n"
    "stream ends\"), or with --raw headerless PCM at --rate HZ samples per second:\n"
    "--bits 8 unsigned, 16, 24 or 32 signed little-endian, --channels C\n"
    "interleaved (default 1).\n"
    "  --udp [ADDRESS:]PORT  read datagrams of raw audio instead, as gqrx sends\n"
    "                 them (its default: port 7355, 16-bit mono at 48000 Hz, which\n"
    "                 --rate, --bits and --channels change); ADDRESS is numeric,\n"
    "                 127.0.0.1 when left out; the run ends with Ctrl-C\n"
    "  --channel K    the channel of --raw or --udp audio to decode (default 1);\n"
    "                 mix: the mean of all, by satbeep-convert's rule\n"
    "  --start TIME   the UTC time of the first sample (ISO 8601 with its zone);\n"
    "                 now: the time the first bytes arrive. Without it the\n"
    "                 time_utc field stays empty\n"
    "  --report BASE  also write BASE.tlm as satbeep would for this audio,\n"
    "                 each row written out at once\n"
    "  --format F     csv (the default), jsonl (one JSON object a line, keys the\n"
    "                 CSV's columns) or influx (InfluxDB line protocol, measurement\n"
    "                 satbeep, stamped with the UTC time: needs --start)\n"
    "  --station NAME the station, a tag of influx records and a key of jsonl ones\n"
    "  --mqtt HOST[:PORT]  also publish each record to the MQTT broker (port 1883,\n"
    "                 8883 with --mqtt-cafile) as its JSON object, QoS 1, to\n"
    "                 --topic TOPIC; a broker that goes away gets what was found\n"
    "                 meanwhile, in order, once it is back. --mqtt-user USER; the\n"
    "                 password from SATBEEP_MQTT_PASSWORD or --mqtt-password-file\n"
    "                 FILE (its first line), never the command line;\n"
    "                 --mqtt-cafile FILE for TLS\n"
    "  --beeps        write one record per beep instead, as soon as the beep has\n"
    "                 ended, as satbeep-csv --beeps writes them (beep, start_s,\n"
    "                 end_s, start_utc, end_utc, chunks, frequency_hz,\n"
    "                 temperature_c, snr_db)\n"
    "Ctrl-C or SIGTERM ends the run with everything found so far written; so does\n"
    "the end of the stream. Examples:\n"
    "  arecord -f S16_LE -r 11025 -c 1 | satbeep-live 256 12\n"
    "  rtl_fm -M fm -f 145.8M -s 22050 - | satbeep-live --raw --rate 22050 --bits 16 256 12\n"
    "  satbeep-live --udp 7355 --start now 1024 12     (gqrx's UDP audio)\n"
    "--version prints the program's version and those of the libraries it links.\n";

struct Options {
    bool raw = false;
    std::int32_t rate = 0;
    int bits = 0;
    int channels = 0;
    std::optional<std::string> udp;
    InputOptions input;
    RecordOptions records;
    bool mqtt = false;
    MqttSettings broker;
    std::optional<std::string> report;
    bool beeps = false;
    WordInt n = 0;
    float threshold = 0.0f;
};

// A positive decimal number that fits 32 bits, or 0.
std::int32_t positiveNumber(const char* text)
{
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    return end != text && *end == '\0' && value > 0 && value <= INT32_MAX ? static_cast<std::int32_t>(value) : 0;
}

// The file's first line, without its end; on a failure, why in `failure`.
std::string firstLine(const std::string& path, std::string& failure)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        failure = std::strerror(errno);
        return {};
    }
    std::string line;
    for (int c; (c = std::fgetc(file)) != EOF && c != '\n';)
        line += static_cast<char>(c);
    if (std::ferror(file) != 0)
        failure = std::strerror(errno);
    std::fclose(file);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

// --mqtt HOST[:PORT] --topic TOPIC [--mqtt-user USER] [--mqtt-password-file
// FILE] [--mqtt-cafile FILE]; the password from the file or the environment
// (SATBEEP_MQTT_PASSWORD), never the command line.
void takeMqttOptions(int& argc, char* argv[], Options& o)
{
    const std::map<std::string, std::string> v = takeValueOptions(
        kProgram, argc, argv, {"--mqtt", "--topic", "--mqtt-user", "--mqtt-password-file", "--mqtt-cafile"});
    if (v.empty())
        return;
    if (!v.count("--mqtt"))
        failTool(kProgram, v.begin()->first + " goes with --mqtt HOST[:PORT] (see --help)");
#ifndef SATBEEP_MQTT
    failTool(kProgram, "--mqtt: " + mqttAbsence());
#endif
    o.mqtt = true;
    MqttSettings& b = o.broker;
    if (v.count("--mqtt-cafile"))
        b.caFile = v.at("--mqtt-cafile");
    if (!parseBrokerAddress(v.at("--mqtt"), b))
        failTool(kProgram, "--mqtt takes HOST[:PORT], not '" + v.at("--mqtt") + "'");
    if (!v.count("--topic"))
        failTool(kProgram, "--mqtt needs --topic TOPIC");
    b.topic = v.at("--topic");
    if (b.topic.empty() || b.topic.find_first_of("+#") != std::string::npos || b.topic.find('\0') != std::string::npos)
        failTool(kProgram, "--topic takes a topic to publish to, without + or #, not '" + b.topic + "'");
    if (v.count("--mqtt-user"))
        b.user = v.at("--mqtt-user");
    if (v.count("--mqtt-password-file")) {
        std::string failure;
        b.password = firstLine(v.at("--mqtt-password-file"), failure);
        if (!failure.empty())
            failTool(kProgram, "--mqtt-password-file: cannot read " + v.at("--mqtt-password-file") + ": " + failure);
    } else if (const char* password = std::getenv("SATBEEP_MQTT_PASSWORD")) {
        b.password = password;
    }
    if (!b.password.empty() && b.user.empty())
        failTool(kProgram, "an MQTT password needs --mqtt-user");
}

Options parseOptions(int argc, char* argv[])
{
    answerHelpOrVersion(kProgram, kHelp, argc, argv, mqttLibrary());
    Options o;
    o.input = takeInputOptions(kProgram, argc, argv, true);
    o.records = takeRecordOptions(kProgram, argc, argv);
    takeMqttOptions(argc, argv, o);
    if (o.records.format == RecordFormat::Influx && o.input.start.start.empty())
        failTool(kProgram, "--format influx needs the UTC time of the first sample (give --start TIME or --start now)");
    o.raw = takeFlag(argc, argv, "--raw");
    o.beeps = takeFlag(argc, argv, "--beeps");
    const std::map<std::string, std::string> values =
        takeValueOptions(kProgram, argc, argv, {"--rate", "--bits", "--channels", "--udp", "--report"});
    const std::vector<const char*> words =
        positionalArguments(kProgram, argc, argv, 2, "needs FFTLEN and THRESHOLD (see --help)", 2);
    for (const auto& [option, value] : values) {
        if (option == "--rate") {
            o.rate = positiveNumber(value.c_str());
            if (o.rate == 0)
                failTool(kProgram, "--rate must be a positive number of samples per second, not " + value);
        } else if (option == "--bits") {
            o.bits = positiveNumber(value.c_str());
            if (o.bits != 8 && o.bits != 16 && o.bits != 24 && o.bits != 32)
                failTool(kProgram, "--bits must be 8, 16, 24 or 32, not " + value);
        } else if (option == "--channels") {
            o.channels = positiveNumber(value.c_str());
            if (o.channels == 0 || o.channels > 64)
                failTool(kProgram, "--channels must be a number of channels from 1 to 64, not " + value);
        } else if (option == "--udp") {
            o.udp = value;
        } else {
            o.report = value;
        }
    }
    if (o.udp) {
        // gqrx's stream, unless told otherwise.
        o.raw = true;
        o.rate = o.rate != 0 ? o.rate : 48000;
        o.bits = o.bits != 0 ? o.bits : 16;
    }
    if (o.raw && (o.rate == 0 || o.bits == 0))
        failTool(kProgram, "--raw needs --rate and --bits");
    if (!o.raw && (o.rate != 0 || o.bits != 0 || o.channels != 0))
        failTool(kProgram, "--rate, --bits and --channels describe --raw input; a WAV stream brings its own");
    o.channels = o.channels != 0 ? o.channels : 1;
    const ChannelChoice& channel = o.input.channel;
    if (!o.raw && (channel.mix || channel.channel != 1))
        failTool(kProgram, "--channel picks a channel of --raw or --udp audio; a WAV stream is mono");
    if (!channel.mix && channel.channel > o.channels)
        failTool(kProgram, "--channel " + std::to_string(channel.channel) + ": the stream has " +
                               std::to_string(o.channels) + (o.channels == 1 ? " channel" : " channels"));
    o.n = toolFftLength(kProgram, words[0]);
    o.threshold = toolThreshold(kProgram, words[1]);
    return o;
}

// Ctrl-C and SIGTERM end the input, not the process, so that what was
// found is written out (every input ends at its next wait).
void catchStopSignals()
{
    catchStopRequests();
#ifdef _WIN32
    // The records go out as the bytes they are (CR LF for CSV, LF for the
    // others), as on Linux.
    _setmode(_fileno(stdout), _O_BINARY);
#else
    // A reader of the CSV that goes away ends the run through a failed write.
    std::signal(SIGPIPE, SIG_IGN);
#endif
}

struct ReadyContext {
    LiveInput* input;
    std::size_t chunkBytes;
};

bool nextChunkReady(void* context)
{
    const auto& c = *static_cast<ReadyContext*>(context);
    return c.input->ready(c.chunkBytes);
}

// The samples kept around the latest beeps: their fine frequency reads the
// beep's own samples and some on either side, once they have arrived.
constexpr std::size_t kBeepHistoryBytes = std::size_t{4} << 20;

// How the stream's bytes become the decoder's samples: as they are (a mono
// WAV stream, mono 8- or 16-bit raw audio), or frames through the level rule.
struct StreamLayout {
    long long frameBytes = 2;
    bool converted = false;
    int bits = 16;
    LevelRule rule;

    std::vector<double> levels(const std::vector<unsigned char>& bytes) const
    {
        return converted ? levelsOfFrames(bytes.data(), bytes.size(), bits, rule)
                         : levelsOf(bytes.data(), bytes.size(), static_cast<int>(frameBytes));
    }
};

// Beeps whose records go out when their samples are in.
class BeepOutput {
public:
    BeepOutput(LiveInput& input, const Recording& recording, long long dataStart, const StreamLayout& layout,
               const RecordContext& context, const std::function<void(const PassBeep&)>& publish)
        : input_(input), n_(recording.n()), rate_(recording.sampleRate()), width_(layout.frameBytes),
          dataStart_(dataStart), dataBytes_(recording.dataBytes()), layout_(layout), context_(context),
          publish_(publish)
    {
    }

    // After each whole chunk; false once the records can go out no more.
    bool afterChunk(const ToneRow* row, RecordOutput& out)
    {
        chunks_++;
        if (row != nullptr)
            addRow(beeps_, *row);
        return writeDone(false, out);
    }

    // At the end of the stream: every beep still waiting, with what there is.
    void finish(RecordOutput& out) { writeDone(true, out); }

private:
    bool writeDone(bool atEnd, RecordOutput& out)
    {
        while (written_ < beeps_.size()) {
            const std::size_t last = lastOfBeaconBeep(beeps_, written_, n_, rate_);
            // Until nothing can continue it and its samples are in.
            if (!atEnd && chunks_ * n_ < beeps_[last].lastChunk * n_ + samplesAfterBeep(n_, rate_))
                return true;
            std::int64_t from = 0;
            std::int64_t count = 0;
            beepSampleSpan(beeps_, written_, last, n_, rate_, from, count);
            // No further than the data chunk's stated length, as in a file.
            if (dataBytes_ >= 0)
                count = std::clamp<std::int64_t>(dataBytes_ / width_ - from, 0, count);
            long long start = 0;
            const std::vector<unsigned char> bytes =
                input_.kept(dataStart_ + from * width_, static_cast<std::size_t>(count * width_), &start);
            BeepSamples samples;
            samples.first = (start - dataStart_) / width_;
            samples.levels = layout_.levels(bytes);
            refineBeep(beeps_, written_, last, samples, n_, rate_);
            for (; written_ <= last; written_++) {
                publish_(beeps_[written_]);
                out.put(beepRecord(beeps_[written_], context_));
            }
        }
        // Written beeps are not needed again.
        if (written_ > 64) {
            beeps_.erase(beeps_.begin(), beeps_.begin() + static_cast<long>(written_));
            written_ = 0;
        }
        return !out.closed();
    }

    LiveInput& input_;
    WordInt n_;
    std::int32_t rate_;
    long long width_;
    long long dataStart_;
    long long dataBytes_;
    const StreamLayout& layout_;
    const RecordContext& context_;
    const std::function<void(const PassBeep&)>& publish_;
    std::int64_t chunks_ = 0;
    std::vector<PassBeep> beeps_;
    std::size_t written_ = 0;  // beeps whose records are out
};

}  // namespace

// The input's start for its UTC fields: --start, or with --start now the
// arrival of its first bytes, said once it is known.
class LiveStart {
public:
    LiveStart(const LiveInput& input, const std::string& option) : input_(input), now_(option == "now")
    {
        if (!option.empty() && !now_)
            start_ = {parseIsoInstant(option), "--start"};
    }

    // Once the header is in: what is known now, or that nothing will be.
    void announce()
    {
        if (!now_)
            std::fprintf(stderr, "%s: %s\n", kProgram, startLine(start_).c_str());
    }

    const RecordingStart& current()
    {
        if (now_ && !start_.instant && input_.firstArrival() != 0) {
            // To the millisecond, as the line says it.
            start_ = {input_.firstArrival() / 1000000 * 1000000, "the arrival of the first bytes (--start now)"};
            std::fprintf(stderr, "%s: %s\n", kProgram, startLine(start_).c_str());
        }
        return start_;
    }

private:
    const LiveInput& input_;
    bool now_;
    RecordingStart start_;
};

int main(int argc, char* argv[])
{
    prepareProgram(argc, argv);
    const Options options = parseOptions(argc, argv);
    catchStopSignals();

    // The port and the broker first: one that cannot be had ends the run
    // before any output.
    std::unique_ptr<LiveSource> arrivals;
    if (options.udp) {
        std::string failure;
        arrivals = udpSource(*options.udp, failure);
        if (!arrivals)
            failTool(kProgram, failure);
    } else {
        arrivals = standardInputSource();
    }
    std::unique_ptr<MqttPublisher> publisher;
    if (options.mqtt) {
        publisher = std::make_unique<MqttPublisher>();
        if (std::string failure = publisher->connect(options.broker); !failure.empty())
            failTool(kProgram, failure);
    }
    std::FILE* report = nullptr;
    std::string reportName;
    if (options.report) {
        reportName = *options.report + ".tlm";
        report = createOutput(kProgram, reportName);
        writeReportHeader(report, options.report->c_str(), options.n, options.threshold);
        std::fflush(report);
    }
    RecordContext context;
    context.format = options.records.format;
    context.station = options.records.station;
    RecordOutput out;
    if (!out.put(recordsHeader(context, options.beeps))) {
        // Nothing has been read yet, so nothing is lost.
        if (report != nullptr)
            closeOutput(kProgram, reportName, report);
        if (!out.failure().empty())
            failTool(kProgram, out.failure());
        return 0;
    }

    LiveInput input(std::move(arrivals));
    const std::string source = options.udp ? "UDP " + *options.udp : "standard input";
    // Frames wider than 16 bits or of more than one channel reach the
    // decoder through the level rule, which reads no further than the
    // decoder asks.
    StreamLayout layout;
    layout.bits = options.bits;
    layout.rule.channels = options.channels;
    layout.rule.choice = options.input.channel;
    layout.rule.eightBitOut = options.bits == 8 && (!options.input.channel.mix || options.channels == 1);
    layout.converted = options.raw && (options.channels != 1 || options.bits > 16);
    layout.frameBytes = options.raw ? options.bits / 8 * options.channels : 0;
    ByteSource* samples = &input;
    std::unique_ptr<LevelStream> levels;
    if (layout.converted) {
        levels = std::make_unique<LevelStream>(std::make_unique<RawFrames>(&input, options.bits, options.channels),
                                               layout.rule);
        samples = levels.get();
    }
    Recording recording;
    const int decodedBits = layout.converted ? outputBytes(layout.rule) * 8 : options.bits;
    const std::string failure = options.raw ? recording.attachRawStream(samples, options.n, options.rate, decodedBits)
                                            : recording.attachWavStream(&input, options.n);
    if (!failure.empty()) {
        if (!input.failure().empty())
            failTool(kProgram, source + ": " + input.failure());
        if (!stopWasRequested())
            failTool(kProgram, source + ": " + failure);
        // Stopped before the header was all in: nothing is wrong with the
        // stream, and the headers written are all there is.
        if (report != nullptr)
            closeOutput(kProgram, reportName, report);
        return 0;
    }
    if (!options.raw)
        layout.frameBytes = recording.bytesPerSample();
    LiveStart start(input, options.input.start.start);
    start.announce();
    const long long dataStart = input.position();
    input.headerDone(options.beeps ? kBeepHistoryBytes : 0);
    ReadyContext ready = {&input, static_cast<std::size_t>(options.n) * static_cast<std::size_t>(layout.frameBytes)};
    recording.setArrival({nextChunkReady, &ready});

    context.n = recording.n();
    context.sampleRate = recording.sampleRate();
    context.start = start.current();
    // Each record also goes to the broker, as its JSON object.
    const auto jsonOf = [&](const auto& record) {
        RecordContext json = context;
        json.format = RecordFormat::Jsonl;
        std::string line;
        if constexpr (std::is_same_v<std::decay_t<decltype(record)>, PassBeep>)
            line = beepRecord(record, json);
        else
            line = rowRecord(record, json);
        line.pop_back();  // the line end
        return line;
    };
    // A record libmosquitto refuses is said at once; the run goes on and fails at its end.
    long long unpublished = 0;
    const auto publish = [&](const std::string& json) {
        if (const std::string failure = publisher->publish(json); !failure.empty()) {
            unpublished++;
            std::fprintf(stderr, "%s: a record was not published to the MQTT broker: %s\n", kProgram, failure.c_str());
        }
    };
    const std::function<void(const PassBeep&)> publishBeep = [&](const PassBeep& beep) {
        if (publisher)
            publish(jsonOf(beep));
    };
    BeepOutput beeps(input, recording, dataStart, layout, context, publishBeep);
    const std::string readFailure = decodeRows(recording, options.threshold, [&](const ToneRow* row) {
        // Known from the first bytes on, if at all; not copied per chunk after.
        if (!context.start.instant)
            context.start = start.current();
        if (row != nullptr && !options.beeps && publisher)
            publish(jsonOf(*row));
        // Once the records can go out no more, the run stops, with the rows
        // already found still going into the report.
        if (options.beeps) {
            if (!beeps.afterChunk(row, out))
                input.stop();
        } else if (row != nullptr && !out.closed() && !out.put(rowRecord(*row, context))) {
            input.stop();
        }
        if (row != nullptr && report != nullptr) {
            if (row->startsBeep)
                writeBeepHeading(report, row->beep);
            writeDataRow(report, row->toneFreq, row->temperature, row->snrDb, row->chunk);
            std::fflush(report);
        }
    });
    if (options.beeps)
        beeps.finish(out);
    if (report != nullptr)
        closeOutput(kProgram, reportName, report);
    if (levels != nullptr)
        reportClipping(kProgram, levels->rule().clipped);
    // What the broker has not acknowledged yet: it may be reconnecting.
    if (publisher) {
        if (const long long unacknowledged = publisher->finish(30.0); unacknowledged > 0)
            failTool(kProgram, std::to_string(unacknowledged) + " records were not acknowledged by the MQTT broker");
        if (unpublished > 0)
            failTool(kProgram, std::to_string(unpublished) + " records were not published to the MQTT broker");
    }
    if (!out.failure().empty())
        failTool(kProgram, out.failure());
    if (!input.failure().empty())
        failTool(kProgram, source + ": " + input.failure());
    if (!readFailure.empty())
        failTool(kProgram, source + ": " + readFailure);
    return 0;
}
