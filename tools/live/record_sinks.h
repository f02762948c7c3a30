// Where satbeep-live's records go, each chosen by an option: standard output
// always, the report with --report, an MQTT broker with --mqtt. Each takes
// every row as its chunk is in and, with --beeps, every beep once it has
// ended.
#pragma once

#include "influx_writer.h"
#include "mqtt_publisher.h"
#include "pass_beeps.h"
#include "record_formats.h"
#include "standard_output.h"
#include "tone_analysis.h"

#include <cstdio>
#include <string>

class RecordSink {
public:
    virtual ~RecordSink() = default;
    virtual void row(const ToneRow& row) = 0;
    virtual void beep(const PassBeep& beep) = 0;
    // Whether it can take nothing more, so that the run stops.
    virtual bool closed() const { return false; }
    // At the end of the run: what failed, in one line, or empty.
    virtual std::string finish() { return {}; }
};

// The records in the chosen format, each flushed at once: rows, or with
// --beeps the beeps.
class StandardOutputSink final : public RecordSink {
public:
    StandardOutputSink(RecordOutput& out, const RecordContext& context, bool beeps)
        : out_(out), context_(context), beeps_(beeps)
    {
    }
    void row(const ToneRow& row) override;
    void beep(const PassBeep& beep) override;
    bool closed() const override { return out_.closed(); }
    std::string finish() override { return out_.failure(); }

private:
    RecordOutput& out_;
    const RecordContext& context_;  // its start becomes known as the bytes arrive
    bool beeps_;
};

// The report as satbeep writes it, each row written out at once.
class ReportSink final : public RecordSink {
public:
    ReportSink(const char* program, std::string name, std::FILE* file)
        : program_(program), name_(std::move(name)), file_(file)
    {
    }
    void row(const ToneRow& row) override;
    void beep(const PassBeep&) override {}
    // Closes it, every write checked; a failure ends the program with its line.
    std::string finish() override;

private:
    const char* program_;
    std::string name_;
    std::FILE* file_;
};

// Each record as its JSON object, QoS 1. A record libmosquitto refuses is
// said at once and the run goes on; the end waits up to 30 s for the
// broker's acknowledgements.
class MqttSink final : public RecordSink {
public:
    MqttSink(const char* program, MqttPublisher& publisher, const RecordContext& context, bool beeps)
        : program_(program), publisher_(publisher), context_(context), beeps_(beeps)
    {
    }
    void row(const ToneRow& row) override;
    void beep(const PassBeep& beep) override;
    std::string finish() override;

private:
    void publish(std::string json);

    const char* program_;
    MqttPublisher& publisher_;
    const RecordContext& context_;
    bool beeps_;
    long long unpublished_ = 0;
};

// Each record as its influx line, into InfluxDB. A refusal of the server
// stops the run; the end waits up to 30 s for the points still waiting.
class InfluxSink final : public RecordSink {
public:
    InfluxSink(InfluxWriter& writer, const RecordContext& context, bool beeps)
        : writer_(writer), context_(context), beeps_(beeps)
    {
    }
    void row(const ToneRow& row) override;
    void beep(const PassBeep& beep) override;
    bool closed() const override { return !writer_.refusal().empty(); }
    std::string finish() override;

private:
    InfluxWriter& writer_;
    const RecordContext& context_;
    bool beeps_;
};
