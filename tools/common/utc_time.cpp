/*
 * Turns dates, times and sample offsets into nanoseconds since 1970 and back into text, in
 * integers throughout. Text comes in through parseIsoInstant, which picks out the fields, has
 * civilInstant check them and count them through daysFromCivil, then applies the zone and the
 * fraction. On the way out, utcText and utcAtSample reduce an instant to milliseconds, and textOf
 * splits these into a day, which civilFromDays dates, and a time of day. Division by floorDivide
 * keeps days and years before their zero points in the right place. No state is kept between
 * calls.
 */
#include "utc_time.h"

#include <cstdio>

namespace {

// __extension__ keeps GCC and Clang from warning of a non-standard type in a pedantic build.
__extension__ using Wide = __int128;

constexpr std::int64_t kNanosecondsPerSecond = 1000000000;

// C++ division truncates toward zero, so one is taken off where there is a remainder and the signs
// differ: -1 by 86400000 gives -1, not 0. With a positive b, what is left over, a - quotient * b,
// is then 0 or more.
std::int64_t floorDivide(std::int64_t a, std::int64_t b)
{
    return a / b - (a % b != 0 && (a < 0) != (b < 0) ? 1 : 0);
}

// Digits at text[at .. at + count), all of them; false if any is not one.
bool digits(const std::string& text, std::size_t at, std::size_t count, int& value)
{
    // Checked before any character is read; parseIsoInstant also leans on it to know how long the
    // text is.
    if (at + count > text.size())
        return false;
    value = 0;
    for (std::size_t i = at; i < at + count; i++) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

std::string textOf(std::int64_t milliseconds, bool alwaysMilliseconds)
{
    // The floor keeps the time of day positive before 1970: -1 ms is day -1 with 86399999 ms in
    // it, 1969-12-31T23:59:59.999Z.
    const std::int64_t days = floorDivide(milliseconds, 86400000);
    const std::int64_t inDay = milliseconds - days * 86400000;
    std::int64_t year = 0;
    int month = 0;
    int day = 0;
    civilFromDays(days, year, month, day);
    const auto seconds = static_cast<int>(inDay / 1000);
    const auto millis = static_cast<int>(inDay % 1000);
    char text[64];
    if (alwaysMilliseconds || millis != 0)
        std::snprintf(text, sizeof text, "%04lld-%02d-%02dT%02d:%02d:%02d.%03dZ", static_cast<long long>(year), month,
                      day, seconds / 3600, seconds / 60 % 60, seconds % 60, millis);
    else
        std::snprintf(text, sizeof text, "%04lld-%02d-%02dT%02d:%02d:%02dZ", static_cast<long long>(year), month, day,
                      seconds / 3600, seconds / 60 % 60, seconds % 60);
    return text;
}

}  // namespace

// The civil calendar as days counted from an era of 400 years (146097
// days), which makes the leap rules a matter of integer division.
std::int64_t daysFromCivil(std::int64_t year, int month, int day)
{
    // The year is counted from March, so that a leap day comes last in it; January and February
    // belong to the year before.
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = floorDivide(year, 400);
    const std::int64_t yearOfEra = year - era * 400;
    const int shiftedMonth = month > 2 ? month - 3 : month + 9;
    // (153 * m + 2) / 5 is the number of days before month m counted from March: 31 for April (m =
    // 1), 61 for May (m = 2).
    const std::int64_t dayOfYear = (153 * shiftedMonth + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 719468 is the day count of 1970-01-01 from 0000-03-01; taking it off makes 1970-01-01 day 0.
    return era * 146097 + dayOfEra - 719468;
}

void civilFromDays(std::int64_t days, std::int64_t& year, int& month, int& day)
{
    days += 719468;
    const std::int64_t era = floorDivide(days, 146097);
    const std::int64_t dayOfEra = days - era * 146097;
    // The leap days passed so far are taken out before the division by 365. On the era's last day,
    // 146096, that is 146096 - 100 + 4 - 1 = 145999, year 399; without the last term it would be
    // 146000 and year 400.
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // The reverse of the month formula in daysFromCivil: day 30 gives 152 / 153 = 0, March, and
    // day 31 gives 157 / 153 = 1, April.
    const std::int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    // Needs the civil month set just above: January and February go back to the year that
    // daysFromCivil took them from.
    year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
}

bool isCalendarDate(std::int64_t year, int month, int day)
{
    if (month < 1 || month > 12 || day < 1)
        return false;
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // The month was checked first, so the index stays within the table. 29 February passes in 2000
    // but not in 1900.
    return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

std::optional<UnixNanoseconds> civilInstant(std::int64_t year, int month, int day, int hour, int minute, int second)
{
    // A second of 60 is refused too, since the count has no leap seconds.
    if (!isCalendarDate(year, month, day) || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 ||
        second > 59)
        return std::nullopt;
    return (daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second) * kNanosecondsPerSecond;
}

std::optional<UnixNanoseconds> parseIsoInstant(const std::string& text)
{
    // Extended (2026-12-24T10:15:00) or basic (20261224T101500) form.
    const bool extended = text.size() > 4 && text[4] == '-';
    const std::size_t dateEnd = extended ? 10 : 8;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // The order matters: once the day's digits are found, text[7] is known to exist, and the
    // length is tested before text[dateEnd] is read.
    if (!digits(text, 0, 4, year) || !digits(text, extended ? 5 : 4, 2, month) ||
        !digits(text, extended ? 8 : 6, 2, day) || (extended && text[7] != '-') || text.size() <= dateEnd ||
        text[dateEnd] != 'T')
        return std::nullopt;
    std::size_t at = dateEnd + 1;
    // Here too the seconds' digits come first, which proves that the places of both colons lie
    // within the text.
    if (!digits(text, at, 2, hour) || !digits(text, at + (extended ? 3 : 2), 2, minute) ||
        !digits(text, at + (extended ? 6 : 4), 2, second) || (extended && (text[at + 2] != ':' || text[at + 5] != ':')))
        return std::nullopt;
    at += extended ? 8 : 6;
    std::int64_t fraction = 0;
    if (at < text.size() && (text[at] == '.' || text[at] == ',')) {
        std::size_t count = 0;
        std::int64_t scale = kNanosecondsPerSecond;
        for (at++; at < text.size() && text[at] >= '0' && text[at] <= '9'; at++, count++) {
            // A tenth digit is refused rather than dropped, even if it is 0.
            if (count == 9)
                return std::nullopt;
            scale /= 10;
            // Each digit is worth a tenth of the one before: .25 gives 200000000 + 50000000 ns.
            fraction += (text[at] - '0') * scale;
        }
        if (count == 0)
            return std::nullopt;
    }
    const std::optional<UnixNanoseconds> wallClock = civilInstant(year, month, day, hour, minute, second);
    if (!wallClock)
        return std::nullopt;
    std::int64_t offsetMinutes = 0;
    if (at < text.size() && text[at] == 'Z') {
        at++;
    } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        int offsetHours = 0;
        int offsetMins = 0;
        const bool colon = extended;
        if (!digits(text, at + 1, 2, offsetHours) || offsetHours > 23)
            return std::nullopt;
        std::size_t next = at + 3;
        // The offset's minutes may be left out (+02), but whatever follows the hours must be
        // minutes in the form of the date: +02:00 extended, +0200 basic.
        if (next < text.size()) {
            if (colon && text[next] != ':')
                return std::nullopt;
            if (!digits(text, next + (colon ? 1 : 0), 2, offsetMins) || offsetMins > 59)
                return std::nullopt;
            next += colon ? 3 : 2;
        }
        // The sign covers hours and minutes together: -03:30 is -210.
        offsetMinutes = (text[at] == '-' ? -1 : 1) * (offsetHours * 60 + offsetMins);
        at = next;
    } else {
        return std::nullopt;  // a local time without its zone says no instant
    }
    if (at != text.size())
        return std::nullopt;
    // A clock ahead of UTC shows a later time, so its offset is subtracted: 12:15+02:00 is 10:15Z.
    // The fraction is added before 1970 as well, as it counts forward from its second.
    return *wallClock - offsetMinutes * 60 * kNanosecondsPerSecond + fraction;
}

std::string utcAtSample(UnixNanoseconds start, std::int64_t offset, std::int32_t sampleRate)
{
    // start + offset / rate seconds, in units of 1 / (rate * 10^9) s, then
    // rounded to milliseconds: exact in 128 bits for any offset.
    const Wide rate = sampleRate;
    const Wide numerator = static_cast<Wide>(start) * rate + static_cast<Wide>(offset) * kNanosecondsPerSecond;
    const Wide unit = rate * 1000000;
    // Half a unit added before rounding down rounds a half up: at 48000 Hz from start 0, sample 24
    // (0.5 ms) gives 1 ms.
    const Wide shifted = numerator + unit / 2;
    Wide milliseconds = shifted / unit;
    // The floor by hand, as floorDivide takes 64 bits and these values are wider.
    if (shifted % unit != 0 && shifted < 0)
        milliseconds--;
    return textOf(static_cast<std::int64_t>(milliseconds), true);
}

UnixNanoseconds instantAtSample(UnixNanoseconds start, std::int64_t offset, std::int32_t sampleRate)
{
    // Numerator and divisor are doubled so that half a sample rate stays whole for odd rates.
    // Sample 1 at 48000 Hz gives 2000048000 / 96000 = 20833 ns.
    const Wide numerator = static_cast<Wide>(offset) * kNanosecondsPerSecond * 2 + sampleRate;
    return start + static_cast<UnixNanoseconds>(numerator / (static_cast<Wide>(sampleRate) * 2));
}

std::string utcText(UnixNanoseconds instant)
{
    // Digits below the millisecond are cut, not rounded, so the text is not later than the
    // instant.
    return textOf(floorDivide(instant, 1000000), false);
}
