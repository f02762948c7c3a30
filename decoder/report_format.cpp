#include "report_format.h"

#include "console.h"
#include "messages.h"

#include <cinttypes>

void writeReportHeader(std::FILE* report, const char* baseName, WordInt n, float snrThreshold)
{
    printText(report, "%s\n\n", kRunBanner);
    printText(report, "Filename: %s\tFFTlen %d points\tSNRthr %.0f dB\n\n", baseName, static_cast<int>(n),
              static_cast<double>(snrThreshold));
    // \370 is the degree sign of code page 437, written as that one byte.
    printText(report, "\tFreq[Hz]\tTemp[\370C]\tSNR[dB]\t     Chunk\n");
}

void writeBeepHeading(std::FILE* report, std::int64_t beep)
{
    printText(report, "\nBeep #%" PRId64 "\n", beep);
}

void writeDataRow(std::FILE* report, float toneFreq, float temperature, float snrDb, std::int64_t chunk)
{
    printText(report, "\t%.1f\t\t%.2f\t\t%.1f\t\t#%" PRId64 "\n", static_cast<double>(toneFreq),
              static_cast<double>(temperature), static_cast<double>(snrDb), chunk);
}
