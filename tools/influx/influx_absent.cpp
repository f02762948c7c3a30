// The InfluxDB writer of a build without libcurl: --influx is refused before
// one is ever made, so none of this runs.
#include "influx_writer.h"

struct InfluxWriter::State {};

InfluxWriter::InfluxWriter(const char*, InfluxSettings, std::string) : state_(nullptr) {}

InfluxWriter::~InfluxWriter() = default;

std::string InfluxWriter::start()
{
    return influxAbsence();
}

void InfluxWriter::add(std::string_view) {}

void InfluxWriter::keep() {}

long long InfluxWriter::finish(double)
{
    return 0;
}

std::string InfluxWriter::refusal() const
{
    return influxAbsence();
}

std::string influxLibrary()
{
    return "built without libcurl: no InfluxDB";
}

std::string influxAbsence()
{
#ifdef _WIN32
    return "this build writes to no InfluxDB (there is no libcurl for Windows here)";
#else
    return "this build writes to no InfluxDB (it needs libcurl4-openssl-dev)";
#endif
}
