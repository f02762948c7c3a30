/*
 * Puts the beeps of all recordings into one order in time and writes each as a CSV, JSON or Influx
 * record or as a point of an SVG picture. missionBeep joins a kept beep with its recording's
 * start, and mergeMissionBeeps hands the results one at a time to a callback. The picture takes
 * two steps: HistoryExtent has to see the beeps before HistoryPicture is built from it, because
 * the constructor fixes the scale that point() then uses. The SVG is complete once frame(), the
 * points and end() are written in that order.
 */
#include "mission_history.h"

#include "pass_rows.h"
#include "printed.h"
#include "record_formats.h"
#include "text_escapes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <queue>
#include <tuple>

// Chunks count from 1, so a beep in chunks 3 to 5 with n = 1024 starts at sample 2 * 1024 = 2048,
// and its end is the start of chunk 6. Without a start time the UTC texts and `instant` stay
// empty, while the seconds from the recording's start are still filled in.
MissionBeep missionBeep(const std::string& recording, const RecordingStart& start, const DecodedRecording& decoded,
                        const HistoryBeep& beep)
{
    MissionBeep m;
    m.recording = recording;
    m.start = start;
    m.beep = beep;
    const std::int64_t offset = (beep.firstChunk - 1) * decoded.n;
    m.timeS = printed("%.6f", chunkStartSeconds(beep.firstChunk, decoded.n, decoded.sampleRate));
    m.endS = printed("%.6f", chunkStartSeconds(beep.lastChunk + 1, decoded.n, decoded.sampleRate));
    if (start.instant) {
        m.startUtc = utcText(*start.instant);
        m.timeUtc = utcAtSample(*start.instant, offset, decoded.sampleRate);
        m.instant = instantAtSample(*start.instant, offset, decoded.sampleRate);
    }
    return m;
}

namespace {

// A recording being merged: its beeps, and the next of them to go out.
struct OpenRecording {
    DecodedRecording decoded;
    std::size_t next = 0;
};

// The next beep of an open recording, in the heap of their first beeps.
struct MergeHead {
    MissionBeep beep;
    std::size_t slot = 0;
};

// false sorts before true, so beeps with a time come first; those without one all compare as 0 and
// fall to path and beep number. make_tuple turns std::cref into a plain reference, so no path is
// copied for a comparison.
bool before(const MissionBeep& a, const MissionBeep& b)
{
    return std::make_tuple(!a.instant, a.instant.value_or(0), std::cref(a.recording), a.beep.beep) <
           std::make_tuple(!b.instant, b.instant.value_or(0), std::cref(b.recording), b.beep.beep);
}

}  // namespace

void mergeMissionBeeps(const std::vector<KeptRecording>& recordings,
                       const std::function<DecodedRecording(std::size_t)>& beepsOf,
                       const std::function<void(const MissionBeep&)>& each)
{
    // Indexes into `recordings`, which keeps its own order, since beepsOf is asked by that index.
    std::vector<std::size_t> dated, undated;
    for (std::size_t r = 0; r < recordings.size(); r++)
        (recordings[r].start.instant ? dated : undated).push_back(r);
    std::sort(dated.begin(), dated.end(), [&](std::size_t a, std::size_t b) {
        return std::make_tuple(*recordings[a].start.instant, std::cref(recordings[a].path)) <
               std::make_tuple(*recordings[b].start.instant, std::cref(recordings[b].path));
    });
    std::sort(undated.begin(), undated.end(),
              [&](std::size_t a, std::size_t b) { return recordings[a].path < recordings[b].path; });

    // `owner` and `open` are parallel, both indexed by slot.
    std::vector<std::size_t> owner;  // the recording in each slot
    std::vector<OpenRecording> open;
    std::vector<std::size_t> freeSlots;
    // A priority_queue has its greatest element on top, so the order is turned round to bring up
    // the earliest beep.
    auto later = [](const MergeHead& a, const MergeHead& b) { return before(b.beep, a.beep); };
    std::priority_queue<MergeHead, std::vector<MergeHead>, decltype(later)> heads(later);
    // The slot's next beep into the heap, or the slot let go after its last.
    auto advance = [&](std::size_t slot) {
        // The heap holds one beep for each open recording that has any left to give. This yields
        // the right order only if a recording's own beeps are already in order of time.
        OpenRecording& o = open[slot];
        if (o.next < o.decoded.beeps.size()) {
            const KeptRecording& k = recordings[owner[slot]];
            heads.push({missionBeep(k.path, k.start, o.decoded, o.decoded.beeps[o.next++]), slot});
        } else {
            // Assigning an empty value drops the beeps just finished with; the slot itself stays,
            // so the numbers held in the heap remain valid.
            o = {};
            freeSlots.push_back(slot);
        }
    };
    auto openRecording = [&](std::size_t r) {
        std::size_t slot = open.size();
        // Slots are reused, so `open` grows no longer than the largest number of recordings open
        // at one time.
        if (freeSlots.empty()) {
            open.emplace_back();
            owner.push_back(r);
        } else {
            slot = freeSlots.back();
            freeSlots.pop_back();
            owner[slot] = r;
        }
        // A recording without beeps gives its slot back at once in advance() and never enters the
        // heap.
        open[slot].decoded = beepsOf(r);
        open[slot].next = 0;
        advance(slot);
    };
    // A recording's beeps come no earlier than its start: one is opened once
    // the earliest beep open is not before that start (a tie needs it too).
    std::size_t next = 0;
    while (next < dated.size() || !heads.empty()) {
        // With the earliest open beep at 100 s, a recording that starts at 90 s is opened first,
        // as it may hold a beep at 95 s; one that starts at 110 s waits. The instant can be read
        // unchecked because only dated recordings enter the heap, and missionBeep gives all their
        // beeps one.
        if (next < dated.size() &&
            (heads.empty() || *heads.top().beep.instant >= *recordings[dated[next]].start.instant)) {
            openRecording(dated[next++]);
            continue;
        }
        // A copy, since pop() destroys the top and the slot is still needed to fetch that
        // recording's next beep.
        const MergeHead head = heads.top();
        heads.pop();
        each(head.beep);
        advance(head.slot);
    }
    // These have no common clock to merge on, so one at a time is read, passed on whole and
    // dropped.
    for (std::size_t r : undated) {
        const DecodedRecording decoded = beepsOf(r);
        for (const HistoryBeep& b : decoded.beeps)
            each(missionBeep(recordings[r].path, recordings[r].start, decoded, b));
    }
}

// The order here is the order of the columns. The measured values are passed on as the kept texts,
// without rounding them again; the chunk count includes both ends, so chunks 3 to 5 give 3.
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

// The names come from the fields of an empty beep, so header and records share one list and cannot
// drift apart.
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

// The beep must have an instant: it is read unchecked as the point's time. The recording's name
// and the station go in through the context, not as fields.
std::string historyInfluxRecord(const MissionBeep& b, const std::string& station)
{
    RecordContext influx;
    influx.format = RecordFormat::Influx;
    influx.recording = fileNameOf(b.recording);
    influx.station = station;
    return formatRecord(
        {
            {"beep", std::to_string(b.beep.beep), RecordField::Integer},
            {"start_s", b.timeS, RecordField::Number},
            {"end_s", b.endS, RecordField::Number},
            {"chunks", std::to_string(b.beep.lastChunk - b.beep.firstChunk + 1), RecordField::Integer},
            {"frequency_hz", b.beep.frequency, RecordField::Number},
            {"temperature_c", b.beep.temperature, RecordField::Number},
            {"snr_db", b.beep.snr, RecordField::Number},
        },
        influx, true, *b.instant);
}

namespace {

std::string counted(std::size_t count, const char* one, const char* many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

void HistoryExtent::add(const MissionBeep& b)
{
    // A beep without a time is only counted; its temperature does not widen the picture's scale.
    if (!b.instant) {
        untimed_++;
        return;
    }
    const double celsius = std::stod(b.beep.temperature);
    // The first timed beep sets both ends of each range. Starting from the zeros instead would
    // stretch a mission of 12 to 20 degrees down to 0.
    if (timed_++ == 0) {
        first_ = last_ = *b.instant;
        coolest_ = warmest_ = celsius;
        return;
    }
    first_ = std::min(first_, *b.instant);
    last_ = std::max(last_, *b.instant);
    coolest_ = std::min(coolest_, celsius);
    warmest_ = std::max(warmest_, celsius);
}

namespace {

constexpr double kWidth = 1000, kHeight = 460, kLeft = 70, kRight = 30, kTop = 60, kBottom = 70;
// 1000 - 70 - 30 = 900 wide and, below, 460 - 60 - 70 = 330 high.
constexpr double kPlotWidth = kWidth - kLeft - kRight;
constexpr double kPlotHeight = kHeight - kTop - kBottom;

}  // namespace

// Maps first_ to 70 and last_ to 970. The two must differ, which the constructor sees to.
double HistoryPicture::x(double seconds) const
{
    return kLeft + (seconds - first_) / (last_ - first_) * kPlotWidth;
}

// SVG's y grows downwards, so the warmest is at the top: on a scale of 10 to 20 degrees, 20 is at
// 60, 15 at 225 and 10 at 390.
double HistoryPicture::y(double celsius) const
{
    return kTop + (warmest_ - celsius) / (warmest_ - coolest_) * kPlotHeight;
}

// The scale has to be final before the first call of x() or y(), which read it. With no timed beep
// the members' defaults serve as the scale, so an empty mission still gets a frame.
HistoryPicture::HistoryPicture(const HistoryExtent& extent, const HistoryRecordings& recordings)
{
    if (extent.timed_ > 0) {
        first_ = static_cast<double>(extent.first_) / 1e9;
        last_ = static_cast<double>(extent.last_) / 1e9;
        // Rounding outwards and one degree more keeps the range above zero: beeps all at 20.00 get
        // 19 to 21.
        coolest_ = std::floor(extent.coolest_) - 1;
        warmest_ = std::ceil(extent.warmest_) + 1;
    }
    // A little room either side, and never a span of nothing.
    const double span = std::max(last_ - first_, 60.0);
    // Two hundredths of the span go on each side. A single beep at time T counts as a span of 60 s
    // and gets T - 1.2 to T + 61.2.
    first_ -= span * 0.02;
    last_ = first_ + span * 1.04;

    std::string svg = printed("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
                              "width=\"%.0f\" height=\"%.0f\" viewBox=\"0 0 %.0f %.0f\">\n",
                              kWidth, kHeight, kWidth, kHeight);
    svg += "<style>text{font-family:sans-serif;font-size:12px;fill:#222}.title{font-size:15px;font-weight:bold}"
           ".grid{stroke:#ddd}.frame{fill:none;stroke:#444}.beep{fill-opacity:0.6}</style>\n"
           "<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n";
    svg += printed("<text class=\"title\" x=\"%.1f\" y=\"24\">Temperature over the mission</text>\n", kLeft);
    std::string subtitle =
        counted(extent.timed_, "beep", "beeps") + " of " + counted(recordings.dated, "recording", "recordings");
    std::vector<std::string> undrawn;
    if (recordings.undated > 0)
        undrawn.push_back(counted(recordings.undated, "recording", "recordings") + " without a start time (" +
                          counted(extent.untimed_, "beep", "beeps") + ")");
    if (recordings.failed > 0)
        undrawn.push_back(counted(recordings.failed, "recording", "recordings") + " that could not be decoded");
    for (std::size_t i = 0; i < undrawn.size(); i++)
        subtitle += (i == 0 ? "; not drawn: " : ", ") + undrawn[i];
    svg += printed("<text x=\"%.1f\" y=\"44\">", kLeft) + escapeXml(subtitle) + "</text>\n";
    svg += printed("<rect class=\"frame\" x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\"/>\n", kLeft, kTop,
                   kPlotWidth, kPlotHeight);
    // Temperatures every 5, 10 or 20 degrees; times at whole days, hours or minutes.
    const double range = warmest_ - coolest_;
    // The first line is at the first multiple of the step inside the scale: from 11 degrees in
    // steps of 5, ceil(2.2) * 5 = 15.
    const double tStep = range > 100 ? 20 : range > 40 ? 10 : 5;
    // + 0.0: a first step of -0 (from a coolest of -1) is labelled 0.
    for (double t = std::ceil(coolest_ / tStep) * tStep + 0.0; t <= warmest_; t += tStep) {
        svg += printed("<line class=\"grid\" x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\"/>\n", kLeft, y(t),
                       kLeft + kPlotWidth, y(t));
        svg += printed("<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"end\">%g</text>\n", kLeft - 6, y(t) + 4, t);
    }
    svg += printed("<text x=\"18\" y=\"%.1f\" transform=\"rotate(-90 18 %.1f)\" text-anchor=\"middle\">temperature "
                   "[\xC2\xB0"
                   "C]</text>\n",
                   kTop + kPlotHeight / 2, kTop + kPlotHeight / 2);
    static const std::int64_t kSteps[] = {60,    300,       900,       3600,       3 * 3600,  6 * 3600,
                                          86400, 2 * 86400, 7 * 86400, 14 * 86400, 28 * 86400};
    // The shortest step of which eight cover the span is taken: for 10 hours, eight of 1 hour fall
    // short and eight of 3 hours do. Where even 28 days are too short, they are used all the same
    // and more than eight steps are drawn.
    std::int64_t step = kSteps[std::size(kSteps) - 1];
    for (std::int64_t s : kSteps) {
        if (static_cast<double>(s) * 8 >= last_ - first_) {
            step = s;
            break;
        }
    }
    // Unix time starts at midnight UTC, so multiples of the step fall on whole minutes, hours or
    // days. From 1000 s in steps of 300, ceil(3.33) * 300 = 1200.
    const auto firstTick = static_cast<std::int64_t>(std::ceil(first_ / static_cast<double>(step))) * step;
    for (std::int64_t tick = firstTick; static_cast<double>(tick) <= last_; tick += step) {
        // The labels are cut from this text by position, so they depend on the layout utcText
        // gives.
        const std::string text = utcText(tick * 1000000000);
        // A day's tick shows the date, a shorter one the time as well.
        const std::string label = step >= 86400 ? text.substr(0, 10) : text.substr(5, 11);
        svg += printed("<line class=\"grid\" x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\"/>\n",
                       x(static_cast<double>(tick)), kTop, x(static_cast<double>(tick)), kTop + kPlotHeight);
        svg += printed("<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">", x(static_cast<double>(tick)),
                       kTop + kPlotHeight + 18) +
               label + "</text>\n";
    }
    svg += printed("<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">time [UTC]</text>\n", kLeft + kPlotWidth / 2,
                   kHeight - 20);
    frame_ = std::move(svg);
}

// Each call may change the colour for the next, so the beeps have to come in the order they are
// drawn. The colour flips whenever the recording differs from the previous timed beep's: A, A, B,
// A takes turns 1, 1, 2, 3, which is green, green, grey, green.
std::string HistoryPicture::point(const MissionBeep& b)
{
    if (!b.instant)
        return {};
    // Each recording's beeps in the colour of its turn.
    // Dark grey and green: red and blue would read as hot and cold.
    static const char* const kColours[] = {"#444444", "#1b9e77"};
    if (b.recording != lastRecording_) {
        turn_++;
        lastRecording_ = b.recording;
    }
    // A double cannot hold today's nanosecond counts exactly, but the error is under a
    // microsecond, far less than a hundredth of a pixel here.
    const double seconds = static_cast<double>(*b.instant) / 1e9;
    // A title inside the circle is what viewers show as its tooltip. The path is escaped because
    // it may hold characters such as & or <.
    return printed("<circle class=\"beep\" cx=\"%.2f\" cy=\"%.2f\" r=\"2.5\" fill=\"%s\"><title>", x(seconds),
                   y(std::stod(b.beep.temperature)), kColours[turn_ % 2]) +
           escapeXml(b.recording) + ", beep " + std::to_string(b.beep.beep) + ", " + b.timeUtc + ": " +
           b.beep.temperature +
           " \xC2\xB0"
           "C</title></circle>\n";
}
