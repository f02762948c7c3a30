#include "iq_demodulator.h"

#include <liquid/liquid.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr float kStopBandDb = 60.0f;
// Spectrum blocks of 20 to 40 ms: a keyed beep of 70 ms fills two or more.
constexpr double kBlockSeconds = 0.04;
// The carrier follower's steps, in channel samples.
constexpr std::size_t kStep = 64;
// A channel holding at least twice the noise its width would (3 dB) holds the carrier.
constexpr double kPresentRatio = 2.0;
// The follower: a second-order loop of this natural frequency and damping,
// so that a Doppler ramp leaves no lasting mistuning.
constexpr double kLoopHz = 2.0;
constexpr double kDamping = 0.707;
// The audio resampler's filter bank.
constexpr unsigned int kResamplerPhases = 64;
// The decimator's filter spans 2 kDecimatorSpan of its output samples.
constexpr unsigned int kDecimatorSpan = 5;
// With the carrier steady in its channel, the spectrum of one block in this many.
constexpr std::int64_t kSteadySpectrumEvery = 4;
// The fastest Doppler change followed, Hz/s: a low orbit's is about 100.
constexpr double kMostDrift = 300.0;
// Steps of the follower a carrier must hold before its drift is learned.
constexpr std::int64_t kSettlingSteps = 8;
// How long the carrier's last drift is carried on through its absence.
constexpr double kCoastSeconds = 3.0;

// A resampler's delay in its output samples, from the centre of its impulse
// response, as it is built (liquid's own figure is in other units).
template <typename Sample, typename Resampler, typename Copy, typename Execute, typename Destroy>
double impulseDelay(Resampler resampler, double rate, Copy copy, Execute execute, Destroy destroy)
{
    Resampler probe = copy(resampler);
    const auto at = static_cast<std::size_t>(std::lround(256.0 / rate));
    std::vector<Sample> in(2 * at + 64, Sample(0.0f));
    in[at] = Sample(1.0f);
    std::vector<Sample> out(static_cast<std::size_t>(std::ceil(1.0 + 2.0 * rate * in.size())) + 8);
    unsigned int made = 0;
    execute(probe, in.data(), static_cast<unsigned int>(in.size()), out.data(), &made);
    destroy(probe);
    double moment = 0.0;
    double total = 0.0;
    for (unsigned int i = 0; i < made; i++) {
        moment += i * std::real(out[i]);
        total += std::real(out[i]);
    }
    return moment / total - static_cast<double>(at) * rate;
}

}  // namespace

struct IqDemodulator::Blocks {
    firdecim_crcf decimator = nullptr;  // input rate to the search rate, or none
    nco_crcf centre = nullptr;          // the search's centre to 0 Hz, or none
    nco_crcf tuner = nullptr;           // the carrier to 0 Hz
    firdecim_crcf channel = nullptr;    // the channel's filter, decimating to the channel rate
    freqdem discriminator = nullptr;
    resamp_rrrf audio = nullptr;
    fftplan fft = nullptr;
    unsigned int fftLength = 0;
    std::vector<std::complex<float>> fftIn, fftOut, centred, mixed, pending, decimated, channelled;
    std::vector<float> window, power, demodulated, resampled;
    std::vector<double> sums;

    ~Blocks()
    {
        if (decimator != nullptr)
            firdecim_crcf_destroy(decimator);
        if (centre != nullptr)
            nco_crcf_destroy(centre);
        if (tuner != nullptr)
            nco_crcf_destroy(tuner);
        if (channel != nullptr)
            firdecim_crcf_destroy(channel);
        if (discriminator != nullptr)
            freqdem_destroy(discriminator);
        if (audio != nullptr)
            resamp_rrrf_destroy(audio);
        if (fft != nullptr)
            fft_destroy_plan(fft);
    }
};

IqDemodulator::IqDemodulator(const CarrierSettings& settings) : settings_(settings), blocks_(std::make_unique<Blocks>())
{
    Blocks& b = *blocks_;
    const double halfBand = settings.bandwidthHz / 2.0;
    // The search rate holds the span and the channel at its edge within the
    // decimator's pass band, which reaches a little over a quarter of it.
    const double wanted = 3.5 * (settings.spanHz + halfBand);
    decimation_ = std::max(1, static_cast<int>(settings.inputRate / wanted));
    searchRate_ = settings.inputRate / decimation_;
    if (decimation_ > 1)
        b.decimator = firdecim_crcf_create_kaiser(static_cast<unsigned int>(decimation_), kDecimatorSpan, kStopBandDb);
    if (settings.offsetHz != 0.0) {
        b.centre = nco_crcf_create(LIQUID_NCO);
        nco_crcf_set_frequency(b.centre, static_cast<float>(kTwoPi * settings.offsetHz / settings.inputRate));
    }
    report_.searchHz = std::max(0.0, std::min(settings.spanHz, 0.45 * searchRate_ - halfBand));

    b.tuner = nco_crcf_create(LIQUID_NCO);
    // The channel is filtered down to a rate of at least 2.5 times its width.
    channelDecimation_ = 1;
    while (searchRate_ / (2 * channelDecimation_) >= 2.5 * settings.bandwidthHz)
        channelDecimation_ *= 2;
    channelRate_ = searchRate_ / channelDecimation_;
    const float cutoff = static_cast<float>(halfBand / searchRate_);
    const float transition = std::min(0.5f - cutoff, 0.5f * cutoff);
    const unsigned int taps = estimate_req_filter_len(transition, kStopBandDb) | 1u;
    std::vector<float> design(taps);
    liquid_firdes_kaiser(taps, cutoff, kStopBandDb, 0.0f, design.data());
    // Unit gain at 0 Hz.
    float gain = 0.0f;
    for (const float h : design)
        gain += h;
    for (float& h : design) {
        h /= gain;
        channelEnergy_ += static_cast<double>(h) * h;
    }
    b.channel = firdecim_crcf_create(static_cast<unsigned int>(channelDecimation_), design.data(), taps);
    // Its output in full scale: a deviation of half the channel is 1.
    b.discriminator = freqdem_create(static_cast<float>(halfBand / channelRate_));
    const double toAudio = settings.audioRate / channelRate_;
    // A polyphase resampler whose filter (reach input samples either side)
    // is long enough, where it decimates, that the discriminator's noise
    // above the audio band does not fold back into it.
    const double slower = std::min(1.0, toAudio);
    const auto reach = static_cast<unsigned int>(std::clamp(std::ceil(10.0 / slower), 7.0, 400.0));
    b.audio = resamp_rrrf_create(static_cast<float>(toAudio), reach, static_cast<float>(0.45 * slower), kStopBandDb,
                                 kResamplerPhases);

    b.fftLength = 2 * kStep * static_cast<unsigned int>(channelDecimation_);
    while (2 * b.fftLength <= searchRate_ * kBlockSeconds)
        b.fftLength *= 2;
    b.fftIn.resize(b.fftLength);
    b.fftOut.resize(b.fftLength);
    b.fft = fft_create_plan(b.fftLength, b.fftIn.data(), b.fftOut.data(), LIQUID_FFT_FORWARD, 0);
    b.window.resize(b.fftLength);
    for (unsigned int i = 0; i < b.fftLength; i++) {
        b.window[i] = static_cast<float>(0.5 - 0.5 * std::cos(kTwoPi * (i + 0.5) / b.fftLength));
        windowEnergy_ += static_cast<double>(b.window[i]) * b.window[i];
    }
    b.power.resize(b.fftLength);
    b.sums.resize(b.fftLength + 1);
    b.demodulated.resize(kStep);
    b.resampled.resize(static_cast<std::size_t>(std::ceil(1.0 + 2.0 * toAudio * kStep)) + 8);
    block_.reserve(b.fftLength);

    // The decimator's filter is symmetric: its delay is half its length.
    const double decimatorDelay = decimation_ > 1 ? (2.0 * kDecimatorSpan * decimation_) / 2.0 / decimation_ : 0.0;
    const double audioDelay =
        impulseDelay<float>(b.audio, toAudio, resamp_rrrf_copy, resamp_rrrf_execute_block, resamp_rrrf_destroy);
    // The discriminator's difference of two samples lags by half of one.
    delayAudio_ = ((decimatorDelay + (taps - 1) / 2.0) / channelDecimation_ + 0.5) * toAudio + audioDelay;
    toDrop_ = std::llround(delayAudio_);
    unfilled_ = static_cast<std::int64_t>(std::ceil((decimatorDelay + (taps - 1) / 2.0) / channelDecimation_)) + 1;
    if (settings.fixed) {
        carrierHz_ = 0.0;
        locked_ = true;
    }
}

IqDemodulator::~IqDemodulator() = default;

void IqDemodulator::push(const std::complex<float>* samples, std::size_t count, std::vector<float>& audio)
{
    Blocks& b = *blocks_;
    inputSamples_ += static_cast<std::int64_t>(count);
    const std::complex<float>* from = samples;
    if (b.centre != nullptr) {
        // A buffer of its own: the blocks below reuse theirs while these
        // samples are still being taken.
        b.centred.resize(count);
        nco_crcf_mix_block_down(b.centre, const_cast<std::complex<float>*>(samples), b.centred.data(),
                                static_cast<unsigned int>(count));
        from = b.centred.data();
    }
    if (b.decimator != nullptr) {
        // Whole groups of `decimation_` samples; the rest waits for the next push.
        b.pending.insert(b.pending.end(), from, from + count);
        const std::size_t groups = b.pending.size() / static_cast<std::size_t>(decimation_);
        b.decimated.resize(groups);
        firdecim_crcf_execute_block(b.decimator, b.pending.data(), static_cast<unsigned int>(groups),
                                    b.decimated.data());
        b.pending.erase(b.pending.begin(), b.pending.begin() + static_cast<std::ptrdiff_t>(groups * decimation_));
        from = b.decimated.data();
        count = groups;
    }
    for (std::size_t i = 0; i < count;) {
        const std::size_t take = std::min<std::size_t>(count - i, b.fftLength - block_.size());
        block_.insert(block_.end(), from + i, from + i + take);
        i += take;
        if (block_.size() == b.fftLength)
            processBlock(audio);
    }
}

void IqDemodulator::finish(std::vector<float>& audio)
{
    const auto expected = static_cast<std::int64_t>(
        std::llround(static_cast<double>(inputSamples_) * settings_.audioRate / settings_.inputRate));
    const CarrierReport kept = report_;
    const std::size_t before = audio.size();
    // Silence pushes the filters' last samples out.
    const std::vector<std::complex<float>> silence(4096);
    const std::int64_t input = inputSamples_;
    while (audioOut_ < expected)
        push(silence.data(), silence.size(), audio);
    inputSamples_ = input;
    const std::int64_t extra = audioOut_ - expected;
    audio.resize(audio.size() - static_cast<std::size_t>(
                                    std::min<std::int64_t>(extra, static_cast<std::int64_t>(audio.size() - before))));
    audioOut_ = expected;
    report_ = kept;
    report_.seconds = static_cast<double>(inputSamples_) / settings_.inputRate;
}

void IqDemodulator::decide()
{
    Blocks& b = *blocks_;
    const unsigned int n = b.fftLength;
    for (unsigned int i = 0; i < n; i++)
        b.fftIn[i] = block_[i] * b.window[i];
    fft_execute(b.fft);
    // Bin i of the shifted spectrum is (i - n/2) bins from the centre.
    for (unsigned int i = 0; i < n; i++)
        b.power[i] = std::norm(b.fftOut[(i + n / 2) % n]);
    b.sums[0] = 0.0;
    for (unsigned int i = 0; i < n; i++)
        b.sums[i + 1] = b.sums[i] + b.power[i];

    const double bin = searchRate_ / n;
    const auto half = static_cast<long>(std::lround(settings_.bandwidthHz / 2.0 / bin));
    const auto centre = static_cast<long>(n / 2);
    const auto reach = static_cast<long>(std::floor(report_.searchHz / bin));
    const long edge = std::min(centre - 1, reach + half);
    auto sum = [&](long from, long to) {  // bins from..to from the centre, inclusive
        from = std::max(from, -edge);
        to = std::min(to, edge);
        return to < from ? 0.0
                         : b.sums[static_cast<std::size_t>(to + centre + 1)] -
                               b.sums[static_cast<std::size_t>(from + centre)];
    };
    // The noise in one bin: the mean of the searched bins away from the carrier.
    auto noiseAround = [&](long at) {
        const long guard = 2 * half;
        const double all = sum(-edge, edge);
        const double near = sum(at - guard, at + guard);
        const long count = 2 * edge + 1 - (std::min(at + guard, edge) - std::max(at - guard, -edge) + 1);
        if (count >= 16)
            return (all - near) / count;
        const double away = all - sum(at - half, at + half);
        const long rest = 2 * edge + 1 - (std::min(at + half, edge) - std::max(at - half, -edge) + 1);
        return rest > 0 ? away / rest : 0.0;
    };
    auto holds = [&](long at) {
        const double noise = noiseAround(at);
        const double inside = sum(at - half, at + half);
        return noise > 0.0 && inside >= kPresentRatio * noise * (2 * half + 1);
    };

    present_ = false;
    const auto here = static_cast<long>(std::lround(carrierHz_ / bin));
    // The noise a sample carries, and so the channel's when no carrier is in it.
    channelNoise_ = noiseAround(here) / windowEnergy_ * channelEnergy_;
    if (settings_.fixed)
        return;
    if (locked_ && holds(here)) {
        present_ = true;
        return;
    }
    long best = 0;
    double most = -1.0;
    for (long at = -reach; at <= reach; at++) {
        const double inside = sum(at - half, at + half);
        if (inside > most) {
            most = inside;
            best = at;
        }
    }
    if (!holds(best))
        return;
    // The carrier is where the window's power is centred: an FM signal's
    // mean frequency.
    const double noise = noiseAround(best);
    double weighted = 0.0;
    double total = 0.0;
    for (long k = std::max(best - half, -edge); k <= std::min(best + half, edge); k++) {
        // Signed, so that the noise's ups and downs cancel.
        const double above = static_cast<double>(b.power[static_cast<std::size_t>(k + centre)]) - noise;
        weighted += above * k * bin;
        total += above;
    }
    const double found = total > 0.0 ? weighted / total : best * bin;
    // Power centred beyond the span is another signal's, or the edge of one
    // outside it: no carrier of the search.
    if (std::fabs(found) > report_.searchHz + bin)
        return;
    present_ = true;
    if (locked_ && std::fabs(found - carrierHz_) <= settings_.bandwidthHz / 4.0)
        return;
    carrierHz_ = std::clamp(found, -report_.searchHz, report_.searchHz);
    driftHzPerSecond_ = 0.0;
    locked_ = true;
    report_.acquisitions++;
    if (!report_.found) {
        report_.found = true;
        report_.firstOffsetHz = settings_.offsetHz + carrierHz_;
        report_.firstSeconds = static_cast<double>(blocksSeen_ * n) / searchRate_;
        report_.lowestHz = report_.highestHz = report_.firstOffsetHz;
    }
}

void IqDemodulator::processBlock(std::vector<float>& audio)
{
    Blocks& b = *blocks_;
    // While the carrier fills every step of its channel, the spectrum
    // (its search, and the noise it measures) is needed only now and then.
    if (steadyBlocks_ == 0 || steadyBlocks_ % kSteadySpectrumEvery == 0)
        decide();
    bool steady = locked_ && !settings_.fixed;
    const double step = static_cast<double>(kStep) / channelRate_;
    const double omega = kTwoPi * kLoopHz;
    const double halfBand = settings_.bandwidthHz / 2.0;
    const std::size_t stride = kStep * static_cast<std::size_t>(channelDecimation_);
    b.mixed.resize(stride);
    b.channelled.resize(kStep);
    double channelSeconds = static_cast<double>(blocksSeen_ * block_.size()) / searchRate_;
    for (std::size_t at = 0; at < block_.size(); at += stride, channelSeconds += step) {
        nco_crcf_set_frequency(b.tuner, static_cast<float>(kTwoPi * carrierHz_ / searchRate_));
        nco_crcf_mix_block_down(b.tuner, block_.data() + at, b.mixed.data(), static_cast<unsigned int>(stride));
        firdecim_crcf_execute_block(b.channel, b.mixed.data(), kStep, b.channelled.data());
        freqdem_demodulate_block(b.discriminator, b.channelled.data(), kStep, b.demodulated.data());
        // Until the filters are full, their output comes before the
        // recording's first sample: silence, so that the resampler does not
        // ring with it into the audio.
        for (std::size_t i = 0; i < kStep && unfilled_ > 0; i++, unfilled_--)
            b.demodulated[i] = 0.0f;
        if (!settings_.fixed && locked_) {
            // The carrier is followed only while the channel holds it: a
            // keyed carrier may go within a block.
            double power = 0.0;
            for (const std::complex<float>& x : b.channelled)
                power += std::norm(x);
            const bool holds = channelNoise_ > 0.0 && power / kStep >= kPresentRatio * channelNoise_;
            steady = steady && holds;
            if (holds) {
                absentSeconds_ = 0.0;
                heldSteps_++;
                double mean = 0.0;
                for (const float m : b.demodulated)
                    mean += m;
                // What is left of the mistuning, in Hz.
                const double error = mean / kStep * halfBand;
                // The drift is learned once the carrier has settled in, not
                // from a keyed carrier's first steps, which its edge disturbs.
                if (heldSteps_ > kSettlingSteps)
                    driftHzPerSecond_ =
                        std::clamp(driftHzPerSecond_ + omega * omega * error * step, -kMostDrift, kMostDrift);
                carrierHz_ += (2.0 * kDamping * omega * error + driftHzPerSecond_) * step;
                report_.presentSeconds += step;
                const double offset = settings_.offsetHz + carrierHz_;
                report_.lowestHz = std::min(report_.lowestHz, offset);
                report_.highestHz = std::max(report_.highestHz, offset);
            } else {
                if (heldSteps_ > kSettlingSteps)
                    carrierLeft(channelSeconds);
                heldSteps_ = 0;
                if (absentSeconds_ < kCoastSeconds) {
                    absentSeconds_ += step;
                    carrierHz_ += coastHzPerSecond_ * step;
                }
            }
            carrierHz_ = std::clamp(carrierHz_, -report_.searchHz, report_.searchHz);
        }
        unsigned int made = 0;
        resamp_rrrf_execute_block(b.audio, b.demodulated.data(), kStep, b.resampled.data(), &made);
        emit(b.resampled.data(), made, audio);
    }
    block_.clear();
    blocksSeen_++;
    steadyBlocks_ = steady ? steadyBlocks_ + 1 : 0;
}

void IqDemodulator::carrierLeft(double seconds)
{
    // Across the gaps of a keyed carrier, the drift from where it left off
    // last time to where it leaves off now; else the follower's own.
    if (leftSeconds_ >= 0.0 && seconds - leftSeconds_ < kCoastSeconds)
        coastHzPerSecond_ = std::clamp((carrierHz_ - leftHz_) / (seconds - leftSeconds_), -kMostDrift, kMostDrift);
    else
        coastHzPerSecond_ = driftHzPerSecond_;
    leftSeconds_ = seconds;
    leftHz_ = carrierHz_;
}

void IqDemodulator::emit(const float* samples, std::size_t count, std::vector<float>& audio)
{
    const auto dropped = static_cast<std::size_t>(std::min<std::int64_t>(toDrop_, static_cast<std::int64_t>(count)));
    toDrop_ -= static_cast<std::int64_t>(dropped);
    audio.insert(audio.end(), samples + dropped, samples + count);
    audioOut_ += static_cast<std::int64_t>(count - dropped);
}
