/*
 * Turns what a file name or a metadata text says about a recording's start into a UTC instant in
 * nanoseconds, paired with words for where it was found. Texts that give UTC or an offset go
 * straight to the civil or ISO conversion; local times pass through localToUtc, which sets the
 * process's TZ for one call while wallClockToUtc asks the C library. A time that does not hold up
 * yields no instant, and utcField and startLine carry that absence into their output.
 */
#include "start_time.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <regex>

namespace {

constexpr std::int64_t kNanosecondsPerSecond = 1000000000;

// Called only on groups of two or four digits, so atoi can neither fail nor overflow; it reads
// base ten, so "08" is 8.
int number(const std::ssub_match& match)
{
    return std::atoi(match.str().c_str());
}

std::string trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

bool localTime(std::time_t t, std::tm& wall)
{
#ifdef _WIN32
    return localtime_s(&wall, &t) == 0;
#else
    return localtime_r(&t, &wall) != nullptr;
#endif
}

// The zone's offset at that wall-clock time, by the C library's reading of
// the zone database: the candidates with and without summer time that give
// back the same wall-clock time.
std::optional<UnixNanoseconds> wallClockToUtc(int year, int month, int day, int hour, int minute, int second)
{
    std::optional<std::time_t> earliest;
    // In an autumn hour that Berlin's clocks repeat, 02:30 with summer time is 00:30 UTC and
    // without it 01:30 UTC. Both give back 02:30, and the earlier one wins.
    for (int dst = 0; dst <= 1; dst++) {
        std::tm wall = {};
        wall.tm_year = year - 1900;
        wall.tm_mon = month - 1;
        wall.tm_mday = day;
        wall.tm_hour = hour;
        wall.tm_min = minute;
        wall.tm_sec = second;
        wall.tm_isdst = dst;
        // mktime may rewrite the fields of `wall`, so each round fills a new one and the check
        // below compares with the arguments.
        const std::time_t t = std::mktime(&wall);
        std::tm back = {};
        if (t == static_cast<std::time_t>(-1) || !localTime(t, back))
            continue;
        // mktime shifts a time that does not exist instead of refusing it. In a spring hour that
        // the clocks skip, 02:30 comes back as 01:30 or 03:30, so neither candidate passes and the
        // result is empty.
        if (back.tm_year != year - 1900 || back.tm_mon != month - 1 || back.tm_mday != day || back.tm_hour != hour ||
            back.tm_min != minute || back.tm_sec != second)
            continue;
        if (!earliest || t < *earliest)
            earliest = t;
    }
    if (!earliest)
        return std::nullopt;
    return static_cast<UnixNanoseconds>(*earliest) * kNanosecondsPerSecond;
}

}  // namespace

std::string utcField(const RecordingStart& start, std::int64_t sample, std::int32_t sampleRate)
{
    return start.instant ? utcAtSample(*start.instant, sample, sampleRate) : "";
}

std::string fileNameOf(const std::string& path)
{
#ifdef _WIN32
    const std::size_t slash = path.find_last_of("/\\");
#else
    const std::size_t slash = path.rfind('/');
#endif
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool isKnownTimeZone(const std::string& name)
{
    // A name, never a path out of the database.
    if (name.empty() || name[0] == '/' || name.find("..") != std::string::npos ||
        name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_+-/") !=
            std::string::npos)
        return false;
    const char* directory = std::getenv("TZDIR");
    const std::string path =
        std::string(directory != nullptr && *directory != '\0' ? directory : "/usr/share/zoneinfo") + "/" + name;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    // A name can also lead to a directory, such as Europe, or to a text file kept beside the
    // zones; only compiled zone data begins with these four bytes.
    char magic[4] = {};
    const bool zone = std::fread(magic, 1, 4, file) == 4 && std::memcmp(magic, "TZif", 4) == 0;
    std::fclose(file);
    return zone;
}

std::optional<UnixNanoseconds> localToUtc(int year, int month, int day, int hour, int minute, int second,
                                          const std::string& zone)
{
    if (!civilInstant(year, month, day, hour, minute, second))
        return std::nullopt;
    if (zone.empty())
        return wallClockToUtc(year, month, day, hour, minute, second);
#ifdef _WIN32
    return std::nullopt;  // no zone database: isKnownTimeZone knows no name
#else
    // The C library knows one zone at a time: TZ, for this conversion only.
    const char* before = std::getenv("TZ");
    // Copied because setenv may invalidate the text getenv pointed to; afterwards `before` is only
    // compared with null. TZ belongs to the whole process, so no other thread may use the
    // environment or local time until it is restored.
    const std::string saved = before != nullptr ? before : "";
    setenv("TZ", zone.c_str(), 1);
    tzset();
    const std::optional<UnixNanoseconds> instant = wallClockToUtc(year, month, day, hour, minute, second);
    if (before != nullptr)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    // Makes the C library take up the restored zone; otherwise later local times would still be in
    // `zone`.
    tzset();
    return instant;
#endif
}

RecordingStart startFromFileName(const std::string& path, const std::string& zone)
{
    const std::string name = fileNameOf(path);
    std::smatch m;
    // satnogs_<observation>_<YYYY-MM-DDTHH-MM-SS>, in UTC.
    static const std::regex satnogs(R"(^satnogs_\d+_(\d{4})-(\d{2})-(\d{2})T(\d{2})-(\d{2})-(\d{2}))");
    if (std::regex_search(name, m, satnogs)) {
        // Digits in the right places may still be no date, such as month 13; the search then goes
        // on with the next pattern.
        if (auto t = civilInstant(number(m[1]), number(m[2]), number(m[3]), number(m[4]), number(m[5]), number(m[6])))
            return {t, "the file name (SatNOGS)"};
    }
    // gqrx_<YYYYMMDD>_<HHMMSS>_<frequency>, in UTC.
    static const std::regex gqrx(R"(^gqrx_(\d{4})(\d{2})(\d{2})_(\d{2})(\d{2})(\d{2})_\d+)");
    if (std::regex_search(name, m, gqrx)) {
        if (auto t = civilInstant(number(m[1]), number(m[2]), number(m[3]), number(m[4]), number(m[5]), number(m[6])))
            return {t, "the file name (gqrx)"};
    }
    // <name>_<frequency>Hz_<HH-MM-SS>_<DD-MM-YYYY>, in the station's local time.
    static const std::regex sdrpp(R"(_\d+(?:\.\d+)?Hz_(\d{2})-(\d{2})-(\d{2})_(\d{2})-(\d{2})-(\d{4})(?:\.[^.]*)?$)");
    if (std::regex_search(name, m, sdrpp)) {
        const std::string where = zone.empty() ? "the machine's time zone" : zone;
        // This name puts the time before the date and the day before the year, so the groups go in
        // as 6, 5, 4 and then 1, 2, 3: _10-15-00_24-12-2026 is 10:15:00 on 24 December 2026.
        if (auto t =
                localToUtc(number(m[6]), number(m[5]), number(m[4]), number(m[1]), number(m[2]), number(m[3]), zone))
            return {t, "the file name (SDR++, local time in " + where + ")"};
    }
    // An ISO 8601 date-time in UTC anywhere in the name.
    static const std::regex iso(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(?:[.,]\d{1,9})?Z|\d{8}T\d{6}(?:[.,]\d{1,9})?Z)");
    if (std::regex_search(name, m, iso)) {
        if (auto t = parseIsoInstant(m.str()))
            return {t, "the file name (ISO 8601)"};
    }
    return {};
}

RecordingStart startFromMetadata(const std::string& dateText, const std::string& description)
{
    if (auto t = parseIsoInstant(trimmed(dateText)))
        return {t, "the file's date (metadata)"};
    // The zone is a required part of both forms, so a description with a bare local time matches
    // nothing and gives no start.
    static const std::regex zoned(
        R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(?:[.,]\d{1,9})?(?:Z|[+-]\d{2}:\d{2})|\d{8}T\d{6}(?:[.,]\d{1,9})?(?:Z|[+-]\d{4}))");
    std::smatch m;
    if (std::regex_search(description, m, zoned)) {
        if (auto t = parseIsoInstant(m.str()))
            return {t, "the file's Broadcast WAV description (metadata)"};
    }
    return {};
}

std::string startLine(const RecordingStart& start)
{
    if (!start.instant)
        return "no start time found (give --start): the UTC times stay empty";
    return "start " + utcText(*start.instant) + ", from " + start.source;
}
