// The rules of the tools' input layer in-process: the level rule's rounding
// and clipping, the UTC arithmetic, and the start told by each recorder's
// file names.
#include "dc_watch.h"
#include "level_rule.h"
#include "raw_frames.h"
#include "recording.h"
#include "run_program.h"
#include "start_time.h"
#include "utc_time.h"
#include "wav_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Calls the conversion, time and file-name functions directly with literal inputs and compares
// what they return with values worked out by hand. The level tests hand over raw sample words or
// bytes; where 16-bit output lands in a byte buffer, it is decoded back to signed numbers before
// comparing. The time tests lean on one another: sample times and recording starts are stated
// through the ISO parser and the UTC text, so a fault in either shows up in the later tests too.
// The tests that need named time zones skip themselves when Europe/Berlin is unknown.
std::vector<int> levels(const std::vector<unsigned char>& bytes)
{
    std::vector<int> out;
    // The low byte comes first. The cast to 16 bits restores the sign: 0x00, 0x80 joins to 0x8000
    // and becomes -32768. Testing i + 1 < size() drops an odd last byte and, unlike size() - 1,
    // does not wrap round on an empty vector.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        out.push_back(static_cast<std::int16_t>(bytes[i] | bytes[i + 1] << 8));
    return out;
}

TEST(LevelRule, IntegersRoundToNearestWithTiesToEvenAndClip)
{
    // 24-bit samples, left-justified: v / 256 in 16-bit levels.
    const std::vector<std::int32_t> wide = {0x000080 << 8, 0x000180 << 8, -(0x000080 << 8), -(0x000180 << 8),
                                            0x000081 << 8, 0x7FFFFF << 8, -0x800000 * 256,  0x12345 << 8};
    LevelRule rule;
    std::vector<unsigned char> out(2 * wide.size());
    levelsFromIntegers(rule, wide.data(), wide.size(), out.data());
    // 0.5 -> 0, 1.5 -> 2, -0.5 -> 0, -1.5 -> -2, 0.504 -> 1; 32767.996 clips.
    EXPECT_EQ(levels(out), (std::vector<int>{0, 2, 0, -2, 1, 32767, -32768, 0x123}));
    EXPECT_EQ(rule.clipped, 1);

    // 16 bits and fewer exactly; 8-bit as 256 times the centred value.
    const std::vector<std::int32_t> narrow = {32767 * 65536, -32768 * 65536, -1 * 65536, 127 << 24, -128 * (1 << 24)};
    LevelRule exact;
    out.resize(2 * narrow.size());
    levelsFromIntegers(exact, narrow.data(), narrow.size(), out.data());
    EXPECT_EQ(levels(out), (std::vector<int>{32767, -32768, -1, 127 * 256, -128 * 256}));
    EXPECT_EQ(exact.clipped, 0);
}

TEST(LevelRule, ChannelsAndTheirMean)
{
    // Three channels of 16-bit samples; the mean rounded by the same rule.
    const std::vector<std::int32_t> frames = {1 << 16,  2 << 16, 4 << 16,      // 7/3 = 2.33 -> 2
                                              1 << 16,  2 << 16, 6 << 16,      // 3
                                              0,        1 << 16, 0,            // 1/3 -> 0
                                              -1 << 16, 0,       -(1 << 16)};  // -2/3 -> -1
    std::vector<unsigned char> out(8);
    LevelRule second;
    second.channels = 3;
    second.choice = {2, false};
    levelsFromIntegers(second, frames.data(), 4, out.data());
    EXPECT_EQ(levels(out), (std::vector<int>{2, 2, 1, 0}));
    LevelRule mix;
    mix.channels = 3;
    mix.choice = {1, true};
    levelsFromIntegers(mix, frames.data(), 4, out.data());
    EXPECT_EQ(levels(out), (std::vector<int>{2, 3, 0, -1}));
    // Two channels: a mean of .5 goes to the even neighbour.
    const std::vector<std::int32_t> pairs = {1 << 16, 2 << 16, 2 << 16, 3 << 16, -(1 << 16), -(2 << 16)};
    LevelRule two;
    two.channels = 2;
    two.choice = {1, true};
    out.resize(6);
    levelsFromIntegers(two, pairs.data(), 3, out.data());
    EXPECT_EQ(levels(out), (std::vector<int>{2, 2, -2}));
    // Float frames likewise: each frame's own channels, none of the next's.
    const std::vector<double> floats = {0.5, -0.25, 0.25, 0.25, -1.0, 1.0};
    LevelRule floatMix;
    floatMix.channels = 2;
    floatMix.choice = {1, true};
    levelsFromFloats(floatMix, floats.data(), 3, out.data());
    EXPECT_EQ(levels(out), (std::vector<int>{4096, 8192, 0}));
}

TEST(LevelRule, FloatsScaleByFullScaleRoundAndClip)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<double> samples = {0.5,         -1.0,        1.0,         -1.0 - 1.0 / 65536,
                                         0.5 / 32768, 1.5 / 32768, 2.5 / 32768, -2.5 / 32768,
                                         nan,         inf,         -inf,        32767.4 / 32768};
    LevelRule rule;
    std::vector<unsigned char> out(2 * samples.size());
    levelsFromFloats(rule, samples.data(), samples.size(), out.data());
    // -1 - 2^-16 is -32768.5: a tie, to the even -32768, no clip.
    EXPECT_EQ(levels(out), (std::vector<int>{16384, -32768, 32767, -32768, 0, 2, 2, -2, 0, 32767, -32768, 32767}));
    EXPECT_EQ(rule.clipped, 4);  // 1.0, NaN and both infinities
}

TEST(LevelRule, EightBitFramesStayBytes)
{
    const unsigned char raw[] = {0x00, 0x80, 0xFF, 0x7F, 0x10, 0x20};
    LevelRule rule;
    rule.channels = 2;
    rule.choice = {2, false};
    rule.eightBitOut = true;
    // Six bytes make three frames, whose second bytes are 0x80, 0x7F and 0x20. Less the centre 128
    // they are 0, -1 and -96, without the factor of 256 that 16-bit output would apply.
    EXPECT_EQ(levelsOfFrames(raw, sizeof raw, 8, rule), (std::vector<double>{0.0, -1.0, 32.0 - 128.0}));
    // 24-bit little-endian frames of one channel, a partial frame dropped.
    const unsigned char wide[] = {0x80, 0x01, 0x00, 0x00, 0x00, 0x80, 0x00};
    // The first three bytes are 0x000180, or 384 / 256 = 1.5, hence 2; the next three are the
    // lowest 24-bit value. The seventh byte begins a frame that never completes.
    EXPECT_EQ(levelsOfFrames(wide, sizeof wide, 24, LevelRule{}), (std::vector<double>{2.0, -32768.0}));
}

TEST(LevelRule, ChannelChoices)
{
    EXPECT_EQ(parseChannelChoice("1")->channel, 1);
    EXPECT_EQ(parseChannelChoice("12")->channel, 12);
    EXPECT_TRUE(parseChannelChoice("mix")->mix);
    // The whole text must be a plain number from 1 or the lower-case word mix: a leading zero, a
    // sign, a fraction or a number as large as 99999 is refused.
    for (const char* bad : {"0", "-1", "", "1.5", "two", "MIX", "01", "99999"})
        EXPECT_FALSE(parseChannelChoice(bad)) << bad;
}

std::vector<int> blockedLevels(const std::vector<double>& samples, std::int32_t rate, LevelRule& rule)
{
    rule.dc = dcBlocker(rate);
    std::vector<unsigned char> out(2 * samples.size());
    levelsFromFloats(rule, samples.data(), samples.size(), out.data());
    return levels(out);
}

double rmsOf(const std::vector<int>& values, std::size_t from)
{
    double sum = 0.0;
    for (std::size_t i = from; i < values.size(); i++)
        sum += static_cast<double>(values[i]) * values[i];
    return std::sqrt(sum / static_cast<double>(values.size() - from));
}

TEST(LevelRule, TheDcBlockTakesOutAnOffsetAndKeepsTheBand)
{
    constexpr std::int32_t kRate = 11025;
    const double pi = std::acos(-1.0);
    // An offset there from the first sample leaves no step behind.
    LevelRule constant;
    EXPECT_EQ(blockedLevels(std::vector<double>(1000, 0.03), kRate, constant), std::vector<int>(1000, 0));
    // A tone on an offset: the offset gone within a second, the tone's
    // level kept to 0.01 dB across the band, 3 dB lost at the corner.
    for (const auto& [hz, low, high] :
         {std::tuple{500.0, 0.9988, 1.0002}, {1500.0, 0.9995, 1.0002}, {kDcBlockCornerHz, 0.69, 0.73}}) {
        std::vector<double> samples(static_cast<std::size_t>(3 * kRate));
        for (std::size_t i = 0; i < samples.size(); i++)
            samples[i] = 0.03 + 0.3 * std::sin(2.0 * pi * hz * static_cast<double>(i) / kRate);
        LevelRule rule;
        const std::vector<int> out = blockedLevels(samples, kRate, rule);
        double mean = 0.0;
        for (std::size_t i = kRate; i < out.size(); i++)
            mean += out[i];
        mean /= static_cast<double>(out.size() - kRate);
        EXPECT_LT(std::fabs(mean), hz == kDcBlockCornerHz ? 30.0 : 1.0) << hz;
        const double gain = rmsOf(out, kRate) / (0.3 * 32768.0 / std::sqrt(2.0));
        EXPECT_GT(gain, low) << hz;
        EXPECT_LT(gain, high) << hz;
        EXPECT_EQ(rule.clipped, 0);
    }
    // Integers take the same path: 16-bit levels, and the mean of channels.
    const std::vector<std::int32_t> frames = {1000 << 16, 3000 << 16, 1000 << 16, 3000 << 16, 1000 << 16, 5000 << 16};
    LevelRule mix;
    mix.channels = 2;
    mix.choice = {1, true};
    mix.dc = dcBlocker(kRate);
    std::vector<unsigned char> out(6);
    levelsFromIntegers(mix, frames.data(), 3, out.data());
    // 2000, 2000, then a step of 1000 times the blocker's gain.
    EXPECT_EQ(levels(out), (std::vector<int>{0, 0, 994}));
}

TEST(LevelRule, TheDcBlockOutlivesWhatIsNoLevel)
{
    // A NaN is silence and counted; an infinity is held at twice full scale,
    // so that the samples after either are levels again.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> samples = {0.0, nan, 0.0, inf, 0.0};
    samples.resize(40000, 0.0);
    LevelRule rule;
    const std::vector<int> out = blockedLevels(samples, 11025, rule);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[3], 32767);
    // The swing back after it stays within the range, and fades.
    EXPECT_LT(out[4], 0);
    EXPECT_GT(out[4], -1000);
    EXPECT_EQ(out.back(), 0);
    // The NaN, and the held infinity beyond the 16-bit range.
    EXPECT_EQ(rule.clipped, 2);
}

TEST(LevelRule, ChoicesAsWordsAndBack)
{
    for (const ChannelChoice& choice : {ChannelChoice{1, false, false}, ChannelChoice{12, false, true},
                                        ChannelChoice{1, true, false}, ChannelChoice{1, true, true}}) {
        const std::optional<ChannelChoice> back = choiceOfText(channelChoiceText(choice));
        ASSERT_TRUE(back) << channelChoiceText(choice);
        EXPECT_EQ(back->channel, choice.channel);
        EXPECT_EQ(back->mix, choice.mix);
        EXPECT_EQ(back->dcBlock, choice.dcBlock);
    }
    EXPECT_EQ(channelChoiceText({2, false, true}), "2,dc-block");
    EXPECT_EQ(channelChoiceText({1, true, false}), "mix");
    for (const char* bad : {",dc-block", "mix,dc", "0,dc-block", "1,dc-block,dc-block"})
        EXPECT_FALSE(choiceOfText(bad)) << bad;
    EXPECT_FALSE(parseChannelChoice("1,dc-block"));
}

TEST(DcWatch, CountsTheExactPeaksAtZeroHertz)
{
    DcWatch watch;
    watch.unitGain = 2.0;
    watch.threshold = 12.0f;
    const auto chunk = [&](WordInt bin, float peak, float noise, Screened screened = Screened::No) {
        ChunkMeasurement m;
        m.peakBin = bin;
        m.peakMag = peak;
        m.noiseRms = noise;
        m.screened = screened;
        watch.chunk(m);
    };
    chunk(0, 2.0f * 983.04f, 100.0f);  // 3% of full scale, 25.9 dB above its noise
    chunk(0, 2.0f * 327.68f, 0.0f);    // 1%, a constant: nothing else to hide
    chunk(0, 4.0f, 1.0f);              // 12.04 dB: above 12
    chunk(0, 3.98f, 1.0f);             // 11.998 dB: not above
    chunk(0, 0.0f, 0.0f);              // silence
    chunk(5, 1e6f, 1.0f);              // a tone
    chunk(0, 0.0f, 0.0f, Screened::NotARow);
    EXPECT_EQ(watch.chunks, 7);
    EXPECT_EQ(watch.silent, 1);
    EXPECT_EQ(watch.dcPeaks, 4);
    EXPECT_EQ(watch.hiding, 3);
    const DcOffset offset = dcOffset(watch);
    EXPECT_EQ(offset.hiding, 3);
    EXPECT_EQ(offset.chunks, 7);
    // (3% + 1% + 2 / 32768) / 3, in tenths of a percent.
    EXPECT_EQ(offset.tenthsOfPercent, 13);
    EXPECT_EQ(offset.text(false), "in 3 of 7 chunks the strongest line was the 0 Hz one (a DC offset of 1.3% of full "
                                  "scale in them), which hides any weaker tone: --dc-block removes it");
    // Said from one chunk in a hundred on.
    EXPECT_TRUE((DcOffset{1, 100, 0}.worthSaying()));
    EXPECT_FALSE((DcOffset{1, 101, 0}.worthSaying()));
    EXPECT_FALSE((DcOffset{0, 0, 0}.worthSaying()));
    EXPECT_EQ((DcOffset{2, 2, 30}.text(false)).substr(0, 60),
              "in 2 of 2 chunks the strongest line was the 0 Hz one (a DC o");
    EXPECT_NE((DcOffset{2, 2, 30}.text(false)).find("of 3.0% of full"), std::string::npos);
    EXPECT_TRUE(
        (DcOffset{2, 2, 30}.text(true))
            .ends_with("which hides any weaker tone, even with --dc-block (a step or a swing faster than it follows)"));
}

std::size_t openDescriptors()
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        count++;
    return count;
}

// A recording read and closed leaves no file open, whichever way its
// samples came: the decoder's own reader, the DC block over it, the level
// rule of a stereo file.
TEST(ToolInput, ClosesWhatItOpens)
{
    TempDirectory dir;
    const std::vector<std::int32_t> levels(20000, 100);
    ASSERT_EQ(writeWav(dir.file("mono.wav"), levels, 11025, 16, {}), "");
    for (const bool dcBlock : {false, true}) {
        const std::size_t before = openDescriptors();
        for (int round = 0; round < 3; round++) {
            Recording recording;
            ChannelChoice choice;
            choice.dcBlock = dcBlock;
            ASSERT_EQ(recording.open(dir.file("mono.wav"), 256, choice), "");
            ChunkMeasurement measured;
            EXPECT_EQ(recording.next(measured), ChunkOutcome::Whole);
            EXPECT_EQ(recording.bytesPerSample(), 2);
        }
        EXPECT_EQ(openDescriptors(), before) << dcBlock;
    }
}

TEST(UtcTime, IsoInstantsWithTheirZones)
{
    const UnixNanoseconds base = 1798107300LL * 1000000000;  // 2026-12-24T10:15:00Z
    const std::pair<const char*, UnixNanoseconds> good[] = {
        {"2026-12-24T10:15:00Z", base},
        {"2026-12-24T12:15:00+02:00", base},
        {"2026-12-24T05:45:00-04:30", base},
        {"2026-12-24T10:15:00.250Z", base + 250000000},
        {"2026-12-24T10:15:00,5Z", base + 500000000},
        {"2026-12-24T10:15:00.123456789Z", base + 123456789},
        {"20261224T101500Z", base},
        {"20261224T121500+0200", base},
        {"2026-12-24T11:15:00+01", base},
        {"1970-01-01T00:00:00Z", 0},
        {"1969-12-31T23:59:59Z", -1000000000},
        {"2024-02-29T00:00:00Z", 1709164800LL * 1000000000},
        {"2000-03-01T00:00:00Z", 951868800LL * 1000000000},
    };
    for (const auto& [text, instant] : good) {
        ASSERT_TRUE(parseIsoInstant(text)) << text;
        EXPECT_EQ(*parseIsoInstant(text), instant) << text;
    }
    for (const char* bad : {"2026-12-24T10:15:00", "2026-12-24 10:15:00Z", "2026-12-24T10:15Z", "2026-13-01T00:00:00Z",
                            "2026-02-29T00:00:00Z", "2100-02-29T00:00:00Z", "2026-12-24T24:00:00Z",
                            "2026-12-24T10:60:00Z", "2026-12-24T10:15:60Z", "2026-12-24T10:15:00+24:00",
                            "2026-12-24T10:15:00.Z", "2026-12-24T10:15:00.1234567890Z", "2026-12-24T10:15:00Zx",
                            "2026-12-24T10:15:00+0200", "20261224T10:15:00Z", "now", ""})
        EXPECT_FALSE(parseIsoInstant(bad)) << bad;
    // Every month's last day is a day before the next month's first, reads
    // back as itself, and the day after it is no date (in 2026, 2000's
    // February of 29 days and 1900's of 28).
    const auto midnight = [](int year, int month, int day) {
        char text[32];
        std::snprintf(text, sizeof text, "%04d-%02d-%02dT00:00:00Z", year, month, day);
        return parseIsoInstant(text);
    };
    for (const auto& [year, month, last] : {std::tuple{2026, 1, 31},
                                            {2026, 2, 28},
                                            {2026, 3, 31},
                                            {2026, 4, 30},
                                            {2026, 5, 31},
                                            {2026, 6, 30},
                                            {2026, 7, 31},
                                            {2026, 8, 31},
                                            {2026, 9, 30},
                                            {2026, 10, 31},
                                            {2026, 11, 30},
                                            {2000, 2, 29},
                                            {1900, 2, 28}}) {
        const std::optional<UnixNanoseconds> end = midnight(year, month, last);
        ASSERT_TRUE(end) << year << "-" << month << "-" << last;
        char text[32];
        std::snprintf(text, sizeof text, "%04d-%02d-%02dT00:00:00.000Z", year, month, last);
        EXPECT_EQ(utcAtSample(*end, 0, 8000), text);
        EXPECT_EQ(*midnight(year, month + 1, 1) - *end, 86400LL * 1000000000) << year << "-" << month;
        EXPECT_FALSE(midnight(year, month, last + 1)) << year << "-" << month << "-" << last + 1;
    }
}

// The start's own fraction is added before rounding, so 999.6 ms carries into the next second. Ten
// days at 48000 Hz are 41472000000 samples, more than 32 bits hold, hence the LL; the 24 extra
// samples are half a millisecond.
TEST(UtcTime, SampleTimesRoundToTheMillisecondInIntegers)
{
    const UnixNanoseconds start = *parseIsoInstant("2026-12-24T10:15:00Z");
    EXPECT_EQ(utcAtSample(start, 0, 11025), "2026-12-24T10:15:00.000Z");
    // 256 samples at 8000 Hz: exactly 32 ms; at 11025 Hz 23.2199.. ms.
    EXPECT_EQ(utcAtSample(start, 256, 8000), "2026-12-24T10:15:00.032Z");
    EXPECT_EQ(utcAtSample(start, 256, 11025), "2026-12-24T10:15:00.023Z");
    // Half a millisecond goes up: 4 samples at 8000 Hz are 0.5 ms.
    EXPECT_EQ(utcAtSample(start, 4, 8000), "2026-12-24T10:15:00.001Z");
    EXPECT_EQ(utcAtSample(start - 1000000000, 4, 8000), "2026-12-24T10:14:59.001Z");
    // A start with its own fraction, and the day, month and year rolling over.
    EXPECT_EQ(utcAtSample(start + 999600000, 0, 48000), "2026-12-24T10:15:01.000Z");
    const UnixNanoseconds evening = *parseIsoInstant("2026-12-31T23:59:59Z");
    EXPECT_EQ(utcAtSample(evening, 48000, 48000), "2027-01-01T00:00:00.000Z");
    // Ten days of samples at 48000 Hz: no drift from accumulated sums.
    EXPECT_EQ(utcAtSample(start, 48000LL * 86400 * 10 + 24, 48000), "2027-01-03T10:15:00.001Z");
    // This instant is -1 ms from the epoch. It must split into second -1 and 999 ms; division that
    // truncates towards zero would give second 0 and a negative remainder.
    EXPECT_EQ(utcAtSample(*parseIsoInstant("1969-12-31T23:59:59.999Z"), 0, 8000), "1969-12-31T23:59:59.999Z");
    // utcText leaves out the fraction on a whole second, whereas utcAtSample writes .000; when
    // there is one, it is padded to three digits, as .007 below.
    EXPECT_EQ(utcText(start), "2026-12-24T10:15:00Z");
    EXPECT_EQ(utcText(start + 7000000), "2026-12-24T10:15:00.007Z");
}

TEST(UtcTime, TheCalendarRoundTrips)
{
    const auto roundTrips = [](std::int64_t days) {
        std::int64_t year = 0;
        int month = 0;
        int day = 0;
        civilFromDays(days, year, month, day);
        return isCalendarDate(year, month, day) && daysFromCivil(year, month, day) == days;
    };
    // Every day of two 400-year eras, their century days among them, and a
    // sparse sweep far beyond.
    for (std::int64_t days = -146097 - 730; days <= 146097 + 730; days++)
        ASSERT_TRUE(roundTrips(days)) << days;
    for (std::int64_t days = -800000; days <= 800000; days += 97)
        ASSERT_TRUE(roundTrips(days)) << days;
    EXPECT_EQ(utcText(daysFromCivil(2100, 2, 28) * 86400 * std::int64_t{1000000000}), "2100-02-28T00:00:00Z");
    EXPECT_EQ(utcText(daysFromCivil(2100, 3, 1) * 86400 * std::int64_t{1000000000}), "2100-03-01T00:00:00Z");
}

struct NameCase {
    const char* name;
    const char* zone;
    const char* start;  // as utcText gives it, or "" for none
    const char* source;
};

TEST(StartTime, EachRecordersFileNames)
{
    if (!isKnownTimeZone("Europe/Berlin"))
        GTEST_SKIP() << "no time zone database here (Debian: tzdata)";
    // SDR++ puts the time before the date, and the day first: 11-15-00_24-12-2026 is 11:15 on 24
    // December, which is 10:15 UTC from Berlin and 16:15 UTC from New York. For the doubled hour
    // in October, summer time (+2) makes 02:30 into 00:30 UTC; the second pass would be 01:30.
    const NameCase cases[] = {
        {"satnogs_10123456_2026-12-24T10-15-00.ogg", "", "2026-12-24T10:15:00Z", "the file name (SatNOGS)"},
        {"/data/obs/satnogs_7_2026-06-01T23-59-59.wav", "", "2026-06-01T23:59:59Z", "the file name (SatNOGS)"},
        {"gqrx_20261224_101500_145800000.wav", "", "2026-12-24T10:15:00Z", "the file name (gqrx)"},
        {"gqrx_20261224_101500_145800000-converted.wav", "", "2026-12-24T10:15:00Z", "the file name (gqrx)"},
        // SDR++ names hold local time: Berlin is one hour ahead in winter,
        // two in summer.
        {"audio_145800000Hz_11-15-00_24-12-2026.wav", "Europe/Berlin", "2026-12-24T10:15:00Z",
         "the file name (SDR++, local time in Europe/Berlin)"},
        {"kv52 pass_437525000Hz_11-15-00_24-06-2026.wav", "Europe/Berlin", "2026-06-24T09:15:00Z",
         "the file name (SDR++, local time in Europe/Berlin)"},
        {"audio_145800000Hz_11-15-00_24-12-2026.wav", "America/New_York", "2026-12-24T16:15:00Z",
         "the file name (SDR++, local time in America/New_York)"},
        {"audio_145800000Hz_11-15-00_24-12-2026.wav", "UTC", "2026-12-24T11:15:00Z",
         "the file name (SDR++, local time in UTC)"},
        // 02:30 on the last Sunday of March is skipped by Berlin's clocks; 02:30
        // on the last Sunday of October comes twice, the first time in summer time.
        {"audio_145800000Hz_02-30-00_29-03-2026.wav", "Europe/Berlin", "", ""},
        {"audio_145800000Hz_02-30-00_25-10-2026.wav", "Europe/Berlin", "2026-10-25T00:30:00Z",
         "the file name (SDR++, local time in Europe/Berlin)"},
        {"pass-2026-12-24T10:15:00Z.wav", "", "2026-12-24T10:15:00Z", "the file name (ISO 8601)"},
        {"KV52_20261224T101500.5Z.flac", "", "2026-12-24T10:15:00.500Z", "the file name (ISO 8601)"},
        // A name that looks like a recorder's but holds no real time, and plain names.
        {"gqrx_20261324_101500_145800000.wav", "", "", ""},
        {"satnogs_1_2026-02-30T10-15-00.ogg", "", "", ""},
        {"pass-2026-12-24T10:15:00.wav", "", "", ""},
        {"pass1.wav", "", "", ""},
    };
    for (const NameCase& c : cases) {
        const RecordingStart start = startFromFileName(c.name, c.zone);
        // A missing start becomes empty text, so one comparison covers both outcomes, and a start
        // found where none is due is printed in the failure.
        EXPECT_EQ(start.instant ? utcText(*start.instant) : "", c.start) << c.name << " " << c.zone;
        EXPECT_EQ(start.source, c.source) << c.name;
    }
}

TEST(StartTime, MetadataMustStateTheZone)
{
    EXPECT_EQ(utcText(*startFromMetadata("2026-12-24T10:15:00Z", "").instant), "2026-12-24T10:15:00Z");
    EXPECT_EQ(startFromMetadata(" 2026-12-24T12:15:00+02:00 ", "").source, "the file's date (metadata)");
    // The bare date gives no instant, so the description is used instead. The instant is found in
    // the middle of free text, with a comma straight after its Z.
    const RecordingStart described = startFromMetadata("2026-12-24", "KV-52 pass, AOS 2026-12-24T10:15:00Z, 145.8 MHz");
    EXPECT_EQ(utcText(*described.instant), "2026-12-24T10:15:00Z");
    EXPECT_EQ(described.source, "the file's Broadcast WAV description (metadata)");
    // A date, or a time without its zone, says no instant.
    EXPECT_FALSE(startFromMetadata("2026-12-24", "").instant);
    EXPECT_FALSE(startFromMetadata("2026-12-24T10:15:00", "recorded 2026-12-24T10:15:00 local").instant);
}

TEST(StartTime, TimeZoneNamesStayInTheDatabase)
{
    if (!isKnownTimeZone("Europe/Berlin"))
        GTEST_SKIP() << "no time zone database here (Debian: tzdata)";
    EXPECT_TRUE(isKnownTimeZone("UTC"));
    // A name must lead to an actual zone: absolute paths, steps upwards even behind a real region,
    // a region by itself, a trailing newline and the database's own zone.tab table are all
    // refused.
    for (const char* bad : {"Mars/Olympus_Mons", "", "/etc/passwd", "../../../etc/passwd", "Europe/../../etc/passwd",
                            "Europe", "Europe/Berlin\n", "zone.tab"})
        EXPECT_FALSE(isKnownTimeZone(bad)) << bad;
}

}  // namespace
