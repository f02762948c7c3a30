#include "mission_history.h"

#include "pass_rows.h"
#include "printed.h"
#include "record_formats.h"
#include "text_escapes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <tuple>

std::vector<MissionBeep> missionBeeps(const std::vector<std::pair<std::string, DecodedRecording>>& recordings,
                                      const std::vector<RecordingStart>& starts)
{
    std::vector<MissionBeep> beeps;
    for (std::size_t r = 0; r < recordings.size(); r++) {
        const auto& [path, decoded] = recordings[r];
        for (const HistoryBeep& b : decoded.beeps) {
            MissionBeep m;
            m.recording = path;
            m.start = starts[r];
            m.beep = b;
            const std::int64_t offset = (b.firstChunk - 1) * decoded.n;
            m.timeS = printed("%.6f", chunkStartSeconds(b.firstChunk, decoded.n, decoded.sampleRate));
            if (m.start.instant) {
                m.startUtc = utcText(*m.start.instant);
                m.timeUtc = utcAtSample(*m.start.instant, offset, decoded.sampleRate);
                m.instant = instantAtSample(*m.start.instant, offset, decoded.sampleRate);
            }
            beeps.push_back(std::move(m));
        }
    }
    std::sort(beeps.begin(), beeps.end(), [](const MissionBeep& a, const MissionBeep& b) {
        return std::make_tuple(!a.instant, a.instant.value_or(0), a.recording, a.beep.beep) <
               std::make_tuple(!b.instant, b.instant.value_or(0), b.recording, b.beep.beep);
    });
    return beeps;
}

std::vector<RecordField> historyFields(const MissionBeep& b)
{
    return {
        {"recording", b.recording, RecordField::Text},
        {"recording_start_utc", b.startUtc, RecordField::Time},
        {"beep", std::to_string(b.beep.beep), RecordField::Integer},
        {"time_utc", b.timeUtc, RecordField::Time},
        {"time_s", b.timeS, RecordField::Number},
        {"frequency_hz", b.beep.frequency, RecordField::Number},
        {"temperature_c", b.beep.temperature, RecordField::Number},
        {"snr_db", b.beep.snr, RecordField::Number},
        {"chunks", std::to_string(b.beep.lastChunk - b.beep.firstChunk + 1), RecordField::Integer},
    };
}

std::string historyCsvHeader()
{
    return csvHeaderOf(historyFields({}));
}

std::string historyCsvRecord(const MissionBeep& b)
{
    return formatRecord(historyFields(b), {}, true, 0);
}

std::string historyJsonRecord(const MissionBeep& b)
{
    RecordContext json;
    json.format = RecordFormat::Jsonl;
    return formatRecord(historyFields(b), json, true, 0);
}

namespace {

std::string counted(std::size_t count, const char* one, const char* many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

std::string historySvg(const std::vector<MissionBeep>& beeps, const HistoryRecordings& recordings)
{
    constexpr double kWidth = 1000, kHeight = 460, kLeft = 70, kRight = 30, kTop = 60, kBottom = 70;
    const double plotWidth = kWidth - kLeft - kRight;
    const double plotHeight = kHeight - kTop - kBottom;
    std::vector<const MissionBeep*> timed;
    for (const MissionBeep& b : beeps) {
        if (b.instant)
            timed.push_back(&b);
    }
    double first = 0, last = 1, coolest = -20, warmest = 40;
    if (!timed.empty()) {
        first = static_cast<double>(*timed.front()->instant) / 1e9;
        last = static_cast<double>(*timed.back()->instant) / 1e9;
        coolest = warmest = std::stod(timed.front()->beep.temperature);
        for (const MissionBeep* b : timed) {
            coolest = std::min(coolest, std::stod(b->beep.temperature));
            warmest = std::max(warmest, std::stod(b->beep.temperature));
        }
        coolest = std::floor(coolest) - 1;
        warmest = std::ceil(warmest) + 1;
    }
    // A little room either side, and never a span of nothing.
    const double span = std::max(last - first, 60.0);
    first -= span * 0.02;
    last = first + span * 1.04;
    auto x = [&](double seconds) { return kLeft + (seconds - first) / (last - first) * plotWidth; };
    auto y = [&](double celsius) { return kTop + (warmest - celsius) / (warmest - coolest) * plotHeight; };

    std::string svg = printed("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
                              "width=\"%.0f\" height=\"%.0f\" viewBox=\"0 0 %.0f %.0f\">\n",
                              kWidth, kHeight, kWidth, kHeight);
    svg += "<style>text{font-family:sans-serif;font-size:12px;fill:#222}.title{font-size:15px;font-weight:bold}"
           ".grid{stroke:#ddd}.frame{fill:none;stroke:#444}.beep{fill-opacity:0.6}</style>\n"
           "<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n";
    svg += printed("<text class=\"title\" x=\"%.1f\" y=\"24\">Temperature over the mission</text>\n", kLeft);
    std::string subtitle =
        counted(timed.size(), "beep", "beeps") + " of " + counted(recordings.dated, "recording", "recordings");
    std::vector<std::string> undrawn;
    if (recordings.undated > 0)
        undrawn.push_back(counted(recordings.undated, "recording", "recordings") + " without a start time (" +
                          counted(beeps.size() - timed.size(), "beep", "beeps") + ")");
    if (recordings.failed > 0)
        undrawn.push_back(counted(recordings.failed, "recording", "recordings") + " that could not be decoded");
    for (std::size_t i = 0; i < undrawn.size(); i++)
        subtitle += (i == 0 ? "; not drawn: " : ", ") + undrawn[i];
    svg += printed("<text x=\"%.1f\" y=\"44\">", kLeft) + escapeXml(subtitle) + "</text>\n";
    svg += printed("<rect class=\"frame\" x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\"/>\n", kLeft, kTop,
                   plotWidth, plotHeight);
    // Temperatures every 5, 10 or 20 degrees; times at whole days, hours or minutes.
    const double range = warmest - coolest;
    const double tStep = range > 100 ? 20 : range > 40 ? 10 : 5;
    for (double t = std::ceil(coolest / tStep) * tStep; t <= warmest; t += tStep) {
        svg += printed("<line class=\"grid\" x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\"/>\n", kLeft, y(t),
                       kLeft + plotWidth, y(t));
        svg += printed("<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"end\">%g</text>\n", kLeft - 6, y(t) + 4, t);
    }
    svg += printed("<text x=\"18\" y=\"%.1f\" transform=\"rotate(-90 18 %.1f)\" text-anchor=\"middle\">temperature "
                   "[\xC2\xB0"
                   "C]</text>\n",
                   kTop + plotHeight / 2, kTop + plotHeight / 2);
    static const std::int64_t kSteps[] = {60,    300,       900,       3600,       3 * 3600,  6 * 3600,
                                          86400, 2 * 86400, 7 * 86400, 14 * 86400, 28 * 86400};
    std::int64_t step = kSteps[std::size(kSteps) - 1];
    for (std::int64_t s : kSteps) {
        if (static_cast<double>(s) * 8 >= last - first) {
            step = s;
            break;
        }
    }
    const auto firstTick = static_cast<std::int64_t>(std::ceil(first / static_cast<double>(step))) * step;
    for (std::int64_t tick = firstTick; static_cast<double>(tick) <= last; tick += step) {
        const std::string text = utcText(tick * 1000000000);
        // A day's tick shows the date, a shorter one the time as well.
        const std::string label = step >= 86400 ? text.substr(0, 10) : text.substr(5, 11);
        svg += printed("<line class=\"grid\" x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\"/>\n",
                       x(static_cast<double>(tick)), kTop, x(static_cast<double>(tick)), kTop + plotHeight);
        svg += printed("<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">", x(static_cast<double>(tick)),
                       kTop + plotHeight + 18) +
               label + "</text>\n";
    }
    svg += printed("<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">time [UTC]</text>\n", kLeft + plotWidth / 2,
                   kHeight - 20);
    // Each recording's beeps in the colour of its turn.
    // Dark grey and green: red and blue would read as hot and cold.
    static const char* const kColours[] = {"#444444", "#1b9e77"};
    std::string lastRecording;
    std::size_t turn = 0;
    for (const MissionBeep* b : timed) {
        if (b->recording != lastRecording) {
            turn++;
            lastRecording = b->recording;
        }
        const double seconds = static_cast<double>(*b->instant) / 1e9;
        svg += printed("<circle class=\"beep\" cx=\"%.2f\" cy=\"%.2f\" r=\"2.5\" fill=\"%s\"><title>", x(seconds),
                       y(std::stod(b->beep.temperature)), kColours[turn % 2]) +
               escapeXml(b->recording) + ", beep " + std::to_string(b->beep.beep) + ", " + b->timeUtc + ": " +
               b->beep.temperature +
               " \xC2\xB0"
               "C</title></circle>\n";
    }
    return svg + "</svg>\n";
}
