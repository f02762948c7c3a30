// satbeep-live: decodes a receiver's audio as it arrives on standard input
// or by UDP and writes each tone chunk's row (or with --beeps each beep) as
// soon as it is in: on standard output in the chosen record format, to an
// MQTT broker where asked, and with --report into a report as satbeep
// writes it. Here the pieces are wired together.
#include "host_system.h"
#include "level_stream.h"
#include "live_input.h"
#include "live_options.h"
#include "live_samples.h"
#include "live_source.h"
#include "mqtt_publisher.h"
#include "record_sinks.h"
#include "short_beeps.h"
#include "pass_rows.h"
#include "raw_frames.h"
#include "report_format.h"
#include "standard_output.h"
#include "stop_request.h"
#include "tool_cli.h"

#ifdef _WIN32
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#endif

#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

const char* const kProgram = kLiveProgram;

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
    const LiveOptions options = readLiveOptions(argc, argv);
    catchStopSignals();

    // The port and the broker first: one that cannot be had ends the run
    // before any output.
    std::unique_ptr<LiveSource> arrivals;
    if (options.udp) {
        std::string failure;
        arrivals = udpSource(*options.udp, static_cast<std::size_t>(options.bits / 8 * options.channels), options.rate,
                             options.udpFrom, failure);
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
    std::unique_ptr<InfluxWriter> influx;
    if (options.influx) {
        influx = std::make_unique<InfluxWriter>(kProgram, *options.influx);
        if (std::string failure = influx->start(); !failure.empty())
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
    const bool dcBlock = options.input.channel.dcBlock;
    if (dcBlock && options.raw) {
        layout.rule.dc = dcBlocker(options.rate);
        layout.rule.eightBitOut = false;
    }
    layout.converted = options.raw && (options.channels != 1 || options.bits > 16 || dcBlock);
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
    const bool iq = options.input.channel.iq.forced.has_value();
    const std::string failure = iq            ? recording.attachIqStream(&input, options.n, options.input.channel)
                                : options.raw ? recording.attachRawStream(samples, options.n, options.rate, decodedBits)
                                              : recording.attachWavStream(&input, options.n, dcBlock);
    if (!failure.empty()) {
        if (!input.failure().empty())
            failTool(kProgram, source + ": " + input.failure());
        if (!stopWasRequested())
            failTool(kProgram, source + ": " + failure);
        // Stopped before the header was all in: nothing is wrong with the
        // stream, and the report's header is all there is.
        if (report != nullptr)
            closeOutput(kProgram, reportName, report);
        return 0;
    }
    // The records' header once the stream is one to decode: a refused
    // stream leaves standard output empty.
    if (!out.put(recordsHeader(context, options.beeps))) {
        // Nothing has been decoded yet, so nothing is lost.
        if (report != nullptr)
            closeOutput(kProgram, reportName, report);
        if (!out.failure().empty())
            failTool(kProgram, out.failure());
        return 0;
    }
    // The stream's own bytes a sample, which the DC block turns into two.
    if (iq) {
        // The IQ bytes an audio sample stands for, rounded up.
        const IqChoice& choice = options.input.channel.iq;
        layout.frameBytes = static_cast<int>(
            std::ceil(static_cast<double>(iqSampleBytes(*choice.forced)) * choice.rate / recording.sampleRate()));
    } else if (!options.raw) {
        layout.frameBytes = recording.input().wavData != nullptr ? sampleBytes(recording.input().wavData->wav())
                                                                 : recording.bytesPerSample();
    }
    LiveStart start(input, options.input.start.start);
    start.announce();
    const long long dataStart = input.position();
    input.headerDone(options.beeps ? kBeepHistoryBytes : 0);
    ReadyContext ready = {&input, static_cast<std::size_t>(options.n) * static_cast<std::size_t>(layout.frameBytes)};
    recording.setArrival({nextChunkReady, &ready});

    context.n = recording.n();
    context.sampleRate = recording.sampleRate();
    context.start = start.current();
    // The sinks the options chose, each given every record in this order.
    std::vector<std::unique_ptr<RecordSink>> sinks;
    if (report != nullptr)
        sinks.push_back(std::make_unique<ReportSink>(kProgram, reportName, report));
    if (publisher)
        sinks.push_back(std::make_unique<MqttSink>(kProgram, *publisher, context, options.beeps));
    if (influx)
        sinks.push_back(std::make_unique<InfluxSink>(*influx, context, options.beeps));
    sinks.push_back(std::make_unique<StandardOutputSink>(out, context, options.beeps));
    // A record's UTC time from the start, moved on by the audio that the
    // arrivals showed missing before its chunk.
    const long long chunkBytes = static_cast<long long>(recording.n()) * layout.frameBytes;
    const auto placeChunk = [&](std::int64_t chunk) {
        context.start = start.current();
        if (context.start.instant)
            *context.start.instant += input.missingBefore(dataStart + (chunk - 1) * chunkBytes);
    };
    ShortBeeps shortBeeps(std::max<std::int64_t>(options.records.minChunks, 1));
    const std::function<void(const PassBeep&)> beepDone = [&](const PassBeep& beep) {
        if (!shortBeeps.keeps(beep.firstChunk, beep.lastChunk))
            return;
        placeChunk(beep.firstChunk);
        for (const auto& sink : sinks)
            sink->beep(beep);
    };
    // The DC block's levels hang on every sample before them, and IQ
    // samples are no audio, so their beeps read the decoder's own samples,
    // not the input's bytes again.
    LiveSamples kept(input, dataStart, layout);
    SampleKeeper keeper;
    KeptSamples decoded(keeper, recording.bytesPerSample());
    const bool keepDecoded = dcBlock || iq;
    if (keepDecoded)
        recording.keepSamples(keeper);
    BeepRefiner beeps(recording.n(), recording.sampleRate(), recording.dataSamples(),
                      keepDecoded ? static_cast<BeepSampleSource&>(decoded) : kept, beepDone);
    const std::string readFailure = decodeRows(recording, options.threshold, [&](const ToneRow* row) {
        // Known from the first bytes on, if at all; not copied per chunk after.
        if (!context.start.instant)
            context.start = start.current();
        if (row != nullptr) {
            placeChunk(row->chunk);
            for (const auto& sink : sinks)
                sink->row(*row);
        }
        if (options.beeps)
            beeps.afterChunk(row);
        // Once the records can go out no more, the run stops, with the rows
        // already found still going into the report.
        for (const auto& sink : sinks) {
            if (sink->closed())
                input.stop();
        }
    });
    if (options.beeps)
        beeps.finish();
    shortBeeps.say(kProgram);
    // The report first, so that a failure said after it leaves it whole;
    // then the servers' acknowledgements, then standard output.
    std::string sinkFailure;
    for (const auto& sink : sinks) {
        if (std::string failure = sink->finish(); sinkFailure.empty())
            sinkFailure = failure;
    }
    reportCarrier(kProgram, recording.input());
    reportClipping(kProgram, (levels != nullptr ? levels->rule().clipped : 0) + recording.clippedSamples());
    sayDcOffset(kProgram, dcOffset(recording.dcWatch()), dcBlock);
    if (const std::string dropped = input.dropTotals(); !dropped.empty())
        std::fprintf(stderr, "%s: UDP: %s\n", kProgram, dropped.c_str());
    if (!sinkFailure.empty())
        failTool(kProgram, sinkFailure);
    if (!input.failure().empty())
        failTool(kProgram, source + ": " + input.failure());
    if (!readFailure.empty())
        failTool(kProgram, source + ": " + readFailure);
    return 0;
}
