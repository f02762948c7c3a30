/*
 * Reduces interleaved frames to one channel of levels the decoder can read, and turns the channel
 * choice into text and back. For each frame a channel is picked or all are averaged, the result
 * optionally passes the DC blocker, and then it is rounded, clipped and stored as a little-endian
 * word, or as a byte for eightBitOut. The LevelRule carries state from call to call, namely the
 * blocker's last values and the clipped count, so the blocks of one recording must go through the
 * same rule in order.
 */
#include "level_rule.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

const char kDcBlockWord[] = ",dc-block";

}  // namespace

std::optional<ChannelChoice> parseChannelChoice(const char* text)
{
    if (std::strcmp(text, "mix") == 0)
        return ChannelChoice{1, true};
    // The first digit may not be 0, which also turns away empty text, signs and spaces. Four
    // digits at most keep atoi in range: "9999" is a channel, "10000" is none. Whether the
    // recording has that channel is not checked here.
    if (*text < '1' || *text > '9' || std::strspn(text, "0123456789") != std::strlen(text) || std::strlen(text) > 4)
        return std::nullopt;
    return ChannelChoice{std::atoi(text), false};
}

std::string channelChoiceText(const ChannelChoice& choice)
{
    return (choice.mix ? std::string("mix") : std::to_string(choice.channel)) + (choice.dcBlock ? kDcBlockWord : "") +
           iqChoiceText(choice.iq);
}

std::optional<ChannelChoice> choiceOfText(const std::string& text)
{
    // Without a comma the whole text is the channel and the rest is empty.
    const std::size_t comma = std::min(text.find(','), text.size());
    std::optional<ChannelChoice> choice = parseChannelChoice(text.substr(0, comma).c_str());
    std::string rest = text.substr(comma);
    // The DC word is looked for only directly after the channel, where channelChoiceText puts it:
    // "2,dc-block" is channel 2 with the blocker on.
    if (choice && rest.starts_with(kDcBlockWord)) {
        choice->dcBlock = true;
        rest.erase(0, std::strlen(kDcBlockWord));
    }
    if (choice && !readIqChoiceText(rest, choice->iq))
        return std::nullopt;
    return choice;
}

namespace {

// numerator / denominator rounded to nearest, ties to even (denominator > 0).
std::int64_t roundedQuotient(std::int64_t numerator, std::int64_t denominator)
{
    std::int64_t quotient = numerator / denominator;
    std::int64_t remainder = numerator % denominator;
    // C++ division truncates towards zero, so a negative remainder is moved to the floor. For
    // -98304 / 65536 the quotient -1 and remainder -32768 become -2 and 32768; that is a tie, -2
    // is even, and so -1.5 rounds to -2.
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
    // Each clipped sample counts once. The largest 32-bit sample, 2147483647, rounds to 32768 and
    // so is stored as 32767 and counted.
    if (level > 32767 || level < -32768) {
        rule.clipped++;
        level = level > 0 ? 32767 : -32768;
    }
    // The conversion to unsigned wraps modulo 65536, which gives the two's complement bits: -2
    // becomes 0xFFFE, stored as FE FF.
    const auto word = static_cast<std::uint16_t>(level);
    out[2 * i] = static_cast<unsigned char>(word & 0xFF);
    out[2 * i + 1] = static_cast<unsigned char>(word >> 8);
}

constexpr double kBlockerInputLimit = 65536.0;

// A level in 16-bit units rounded to nearest, ties to even; the comparisons
// keep the conversion in range, and store clips what lies beyond it.
std::int64_t nearestLevel(LevelRule& rule, double scaled)
{
    if (std::isnan(scaled)) {
        rule.clipped++;  // no level at all: silence, counted with the clipped
        return 0;
    }
    // The values returned here lie just outside the range, so that store still sees them as
    // clipped and counts them. Converting a huge double straight to an integer would be undefined.
    if (scaled >= 32768.0)
        return 32768;
    if (scaled < -32769.0)
        return -32769;
    return static_cast<std::int64_t>(std::nearbyint(scaled));
}

}  // namespace

DcBlocker dcBlocker(std::int32_t sampleRate)
{
    constexpr double kTwoPi = 6.283185307179586;
    DcBlocker blocker;
    blocker.on = true;
    // At 48000 Hz the coefficient is about 0.99739 and the gain about 0.99869. The rate must be
    // above 0.
    blocker.coefficient = 1.0 / (1.0 + kTwoPi * kDcBlockCornerHz / static_cast<double>(sampleRate));
    blocker.gain = (1.0 + blocker.coefficient) / 2.0;
    return blocker;
}

double blockDc(DcBlocker& blocker, double level)
{
    // Taking the first level as the previous input makes the first difference 0, so a constant
    // input of 1000 gives 0 from the first sample on.
    if (!blocker.started) {
        blocker.started = true;
        blocker.lastIn = level;
    }
    blocker.lastOut = blocker.gain * (level - blocker.lastIn) + blocker.coefficient * blocker.lastOut;
    blocker.lastIn = level;
    return blocker.lastOut;
}

void levelsFromIntegers(LevelRule& rule, const std::int32_t* samples, std::size_t frames, unsigned char* out)
{
    const auto channels = static_cast<std::size_t>(rule.channels);
    // Channels count from 1 and the index from 0, so choice.channel must lie in 1 to channels.
    const std::size_t pick = static_cast<std::size_t>(rule.choice.channel - 1);
    for (std::size_t i = 0; i < frames; i++) {
        const std::int32_t* frame = samples + i * channels;
        // This branch comes before the 8-bit one and writes two bytes a sample, so eightBitOut
        // must be false when the blocker is on; LevelStream::blockDc sees to that.
        if (rule.dc.on) {
            std::int64_t sum = frame[pick];
            if (rule.choice.mix) {
                sum = 0;
                for (std::size_t c = 0; c < channels; c++)
                    sum += frame[c];
            }
            // The 65536 undoes the left justification. The level enters the blocker unrounded, so
            // it is rounded just once, after the filter.
            const double divisor = (rule.choice.mix ? static_cast<double>(channels) : 1.0) * 65536.0;
            store(rule, nearestLevel(rule, blockDc(rule.dc, static_cast<double>(sum) / divisor)), out, i);
            continue;
        }
        if (rule.eightBitOut) {
            // The shift leaves -128 to 127, and adding 128 makes it the unsigned byte 0 to 255.
            // The mix flag is not looked at here.
            out[i] = static_cast<unsigned char>((frame[pick] >> 24) + 128);
            continue;
        }
        if (!rule.choice.mix) {
            store(rule, roundedQuotient(frame[pick], 65536), out, i);
            continue;
        }
        // Summed in 64 bits, since two full-scale channels already overflow 32. Sum and mean share
        // one rounding: 16-bit levels 1 and 2 give 196608 / 131072, which is 1.5 and rounds to 2.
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
        // Read even when mixing, so the channel number has to be valid then too.
        double value = frame[pick];
        if (rule.choice.mix) {
            double sum = 0.0;
            for (std::size_t c = 0; c < channels; c++)
                sum += frame[c];
            value = sum / static_cast<double>(channels);
        }
        // Times 2^15 is exact.
        double scaled = value * 32768.0;
        if (rule.dc.on) {
            // What is no level, or lies far past full scale, would stay in
            // the blocker's state for a long while: a NaN is silence counted
            // with the clipped, the rest is held at twice full scale.
            if (std::isnan(scaled)) {
                rule.clipped++;
                scaled = 0.0;
            } else if (std::fabs(scaled) > kBlockerInputLimit) {
                // Holding the input is not counted as clipping; the sample counts only if the
                // blocker's output is still out of range.
                scaled = std::copysign(kBlockerInputLimit, scaled);
            }
            scaled = blockDc(rule.dc, scaled);
        }
        // Without the blocker, a NaN becomes a counted 0 here, and 1.0 scales to 32768, which is
        // stored as 32767 and counted.
        store(rule, nearestLevel(rule, scaled), out, i);
    }
}
