/*
 * Formats the report's text for a stream that the caller opens and closes. Header and headings go
 * through printText, while a data row is built in a stack buffer by one cursor that putFixed and
 * putWhole advance, then passed to putText with its length, since formatDataRow adds no
 * terminating null.
 */
#include "report_format.h"

#include "console.h"
#include "messages.h"
#include "report_digits.h"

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
    printText(report, "\nBeep #%lld\n", static_cast<long long>(beep));
}

std::size_t formatDataRow(char* row, float toneFreq, float temperature, float snrDb, std::int64_t chunk)
{
    // printf's "\t%.1f\t\t%.2f\t\t%.1f\t\t#%lld\n", digit for digit.
    char* at = row;
    // The caller's buffer must really hold kDataRowBytes. The nine separators are stored without a
    // check against end; the constant, 3 * 43 + 20 + 9 = 158, already counts them.
    char* const end = row + kDataRowBytes;
    auto fixed = [&](float value, int decimals) { at = putFixed(at, end, static_cast<double>(value), decimals); };
    *at++ = '\t';
    fixed(toneFreq, 1);
    *at++ = '\t';
    *at++ = '\t';
    fixed(temperature, 2);
    *at++ = '\t';
    *at++ = '\t';
    fixed(snrDb, 1);
    *at++ = '\t';
    *at++ = '\t';
    *at++ = '#';
    at = putWhole(at, end, chunk);
    *at++ = '\n';
    return static_cast<std::size_t>(at - row);
}

void writeDataRow(std::FILE* report, float toneFreq, float temperature, float snrDb, std::int64_t chunk)
{
    char row[kDataRowBytes];
    putText(report, row, formatDataRow(row, toneFreq, temperature, snrDb, chunk));
}
