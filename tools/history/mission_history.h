// The temperature history of a mission: every beep of every recording, at
// its UTC time, as a table (CSV and JSON Lines) and a picture, streamed so
// that a mission of millions of beeps needs no more memory than one of ten.
#pragma once

#include "history_store.h"
#include "record_formats.h"
#include "start_time.h"

#include <functional>
#include <string>
#include <vector>

struct MissionBeep {
    std::string recording;
    RecordingStart start;                    // of the recording
    std::optional<UnixNanoseconds> instant;  // of the beep's first tone chunk
    std::string startUtc;                    // the recording's start, or empty
    std::string timeUtc;                     // the beep's, or empty
    std::string timeS;                       // seconds from the recording's start
    std::string endS;                        // and of the end of its last chunk
    HistoryBeep beep;
};

MissionBeep missionBeep(const std::string& recording, const RecordingStart& start, const DecodedRecording& decoded,
                        const HistoryBeep& beep);

// A recording of the history, its beeps read only when the merge needs them.
struct KeptRecording {
    std::string path;
    RecordingStart start;
};

// Every beep of the recordings in the history's order: by time, the beeps of
// recordings without a start after all the others, by recording and beep.
// A recording's beeps are read (`beepsOf`) when the merge reaches its start
// and let go after its last beep, so that only the recordings whose times
// overlap are held at once. `recordings` are in the order of their paths.
void mergeMissionBeeps(const std::vector<KeptRecording>& recordings,
                       const std::function<DecodedRecording(std::size_t)>& beepsOf,
                       const std::function<void(const MissionBeep&)>& each);

// A beep's fields in the history: recording, recording_start_utc, beep,
// time_utc, time_s, frequency_hz, temperature_c, snr_db, chunks.
std::vector<RecordField> historyFields(const MissionBeep& b);

// The table's header and one record (RFC 4180, CR LF), and the same record
// as a JSON object (its line, LF).
std::string historyCsvHeader();
std::string historyCsvRecord(const MissionBeep& b);
std::string historyJsonRecord(const MissionBeep& b);

// A beep with a UTC time as satbeep-csv --beeps --format influx writes it:
// the same point, tagged with the recording's file name and `station`.
std::string historyInfluxRecord(const MissionBeep& b, const std::string& station);

// The recordings behind the picture, for its subtitle.
struct HistoryRecordings {
    std::size_t dated = 0;    // decoded, with a start time: drawn
    std::size_t undated = 0;  // decoded, without one: not drawn
    std::size_t failed = 0;   // not decoded at all
};

// What the picture's frame needs before its first point: the beeps' span
// in time and temperature, gathered beep by beep in any order.
class HistoryExtent {
public:
    void add(const MissionBeep& b);
    std::size_t timed() const { return timed_; }
    std::size_t untimed() const { return untimed_; }

private:
    friend class HistoryPicture;
    std::size_t timed_ = 0;
    std::size_t untimed_ = 0;
    UnixNanoseconds first_ = 0, last_ = 0;
    double coolest_ = 0, warmest_ = 0;
};

// The picture: the temperature over the mission, one point per beep at its
// UTC time, recordings in alternating colours (neither of them read as hot
// or cold), each point's tooltip naming the recording and the beep. Its
// frame, then a point for each beep in the history's order, then its end.
class HistoryPicture {
public:
    HistoryPicture(const HistoryExtent& extent, const HistoryRecordings& recordings);
    const std::string& frame() const { return frame_; }
    std::string point(const MissionBeep& b);  // empty for a beep without a time
    static std::string end() { return "</svg>\n"; }

private:
    double x(double seconds) const;
    double y(double celsius) const;
    std::string frame_;
    double first_ = 0, last_ = 1, coolest_ = -20, warmest_ = 40;
    std::string lastRecording_;
    std::size_t turn_ = 0;
};
