/*
 * Turns audio levels into the complex samples of a noisy FM carrier, and those samples into the
 * bytes of a recorder's file. For each output sample modulatePass interpolates the audio, adds its
 * deviation to the frequency dopplerAt gives, sums that into a phase and adds Gaussian noise;
 * iqBytes then scales the result to one sample type. Nothing is kept between calls, and the noise
 * generator is seeded by the plan, so the same plan and audio give the same samples again.
 */
#include "iq_signal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <random>

double dopplerAt(const IqSignalPlan& plan, double t)
{
    // Without this, h would be 0 and t = 0 would divide 0 by 0.
    if (plan.dopplerHz == 0.0)
        return plan.offsetHz;
    // f = -D x / sqrt(x^2 + h^2), x = t: steepest slope D / h at t = 0.
    const double h = plan.dopplerHz / plan.dopplerSlope;
    return plan.offsetHz - plan.dopplerHz * t / std::sqrt(t * t + h * h);
}

std::vector<std::complex<double>> modulatePass(const IqSignalPlan& plan, const std::vector<std::int32_t>& audio,
                                               int bits, double audioRate)
{
    const double fullScale = bits == 8 ? 128.0 : 32768.0;
    const auto count = static_cast<std::size_t>(std::llround(audio.size() * plan.rate / audioRate));
    const double middle = count / plan.rate / 2.0;
    std::vector<std::complex<double>> out(count);
    std::mt19937_64 random(plan.seed);
    std::normal_distribution<double> gauss(0.0, 1.0);
    // Noise of the given ratio within the bandwidth, spread over the whole rate.
    const double noisePower =
        plan.amplitude * plan.amplitude / std::pow(10.0, plan.cnrDb / 10.0) * (plan.rate / plan.noiseBandwidthHz);
    const double sigma = std::sqrt(noisePower / 2.0);
    double phase = 0.0;
    std::size_t keyedAt = 0;
    for (std::size_t i = 0; i < count; i++) {
        const double t = i / plan.rate;
        // The audio between its samples, linearly.
        const double at = t * audioRate;
        const auto k = static_cast<std::size_t>(at);
        const double frac = at - k;
        const double a0 = k < audio.size() ? audio[k] / fullScale : 0.0;
        const double a1 = k + 1 < audio.size() ? audio[k + 1] / fullScale : a0;
        const double level = a0 + (a1 - a0) * frac;
        const double frequency = dopplerAt(plan, t - middle) + plan.deviationHz * level;
        // The phase is summed, not computed from t, so a changing frequency leaves no jump in it;
        // wrapping keeps it small and precise.
        phase = std::fmod(phase + 2.0 * std::numbers::pi * frequency / plan.rate, 2.0 * std::numbers::pi);
        bool on = plan.keyed.empty();
        // keyedAt moves forward only, so the ranges must be in ascending order.
        while (!on && keyedAt < plan.keyed.size() && plan.keyed[keyedAt].second <= static_cast<std::int64_t>(k))
            keyedAt++;
        if (!on && keyedAt < plan.keyed.size())
            on = plan.keyed[keyedAt].first <= static_cast<std::int64_t>(k);
        const std::complex<double> carrier = on ? std::polar(plan.amplitude, phase) : 0.0;
        out[i] = carrier + std::complex<double>(sigma * gauss(random), sigma * gauss(random));
    }
    return out;
}

std::string iqBytes(const std::vector<std::complex<double>>& samples, const std::string& type)
{
    std::string bytes;
    auto put = [&](double v) {
        if (type == "cf32") {
            const auto f = static_cast<float>(v);
            char raw[4];
            std::memcpy(raw, &f, 4);
            bytes.append(raw, 4);
        } else if (type == "ci16") {
            // Clamped before the cast: 1.2 gives 32767 instead of wrapping.
            const auto s = static_cast<std::int16_t>(std::clamp(std::lround(v * 32767.0), -32768L, 32767L));
            bytes.push_back(static_cast<char>(s & 0xff));
            bytes.push_back(static_cast<char>((s >> 8) & 0xff));
        } else if (type == "ci8") {
            bytes.push_back(static_cast<char>(std::clamp(std::lround(v * 127.0), -128L, 127L)));
        } else {
            // -1 gives 0, 0 gives 128 and 1 gives 255.
            bytes.push_back(static_cast<char>(std::clamp(std::lround(v * 127.5 + 127.5), 0L, 255L)));
        }
    };
    bytes.reserve(samples.size() * 8);
    for (const auto& s : samples) {
        put(s.real());
        put(s.imag());
    }
    return bytes;
}
