// Instants in UTC as the outputs write them, from a recording's start and a
// sample's offset in integer arithmetic: nothing is accumulated in floating
// point, so that the ten-thousandth beep's time is as exact as the first's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Nanoseconds since 1970-01-01T00:00:00Z (no leap seconds, as POSIX counts).
using UnixNanoseconds = std::int64_t;

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
std::int64_t daysFromCivil(std::int64_t year, int month, int day);
void civilFromDays(std::int64_t days, std::int64_t& year, int& month, int& day);

// Whether year-month-day is a date of the calendar.
bool isCalendarDate(std::int64_t year, int month, int day);

// The UTC instant of a date and time of the clock in UTC, or none where
// they are no date and time.
std::optional<UnixNanoseconds> civilInstant(std::int64_t year, int month, int day, int hour, int minute, int second);

// An ISO 8601 date-time with its zone: 2026-12-24T10:15:00Z,
// 2026-12-24T12:15:00.250+02:00, or the basic form 20261224T101500Z; a
// fraction of up to nine digits. Nothing before or after it.
std::optional<UnixNanoseconds> parseIsoInstant(const std::string& text);

// The instant of sample `offset` of a recording at `sampleRate` that
// started at `start`, rounded to the nearest millisecond (a half up), as
// 2026-12-24T10:15:00.023Z.
std::string utcAtSample(UnixNanoseconds start, std::int64_t offset, std::int32_t sampleRate);

// The instant of that sample to the nanosecond (a half up).
UnixNanoseconds instantAtSample(UnixNanoseconds start, std::int64_t offset, std::int32_t sampleRate);

// The instant to the second, with milliseconds only where it has them:
// 2026-12-24T10:15:00Z.
std::string utcText(UnixNanoseconds instant);
