// What the command line says of IQ recordings: a headerless one's type and
// rate, and how the carrier is demodulated.
#pragma once

#include "iq_samples.h"

#include <cstdint>
#include <optional>
#include <string>

inline constexpr double kDefaultFmBandwidthHz = 12500.0;  // a narrow-band FM channel
inline constexpr double kCarrierSearchHz = 20000.0;       // searched either side of the centre
inline constexpr double kMostIqRate = 1e9;                // complex samples a second

struct IqChoice {
    std::optional<IqSampleType> forced;  // --iq TYPE: the input is headerless IQ
    double rate = 0.0;                   // --rate, for it
    double carrierOffsetHz = 0.0;        // --carrier-offset: where the search is centred
    double fmBandwidthHz = 0.0;          // --fm-bandwidth; 0: kDefaultFmBandwidthHz
    std::int32_t audioRate = 0;          // --audio-rate; 0: by FFTLEN (iqAudioRateFor)
    bool fixedCarrier = false;           // --fixed-carrier: demodulate where the search is centred
    // Without --audio-rate, the rate the tool's FFTLEN suits (0: kConvertAudioRate).
    std::int32_t suitedAudioRate = 0;

    // Whether any option of the demodulator was given.
    bool tuned() const { return carrierOffsetHz != 0.0 || fmBandwidthHz != 0.0 || audioRate != 0 || fixedCarrier; }
};

// The audio rate an FFT length of n suits: chunks of about 21 ms, as 256
// at 12000 Hz and 1024 at 48000 Hz are, from 8000 to 48000 Hz.
std::int32_t iqAudioRateFor(std::int64_t n);
// satbeep-convert's, which has no FFTLEN: that of 256.
inline constexpr std::int32_t kConvertAudioRate = 12000;

// The choice as words after the channel's (",iq=cu8,rate=1024000,..."),
// only those given, so that audio keeps its old text; and read back from
// the start of such words. False where a word is none of them.
std::string iqChoiceText(const IqChoice& choice);
bool readIqChoiceText(const std::string& text, IqChoice& choice);
