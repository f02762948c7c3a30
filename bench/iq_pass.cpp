// iq_pass TYPE RATE SECONDS OUT: an IQ recording of a beacon pass for the
// speed measurements: beeps every second, the carrier stepping across
// +-3.5 kHz a minute at a time, 15 dB in the channel, as TYPE (cu8, ci8,
// ci16, cf32) at RATE complex samples a second, written a minute at a time.
#include "beacon_pass.h"
#include "iq_signal.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char* argv[])
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: iq_pass TYPE RATE SECONDS OUT\n");
        return 1;
    }
    const std::string type = argv[1];
    const double rate = std::atof(argv[2]);
    const int seconds = std::atoi(argv[3]);
    std::FILE* out = std::fopen(argv[4], "wb");
    if (out == nullptr || rate <= 0 || seconds <= 0) {
        std::fprintf(stderr, "iq_pass: cannot write %s\n", argv[4]);
        return 1;
    }
    // A minute of audio at a time, each its own piece of the curve.
    for (int minute = 0; minute * 60 < seconds; minute++) {
        PassPlan plan;
        plan.sampleRate = 12000;
        plan.bitsPerSample = 16;
        plan.noiseLevel = 0.02;
        plan.snrDb = 24;
        plan.leadInSeconds = 0.5;
        plan.tailSeconds = 0.43;
        plan.temperatures = driftingTemperatures(-20, 60, std::min(60, seconds - minute * 60) - 1);
        plan.seed = static_cast<std::uint64_t>(minute + 1);
        IqSignalPlan iq;
        iq.rate = rate;
        iq.offsetHz = -3500.0 + 7000.0 * (minute * 60 + 30) / seconds;
        iq.cnrDb = 15;
        iq.amplitude = type == "cu8" || type == "ci8" ? 0.15 : 0.5;
        iq.seed = plan.seed;
        const std::string bytes = iqBytes(modulatePass(iq, synthesisePass(plan).samples, 16, 12000.0), type);
        if (std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size()) {
            std::fprintf(stderr, "iq_pass: cannot write %s\n", argv[4]);
            return 1;
        }
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
