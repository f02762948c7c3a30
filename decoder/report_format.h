// Every line of the report <filename>.tlm. Write errors are not examined
// here: the stream's error indicator keeps them for the end of the run.
#pragma once

#include "target.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Banner, parameter line and column heading: five lines.
void writeReportHeader(std::FILE* report, const char* baseName, WordInt n, float snrThreshold);

// An empty line and "Beep #<beep>".
void writeBeepHeading(std::FILE* report, std::int64_t beep);

// One tone chunk's row into `row`, exactly as printf's format
//   "\t%.1f\t\t%.2f\t\t%.1f\t\t#%lld\n"
// writes frequency, temperature, SNR and chunk number. Returns its length.
// The longest row: three floats of up to 39 integer digits with sign, point
// and two decimals, a chunk number of 20 characters and 9 separators.
inline constexpr std::size_t kDataRowBytes = 3 * 43 + 20 + 9;
std::size_t formatDataRow(char* row, float toneFreq, float temperature, float snrDb, std::int64_t chunk);

// One tone chunk: frequency, temperature, SNR and chunk number.
void writeDataRow(std::FILE* report, float toneFreq, float temperature, float snrDb, std::int64_t chunk);
