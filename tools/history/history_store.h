// Where satbeep-history keeps what each recording gave, under the output
// folder: one result (kept_result.h) for one content, FFTLEN, THRESHOLD,
// channel and program version, so that a second run decodes only
// recordings that are new or changed and gives a run from scratch's bytes.
#pragma once

#include "kept_result.h"
#include "level_rule.h"
#include "target.h"

#include <optional>
#include <string>
#include <vector>

// The 128-bit XXH3 digest of a recording's bytes (a SigMF recording's meta
// and then data file), as 32 hex digits; empty when they cannot be read,
// with the reason in `failure`.
std::string contentDigest(const std::string& path, std::string& failure);

// What changes whenever a recording's file (each of a SigMF pair) is written
// to: its size, its times of change and modification (to the nanosecond
// where the system keeps them), its file number; empty where it cannot be had.
std::string fileStamp(const std::string& path);

// The name of the kept result for that content and those settings.
std::string storeName(const std::string& digest, WordInt n, float threshold, const ChannelChoice& channel);

// Decodes the recording as satbeep-csv --beeps does, keeping the beeps
// before a failure as it does.
DecodedRecording decodeRecording(const std::string& path, WordInt n, float threshold, const ChannelChoice& channel);
