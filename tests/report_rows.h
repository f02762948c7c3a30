// Reads the rows of a report back, for tests that check decoded beeps.
#pragma once

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

// Reads the report text line by line, remembering the number of the latest beep heading and
// stamping it on each data row below it; rows before the first heading get beep 0.
struct ReportRow {
    int beep;
    double frequency;
    double temperature;
    double snr;
    long chunk;
};

inline std::vector<ReportRow> reportRows(const std::string& report)
{
    std::vector<ReportRow> rows;
    std::istringstream in(report);
    std::string line;
    int beep = 0;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.rfind("Beep #", 0) == 0) {
            beep = std::stoi(line.substr(6));
            continue;
        }
        // A line that does not yield all four numbers, such as a blank one, is dropped.
        ReportRow row{beep, 0, 0, 0, 0};
        if (std::sscanf(line.c_str(), "\t%lf\t\t%lf\t\t%lf\t\t#%ld", &row.frequency, &row.temperature, &row.snr,
                        &row.chunk) == 4)
            rows.push_back(row);
    }
    return rows;
}
