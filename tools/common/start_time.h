// When a recording started, in UTC, found in this order: --start; a
// metadata chunk that states the time with its zone; the file name of a
// recorder whose names say it (SatNOGS, gqrx, SDR++), or an ISO 8601
// date-time with Z anywhere in the name. Never the file's modification time,
// which a copy or a download changes.
#pragma once

#include "utc_time.h"

#include <optional>
#include <string>

struct RecordingStart {
    std::optional<UnixNanoseconds> instant;
    std::string source;  // "--start", "the file name (gqrx)", ...
};

// What a tool was told about the start: the text of --start ("now" only
// where the tool takes audio as it arrives) and of --timezone.
struct StartOptions {
    std::string start;
    std::string timezone;  // for local times in file names; empty: the machine's
};

// The UTC time of a recording's sample, or an empty text without a start.
std::string utcField(const RecordingStart& start, std::int64_t sample, std::int32_t sampleRate);

// A path's last part, the file's own name (a backslash separates folders
// on Windows only).
std::string fileNameOf(const std::string& path);

// Whether a time zone of that name is in the time zone database (TZDIR, or
// /usr/share/zoneinfo): a name such as Europe/Berlin, no path.
bool isKnownTimeZone(const std::string& name);

// The UTC instant of a local date and time in `zone` (the machine's zone
// when empty), with that zone's offset on that date; an hour that a change
// of clocks repeats counts from its first occurrence; a time that the clocks
// skip is none.
std::optional<UnixNanoseconds> localToUtc(int year, int month, int day, int hour, int minute, int second,
                                          const std::string& zone);

// The start told by a recording's file name (directories aside), and the
// recorder whose pattern it follows.
RecordingStart startFromFileName(const std::string& path, const std::string& zone);

// The start stated by metadata texts: an INFO or comment date, a Broadcast
// WAV description; each must hold a date-time with its zone.
RecordingStart startFromMetadata(const std::string& dateText, const std::string& description);

// The line the tools print on standard error about it: "start
// 2026-12-24T10:15:00Z, from the file name (gqrx)", or that none was found.
std::string startLine(const RecordingStart& start);
