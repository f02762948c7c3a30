// An IQ recording as the level rule's frames: its complex samples read,
// demodulated (IqDemodulator), and handed on as mono floating-point audio.
#pragma once

#include "frame_source.h"
#include "input_stream.h"
#include "iq_demodulator.h"
#include "iq_samples.h"

#include <complex>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class IqFrames final : public FrameSource {
public:
    // Headerless samples of `type` on `stream`; `owned`, where given, is the
    // stream's file (from openStream), closed with the frames.
    IqFrames(InputStream stream, std::FILE* owned, IqSampleType type, const CarrierSettings& settings);
    // A two-channel source's floating-point frames (a sound file's) as I and Q.
    IqFrames(std::unique_ptr<FrameSource> file, const CarrierSettings& settings);
    ~IqFrames() override;
    IqFrames(const IqFrames&) = delete;
    IqFrames& operator=(const IqFrames&) = delete;

    int channels() const override { return 1; }
    bool floats() const override { return true; }
    std::size_t readIntegers(std::int32_t*, std::size_t) override { return 0; }
    std::size_t readFloats(double* to, std::size_t frames) override;
    std::string failure() const override { return failure_; }

    const CarrierReport& report() const { return demodulator_.report(); }
    const CarrierSettings& settings() const { return settings_; }

private:
    // More audio from the next block of samples; false at the end.
    bool demodulateMore();
    // The next block's samples into samples_, from the sound file's frames
    // or the stream's bytes; how many.
    std::size_t readFramePairs();
    std::size_t readSampleBytes();

    InputStream stream_;
    std::FILE* owned_ = nullptr;
    IqSampleType type_ = IqSampleType::Cu8;
    std::unique_ptr<FrameSource> file_;
    CarrierSettings settings_;
    IqDemodulator demodulator_;
    std::size_t block_;  // complex samples read at a time
    std::vector<unsigned char> bytes_;
    std::vector<double> frames_;
    std::vector<std::complex<float>> samples_;
    std::vector<float> audio_;
    std::size_t audioAt_ = 0;
    bool ended_ = false;
    std::string failure_;
};

// The tools' line on standard error of what the demodulator found, after
// "IQ: " ("carrier at +8012 Hz from the centre (145.8 MHz) at 0.0 s, ...").
std::string carrierLine(const CarrierReport& report, const CarrierSettings& settings, double centreHz);
