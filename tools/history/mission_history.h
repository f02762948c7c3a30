// The temperature history of a mission: every beep of every recording, at
// its UTC time, as a table (CSV and JSON Lines) and a picture.
#pragma once

#include "history_store.h"
#include "record_formats.h"
#include "start_time.h"

#include <string>
#include <vector>

struct MissionBeep {
    std::string recording;
    RecordingStart start;                    // of the recording
    std::optional<UnixNanoseconds> instant;  // of the beep's first tone chunk
    std::string startUtc;                    // the recording's start, or empty
    std::string timeUtc;                     // the beep's, or empty
    std::string timeS;                       // seconds from the recording's start
    HistoryBeep beep;
};

// Every beep of the decoded recordings, sorted by time (the beeps of
// recordings without a start after all the others, by recording and beep).
std::vector<MissionBeep> missionBeeps(const std::vector<std::pair<std::string, DecodedRecording>>& recordings,
                                      const std::vector<RecordingStart>& starts);

// A beep's fields in the history: recording, recording_start_utc, beep,
// time_utc, time_s, frequency_hz, temperature_c, snr_db, chunks.
std::vector<RecordField> historyFields(const MissionBeep& b);

// The table's header and one record (RFC 4180, CR LF), and the same record
// as a JSON object (its line, LF).
std::string historyCsvHeader();
std::string historyCsvRecord(const MissionBeep& b);
std::string historyJsonRecord(const MissionBeep& b);

// The recordings behind the picture, for its subtitle.
struct HistoryRecordings {
    std::size_t dated = 0;    // decoded, with a start time: drawn
    std::size_t undated = 0;  // decoded, without one: not drawn
    std::size_t failed = 0;   // not decoded at all
};

// The picture: the temperature over the mission, one point per beep at its
// UTC time, recordings in alternating colours (neither of them read as hot
// or cold), each point's tooltip naming the recording and the beep.
std::string historySvg(const std::vector<MissionBeep>& beeps, const HistoryRecordings& recordings);
