/*
 * Turns interleaved frames, as left-justified integers or as floating-point samples, into the
 * bytes the decoder reads. Both converters take one channel or the mean of all, round to the
 * nearest level and pass it to store, which clips it, counts the clip in the caller's rule and
 * writes the two bytes. Unsigned 8-bit output goes round that path, as it needs neither rounding
 * nor clipping.
 */
#include "level_rule.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

std::optional<ChannelChoice> parseChannelChoice(const char* text)
{
    if (std::strcmp(text, "mix") == 0)
        return ChannelChoice{1, true};
    // The first character test turns away empty text, a sign and a leading zero; at most four
    // digits keep atoi in range. "12" and "9999" pass, "01", "2x" and "10000" do not.
    if (*text < '1' || *text > '9' || std::strspn(text, "0123456789") != std::strlen(text) || std::strlen(text) > 4)
        return std::nullopt;
    return ChannelChoice{std::atoi(text), false};
}

namespace {

// numerator / denominator rounded to nearest, ties to even (denominator > 0).
std::int64_t roundedQuotient(std::int64_t numerator, std::int64_t denominator)
{
    std::int64_t quotient = numerator / denominator;
    std::int64_t remainder = numerator % denominator;
    // Division truncates toward zero, so a negative remainder is moved into 0 .. denominator - 1
    // for the tie test below. -98304 / 65536 gives -1 and -32768, which becomes -2 and 32768: a
    // tie, and -2 is even, so it stays.
    if (remainder < 0) {  // floor division
        quotient--;
        remainder += denominator;
    }
    if (2 * remainder > denominator || (2 * remainder == denominator && (quotient & 1) != 0))
        quotient++;
    return quotient;
}

void store(LevelRule& rule, std::int64_t level, unsigned char* out, std::size_t i)
{
    // Rounding alone can leave the range: 2147483647 / 65536 rounds to 32768, which is stored as
    // 32767 and counted.
    if (level > 32767 || level < -32768) {
        rule.clipped++;
        level = level > 0 ? 32767 : -32768;
    }
    const auto word = static_cast<std::uint16_t>(level);
    out[2 * i] = static_cast<unsigned char>(word & 0xFF);
    out[2 * i + 1] = static_cast<unsigned char>(word >> 8);
}

}  // namespace

void levelsFromIntegers(LevelRule& rule, const std::int32_t* samples, std::size_t frames, unsigned char* out)
{
    const auto channels = static_cast<std::size_t>(rule.channels);
    const std::size_t pick = static_cast<std::size_t>(rule.choice.channel - 1);
    for (std::size_t i = 0; i < frames; i++) {
        const std::int32_t* frame = samples + i * channels;
        if (rule.eightBitOut) {
            out[i] = static_cast<unsigned char>((frame[pick] >> 24) + 128);
            continue;
        }
        if (!rule.choice.mix) {
            store(rule, roundedQuotient(frame[pick], 65536), out, i);
            continue;
        }
        // The sum is 64 bits wide so that adding channels cannot overflow 32 bits, and the mean is
        // rounded once, by the single division below.
        std::int64_t sum = 0;
        for (std::size_t c = 0; c < channels; c++)
            sum += frame[c];
        store(rule, roundedQuotient(sum, static_cast<std::int64_t>(channels) * 65536), out, i);
    }
}

void levelsFromFloats(LevelRule& rule, const double* samples, std::size_t frames, unsigned char* out)
{
    const auto channels = static_cast<std::size_t>(rule.channels);
    const std::size_t pick = static_cast<std::size_t>(rule.choice.channel - 1);
    for (std::size_t i = 0; i < frames; i++) {
        const double* frame = samples + i * channels;
        double value = frame[pick];
        if (rule.choice.mix) {
            double sum = 0.0;
            for (std::size_t c = 0; c < channels; c++)
                sum += frame[c];
            value = sum / static_cast<double>(channels);
        }
        // Times 2^15 is exact; the comparisons keep the conversion in range.
        const double scaled = value * 32768.0;
        // Values far outside are pinned one step beyond the 16-bit range, not at its edge, so that
        // store still sees and counts them as clipped.
        std::int64_t level = 0;
        if (std::isnan(scaled))
            rule.clipped++;  // no level at all: silence, counted with the clipped
        else if (scaled >= 32768.0)
            level = 32768;
        else if (scaled < -32769.0)
            level = -32769;
        else
            level = static_cast<std::int64_t>(std::nearbyint(scaled));
        store(rule, level, out, i);
    }
}
