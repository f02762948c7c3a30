/*
 * Turns raw IQ bytes into complex floats and maps sample types to and from their names. One table
 * ties each type to its names and its size, and the lookups by word, by SigMF name and by type all
 * search it. A caller gets a type from a name, sizes its buffer with iqSampleBytes and hands the
 * bytes to iqSamplesOf, which picks the conversion by type. The byte order is part of the type, so
 * the host's own order does not affect the result.
 */
#include "iq_samples.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace {

// Each type's --iq word (none for the big-endian ones), its SigMF name and
// the bytes of one sample.
struct TypeNames {
    IqSampleType type;
    const char* option;
    const char* sigmf;
    std::size_t bytes;
};
// A new sample type needs a row here and a case in iqSamplesOf.
constexpr TypeNames kTypes[] = {
    {IqSampleType::Cu8, "cu8", "cu8", 2},         {IqSampleType::Ci8, "ci8", "ci8", 2},
    {IqSampleType::Ci16Le, "ci16", "ci16_le", 4}, {IqSampleType::Ci16Be, nullptr, "ci16_be", 4},
    {IqSampleType::Cf32Le, "cf32", "cf32_le", 8}, {IqSampleType::Cf32Be, nullptr, "cf32_be", 8},
};

const TypeNames& namesOf(IqSampleType type)
{
    for (const TypeNames& names : kTypes) {
        if (names.type == type)
            return names;
    }
    // A type without a row would be taken for the first one, cu8 with 2 bytes a sample.
    return kTypes[0];
}

}  // namespace

std::optional<IqSampleType> iqTypeOfOption(const std::string& word)
{
    for (const TypeNames& names : kTypes) {
        // The null test must come first, since comparing a std::string with a null pointer is
        // undefined.
        if (names.option != nullptr && word == names.option)
            return names.type;
    }
    return std::nullopt;
}

std::optional<IqSampleType> iqTypeOfSigmf(const std::string& datatype)
{
    for (const TypeNames& names : kTypes) {
        if (datatype == names.sigmf)
            return names.type;
    }
    return std::nullopt;
}

std::string iqTypeName(IqSampleType type)
{
    const TypeNames& names = namesOf(type);
    // Ci16Le gives "ci16" but Ci16Be gives "ci16_be", a word iqTypeOfOption does not accept.
    return names.option != nullptr ? names.option : names.sigmf;
}

std::size_t iqSampleBytes(IqSampleType type)
{
    return namesOf(type).bytes;
}

namespace {

float sixteenBit(const unsigned char* at, bool big)
{
    // Built by shifts, so it works on any host and at any alignment. The little-endian bytes 00 80
    // make 0x8000, which is -32768 as a signed word and so -1.0; FF 7F makes 32767, just under
    // 1.0.
    const auto word = static_cast<std::uint16_t>(big ? (at[0] << 8) | at[1] : (at[1] << 8) | at[0]);
    return static_cast<float>(static_cast<std::int16_t>(word)) / 32768.0f;
}

float thirtyTwoBitFloat(const unsigned char* at, bool big)
{
    float value = 0.0f;
    // If the bytes are in the host's order they are copied as they stand, otherwise reversed
    // first. memcpy is used because the address need not be aligned for a float.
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

// The caller provides count times iqSampleBytes(type) bytes and room for count values; neither is
// checked here.
void iqSamplesOf(IqSampleType type, const unsigned char* bytes, std::size_t count, std::complex<float>* to)
{
    switch (type) {
    case IqSampleType::Cu8:
        // The centre lies between two byte values, so no byte gives exactly 0: 127 becomes
        // -0.00390625 and 128 becomes +0.00390625. The ends, 0 and 255, become -0.99609375 and
        // +0.99609375.
        for (std::size_t i = 0; i < count; i++)
            to[i] = {(bytes[2 * i] - 127.5f) / 128.0f, (bytes[2 * i + 1] - 127.5f) / 128.0f};
        return;
    case IqSampleType::Ci8:
        // The cast to a signed byte makes 0x80 into -128, which gives -1.0; 127 gives 0.9921875.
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
