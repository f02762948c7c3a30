// The complex sample types receivers record, and their bytes as complex
// floats at full scale 1.0.
#pragma once

#include <complex>
#include <cstddef>
#include <optional>
#include <string>

enum class IqSampleType {
    Cu8,     // unsigned 8-bit I, Q, centred on 127.5 (rtl_sdr)
    Ci8,     // signed 8-bit
    Ci16Le,  // signed 16-bit, little-endian
    Ci16Be,
    Cf32Le,  // IEEE float, little-endian (gqrx)
    Cf32Be,
};

// The type of --iq's word: cu8, ci8, ci16 or cf32 (little-endian).
std::optional<IqSampleType> iqTypeOfOption(const std::string& word);
// The type of a SigMF core:datatype: cu8, ci8, ci16_le, ci16_be, cf32_le, cf32_be.
std::optional<IqSampleType> iqTypeOfSigmf(const std::string& datatype);
// The --iq word for a type ("ci16", ...; big-endian types as SigMF names them).
std::string iqTypeName(IqSampleType type);

// Bytes of one complex sample.
std::size_t iqSampleBytes(IqSampleType type);

// `count` complex samples at `bytes` into `to`. Integers are scaled so that
// full scale is 1.0 (8-bit by 128, 16-bit by 32768); a float that is not
// finite becomes 0, and one beyond +-1e6 is held there, so that one bad
// sample cannot poison the filters.
void iqSamplesOf(IqSampleType type, const unsigned char* bytes, std::size_t count, std::complex<float>* to);
