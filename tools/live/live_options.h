// satbeep-live's command line: its help, its options read and checked.
#pragma once

#include "influx_settings.h"
#include "mqtt_publisher.h"
#include "tool_cli.h"

#include <cstdint>
#include <optional>
#include <string>

inline constexpr char kLiveProgram[] = "satbeep-live";

struct LiveOptions {
    bool raw = false;
    std::int32_t rate = 0;
    int bits = 0;
    int channels = 0;
    std::optional<std::string> udp;
    std::string udpFrom;  // the sender whose datagrams are the stream; empty: the first
    InputOptions input;
    RecordOptions records;
    bool mqtt = false;
    MqttSettings broker;
    std::optional<InfluxSettings> influx;
    std::optional<std::string> report;
    bool beeps = false;
    WordInt n = 0;
    float threshold = 0.0f;
};

// The options of the command line; --help and --version answered, and a
// mistake said in one line with status 1.
LiveOptions readLiveOptions(int argc, char* argv[]);
