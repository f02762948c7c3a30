// A SigMF recording's meta file: what the tools need to read its data file.
#pragma once

#include "iq_samples.h"

#include <optional>
#include <string>

struct SigmfMeta {
    IqSampleType type = IqSampleType::Cf32Le;
    double sampleRate = 0.0;
    std::optional<double> centreHz;  // the first capture's core:frequency
    std::string datetime;            // the first capture's core:datetime, as written; empty if none
};

// The meta file's text read, or what is wrong with it in a few words
// ("not valid JSON: ...", "core:datatype ri16_le is not complex", ...).
struct SigmfReading {
    std::optional<SigmfMeta> meta;
    std::string failure;
};
SigmfReading readSigmfMeta(const std::string& text);
