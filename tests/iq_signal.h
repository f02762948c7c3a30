// IQ recordings made the way a transmitter and a receiver's front end make
// them, for the tests and the benchmark: an audio pass FM-modulated onto a
// carrier that moves through a Doppler curve, noise at a carrier-to-noise
// ratio, quantised to a recorder's sample type. Deliberately plain, and
// sharing nothing with the tools' demodulator.
#pragma once

#include <complex>
#include <cstdint>
#include <string>
#include <vector>

struct IqSignalPlan {
    double rate = 96000.0;        // complex samples a second
    double deviationHz = 6250.0;  // frequency deviation of a full-scale audio sample
    double offsetHz = 0.0;        // the carrier's offset from the centre at the pass's middle
    double dopplerHz = 0.0;       // the Doppler curve's reach either side
    double dopplerSlope = 100.0;  // its steepest change, Hz/s, at the middle
    double cnrDb = 30.0;          // carrier to noise within noiseBandwidthHz
    double noiseBandwidthHz = 12500.0;
    double amplitude = 0.5;  // the carrier's, of full scale
    // Where the carrier is keyed on, in audio samples [first, end); empty: always on.
    std::vector<std::pair<std::int64_t, std::int64_t>> keyed;
    std::uint64_t seed = 7;
};

// The carrier's offset from the centre, Hz, `t` seconds from the pass's middle:
// a low orbit's curve, steepest at the closest approach.
double dopplerAt(const IqSignalPlan& plan, double t);

// The complex samples of an audio pass (levels of `bits` bits at `audioRate`).
std::vector<std::complex<double>> modulatePass(const IqSignalPlan& plan, const std::vector<std::int32_t>& audio,
                                               int bits, double audioRate);

// The samples as a recorder writes them: "cu8", "ci8", "ci16" or "cf32",
// interleaved I and Q, little-endian; full scale 1.0, clipped.
std::string iqBytes(const std::vector<std::complex<double>>& samples, const std::string& type);
