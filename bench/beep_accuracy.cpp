// beep_accuracy: how close each beep's temperature comes to the truth, over
// synthetic passes at every sample rate the synthesiser offers from 8000 to
// 48000 Hz, 8 and 16 bits, N = 128 to 1024, temperatures over the whole
// band, at the synthesiser's default SNR and 6 dB lower. "before" is the
// temperature of the bin frequency of the beep's best row, what the report
// gives; "after" is satbeep-csv --beeps's, from the beep's fine frequency.
// Deterministic: the same table every run; BEEP_ACCURACY_SEED=N draws other
// noise (and other passes) for the same plan. Takes a minute or two.
#include "beacon_pass.h"
#include "beep_pass.h"
#include "pass_beeps.h"
#include "pass_rows.h"
#include "temperature.h"
#include "wav_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Errors {
    double largest = 0.0;
    double squares = 0.0;
    int count = 0;
    void add(double e)
    {
        largest = std::max(largest, std::fabs(e));
        squares += e * e;
        count++;
    }
    double rms() const { return count > 0 ? std::sqrt(squares / count) : 0.0; }
};

struct Outcome {
    Errors before;
    Errors after;
    int beeps = 0;
};

Outcome measure(std::int32_t rate, int bits, WordInt n, double snrDb, const std::string& path, std::uint64_t seed)
{
    PassPlan plan;
    plan.sampleRate = rate;
    plan.bitsPerSample = bits;
    plan.snrDb = snrDb;
    plan.seed = static_cast<std::uint64_t>(rate * 7 + bits * 3 + n) + seed * 1000003;
    plan.temperatures = driftingTemperatures(-40, 140, 60);
    const GeneratedPass pass = synthesisePass(plan);
    Outcome outcome;
    if (!writeWav(path, pass.samples, rate, bits, {}).empty())
        return outcome;
    Recording recording;
    if (!recording.open(path, n).empty())
        return outcome;
    std::vector<PassBeep> beeps;
    decodeRowsAndBeeps(recording, 10.0f, beeps);
    for (const PassBeep& beep : beeps) {
        const BeepRecord* truth = beepOverlapping(pass, (beep.firstChunk - 1) * n, beep.lastChunk * n);
        if (truth == nullptr)
            continue;  // noise that passed the threshold
        outcome.beeps++;
        outcome.before.add(static_cast<float>(temperatureCubic(beep.binFrequency)) - truth->temperature);
        outcome.after.add(beep.temperature - truth->temperature);
    }
    return outcome;
}

}  // namespace

int main()
{
    const char* tmp = std::getenv("TMPDIR");
    const std::string path = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/beep_accuracy.wav";
    const char* seedText = std::getenv("BEEP_ACCURACY_SEED");
    const std::uint64_t seed = seedText != nullptr ? std::strtoull(seedText, nullptr, 10) : 0;
    std::printf("per-beep temperature error against the synthesised temperature, deg C (60 beeps, -40 to 100 deg C)\n");
    std::printf("%-8s %6s %5s %5s %6s  %-15s  %-15s\n", "SNR", "rate", "bits", "N", "beeps", "before max/rms",
                "after max/rms");
    for (double snr : {3.0, -3.0}) {
        Errors before;
        Errors after;
        for (std::int32_t rate : {8000, 11025, 16000, 22050, 32000, 44100, 48000}) {
            for (int bits : {8, 16}) {
                for (int n : {128, 256, 512, 1024}) {
                    const Outcome o = measure(rate, bits, static_cast<WordInt>(n), snr, path, seed);
                    std::printf("%+5.0f dB %6d %5d %5d %6d  %6.2f / %5.2f  %6.3f / %5.3f\n", snr, rate, bits, n,
                                o.beeps, o.before.largest, o.before.rms(), o.after.largest, o.after.rms());
                    std::fflush(stdout);
                    before.largest = std::max(before.largest, o.before.largest);
                    before.squares += o.before.squares;
                    before.count += o.before.count;
                    after.largest = std::max(after.largest, o.after.largest);
                    after.squares += o.after.squares;
                    after.count += o.after.count;
                }
            }
        }
        std::printf("%+5.0f dB all: %d beeps, before largest %.2f rms %.2f, after largest %.3f rms %.3f\n", snr,
                    before.count, before.largest, before.rms(), after.largest, after.rms());
    }
    std::remove(path.c_str());
    return 0;
}
