#include "iq_samples.h"

#include <bit>
#include <cstdint>
#include <cstring>

std::optional<IqSampleType> iqTypeOfOption(const std::string& word)
{
    if (word == "cu8")
        return IqSampleType::Cu8;
    if (word == "ci8")
        return IqSampleType::Ci8;
    if (word == "ci16")
        return IqSampleType::Ci16Le;
    if (word == "cf32")
        return IqSampleType::Cf32Le;
    return std::nullopt;
}

std::optional<IqSampleType> iqTypeOfSigmf(const std::string& datatype)
{
    if (datatype == "cu8")
        return IqSampleType::Cu8;
    if (datatype == "ci8")
        return IqSampleType::Ci8;
    if (datatype == "ci16_le")
        return IqSampleType::Ci16Le;
    if (datatype == "ci16_be")
        return IqSampleType::Ci16Be;
    if (datatype == "cf32_le")
        return IqSampleType::Cf32Le;
    if (datatype == "cf32_be")
        return IqSampleType::Cf32Be;
    return std::nullopt;
}

std::string iqTypeName(IqSampleType type)
{
    switch (type) {
    case IqSampleType::Cu8:
        return "cu8";
    case IqSampleType::Ci8:
        return "ci8";
    case IqSampleType::Ci16Le:
        return "ci16";
    case IqSampleType::Ci16Be:
        return "ci16_be";
    case IqSampleType::Cf32Le:
        return "cf32";
    case IqSampleType::Cf32Be:
        return "cf32_be";
    }
    return "";
}

std::size_t iqSampleBytes(IqSampleType type)
{
    switch (type) {
    case IqSampleType::Cu8:
    case IqSampleType::Ci8:
        return 2;
    case IqSampleType::Ci16Le:
    case IqSampleType::Ci16Be:
        return 4;
    case IqSampleType::Cf32Le:
    case IqSampleType::Cf32Be:
        return 8;
    }
    return 0;
}

namespace {

float sixteenBit(const unsigned char* at, bool big)
{
    const auto word = static_cast<std::uint16_t>(big ? (at[0] << 8) | at[1] : (at[1] << 8) | at[0]);
    return static_cast<float>(static_cast<std::int16_t>(word)) / 32768.0f;
}

float thirtyTwoBitFloat(const unsigned char* at, bool big)
{
    float value = 0.0f;
    if (big == (std::endian::native == std::endian::big)) {
        std::memcpy(&value, at, sizeof value);
    } else {
        const unsigned char swapped[4] = {at[3], at[2], at[1], at[0]};
        std::memcpy(&value, swapped, sizeof value);
    }
    // Not a number or infinite: x - x is no 0 for them alone.
    if (value - value != 0.0f)
        return 0.0f;
    // Bounded, so that no sum in the filters can overflow.
    constexpr float kMost = 1e6f;
    return value > kMost ? kMost : value < -kMost ? -kMost : value;
}

}  // namespace

void iqSamplesOf(IqSampleType type, const unsigned char* bytes, std::size_t count, std::complex<float>* to)
{
    switch (type) {
    case IqSampleType::Cu8:
        for (std::size_t i = 0; i < count; i++)
            to[i] = {(bytes[2 * i] - 127.5f) / 128.0f, (bytes[2 * i + 1] - 127.5f) / 128.0f};
        return;
    case IqSampleType::Ci8:
        for (std::size_t i = 0; i < count; i++)
            to[i] = {static_cast<float>(static_cast<std::int8_t>(bytes[2 * i])) / 128.0f,
                     static_cast<float>(static_cast<std::int8_t>(bytes[2 * i + 1])) / 128.0f};
        return;
    case IqSampleType::Ci16Le:
    case IqSampleType::Ci16Be:
        for (std::size_t i = 0; i < count; i++)
            to[i] = {sixteenBit(bytes + 4 * i, type == IqSampleType::Ci16Be),
                     sixteenBit(bytes + 4 * i + 2, type == IqSampleType::Ci16Be)};
        return;
    case IqSampleType::Cf32Le:
    case IqSampleType::Cf32Be:
        for (std::size_t i = 0; i < count; i++)
            to[i] = {thirtyTwoBitFloat(bytes + 8 * i, type == IqSampleType::Cf32Be),
                     thirtyTwoBitFloat(bytes + 8 * i + 4, type == IqSampleType::Cf32Be)};
        return;
    }
}
