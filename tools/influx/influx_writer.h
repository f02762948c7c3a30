// Points written into InfluxDB over HTTP with libcurl, from a thread of
// their own so that decoding never waits for the server: in batches of at
// most a second or 5000 points, in order. A server that is down or in
// trouble (5xx, 429) gets the batches later, backing off from one second to
// eight; they wait in memory, or as files in a folder so that a restart of
// either side loses nothing. A refusal (4xx) stops the writing.
#pragma once

#include "influx_settings.h"

#include <string>
#include <string_view>

class InfluxWriter {
public:
    // `queueFolder` empty: the batches wait in memory; else each waits there as
    // a file until the server has it, and what earlier runs left is sent first.
    InfluxWriter(const char* program, InfluxSettings settings, std::string queueFolder = {});
    ~InfluxWriter();
    InfluxWriter(const InfluxWriter&) = delete;
    InfluxWriter& operator=(const InfluxWriter&) = delete;

    // Takes up the batches left in the folder, asks the server whether it takes
    // writes at all (an empty one) and starts sending. Returns the line of a
    // refusal (a wrong database, login or certificate), else empty: a server
    // that does not answer yet is said on standard error, and its points wait.
    std::string start();

    // One point, a line of line protocol with its LF.
    void add(std::string_view point);

    // Seals the batch being filled: with a folder, it is kept there from now on.
    void keep();

    // Seals the batch being filled and waits until the server has every point,
    // at most `seconds`; returns how many it has not.
    long long finish(double seconds);

    // The line that says why the server's answer stopped the writing; empty
    // while it has not.
    std::string refusal() const;

private:
    struct State;
    State* state_;
};

// "libcurl 7.88.1", for --version.
std::string influxLibrary();

// In a build without libcurl: why --influx is refused.
std::string influxAbsence();
