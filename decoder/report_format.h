// Every line of the report <filename>.tlm. Write errors are not examined
// here: the stream's error indicator keeps them for the end of the run.
#pragma once

#include "target.h"

#include <cstdint>
#include <cstdio>

// Banner, parameter line and column heading: five lines.
void writeReportHeader(std::FILE* report, const char* baseName, WordInt n, float snrThreshold);

// An empty line and "Beep #<beep>".
void writeBeepHeading(std::FILE* report, std::int64_t beep);

// One tone chunk: frequency, temperature, SNR and chunk number.
void writeDataRow(std::FILE* report, float toneFreq, float temperature, float snrDb, std::int64_t chunk);
