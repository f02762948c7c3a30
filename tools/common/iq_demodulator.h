// A narrow-band FM beacon demodulated from a receiver's complex samples:
// the carrier searched for around the recording's centre, followed through
// its Doppler shift, its channel filtered and discriminated, the audio
// resampled for the decoder. The blocks are liquid-dsp's.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct CarrierSettings {
    double inputRate = 0.0;        // complex samples a second
    std::int32_t audioRate = 0;    // the decoder's samples a second
    double bandwidthHz = 12500.0;  // the channel; full scale is a deviation of half of it
    double offsetHz = 0.0;         // where the search is centred, from the recording's centre
    double spanHz = 20000.0;       // how far either side of it the carrier is searched for
    bool fixed = false;            // demodulate at offsetHz, following nothing
};

// What the demodulator saw of the carrier, for its line on standard error.
struct CarrierReport {
    bool found = false;
    double firstOffsetHz = 0.0;  // from the recording's centre, where it was first found
    double firstSeconds = 0.0;   // when
    double lowestHz = 0.0;       // the range it was followed through, from the centre
    double highestHz = 0.0;
    double presentSeconds = 0.0;
    double seconds = 0.0;   // of the recording
    double searchHz = 0.0;  // the span searched either side, as the rate allows
    int acquisitions = 0;   // times it was found afresh
};

class IqDemodulator {
public:
    explicit IqDemodulator(const CarrierSettings& settings);
    ~IqDemodulator();
    IqDemodulator(const IqDemodulator&) = delete;
    IqDemodulator& operator=(const IqDemodulator&) = delete;

    // Complex samples in; the audio they complete appended to `audio`, full
    // scale +-1, in step with the input (the filters' delays taken out).
    void push(const std::complex<float>* samples, std::size_t count, std::vector<float>& audio);
    // The input's end: the rest of the audio, as many samples in all as
    // the input's length at the audio rate.
    void finish(std::vector<float>& audio);

    const CarrierReport& report() const { return report_; }
    double searchRate() const { return searchRate_; }

private:
    struct Blocks;
    void processBlock(std::vector<float>& audio);
    void decide();
    void emit(const float* samples, std::size_t count, std::vector<float>& audio);
    // The carrier went at `seconds` into the recording: learn the drift to
    // carry it on by.
    void carrierLeft(double seconds);

    CarrierSettings settings_;
    int decimation_ = 1;  // the input rate to the search rate
    double searchRate_ = 0.0;
    int channelDecimation_ = 1;  // the search rate to the channel rate
    double channelRate_ = 0.0;
    std::unique_ptr<Blocks> blocks_;
    std::vector<std::complex<float>> block_;  // search-rate samples awaiting their block
    CarrierReport report_;
    // The carrier's offset from the search's centre, Hz, and its rate of change, Hz/s.
    double carrierHz_ = 0.0;
    double driftHzPerSecond_ = 0.0;
    bool locked_ = false;
    // Noise power: a spectrum bin's over a sample's, a channel sample's over
    // an input sample's, and the channel's now.
    double windowEnergy_ = 0.0;
    double channelEnergy_ = 0.0;
    double channelNoise_ = 0.0;
    bool present_ = false;
    std::int64_t unfilled_ = 0;  // channel samples before the filters are full
    double absentSeconds_ = 0.0;
    std::int64_t heldSteps_ = 0;     // follower steps in a row that held the carrier
    double coastHzPerSecond_ = 0.0;  // the drift carried on through an absence
    double leftSeconds_ = -1.0;      // when the carrier last went, and where it was
    double leftHz_ = 0.0;
    std::int64_t inputSamples_ = 0;
    std::int64_t audioOut_ = 0;  // audio samples handed out
    double delayAudio_ = 0.0;    // audio samples the filters delay
    std::int64_t toDrop_ = 0;    // of them, still to drop
    std::int64_t blocksSeen_ = 0;
    std::int64_t steadyBlocks_ = 0;  // blocks in a row whose every step held the carrier
};
