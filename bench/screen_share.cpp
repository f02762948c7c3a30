// screen_share FILE[.wav] N THRESHOLD: the share of the recording's chunks
// that the chunk screen rules out, as satbeep runs it on this processor.
#include "chunk_loop.h"
#include "chunk_screen.h"
#include "chunk_window.h"
#include "realfftf.h"
#include "wav_input.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char* argv[])
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: screen_share FILE[.wav] N THRESHOLD\n");
        return 2;
    }
    std::string name = argv[1];
    // The length is tested first because size() - 4 would wrap round for a name under four
    // characters and compare would throw.
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".wav") != 0)
        name += ".wav";
    const int n = std::atoi(argv[2]);
    ToneTracker tracker;
    tracker.snrThreshold = std::strtof(argv[3], nullptr);
    WavInput wav;
    wav.input = InputStream(std::fopen(name.c_str(), "rb"));
    // readWavHeader gives a null pointer on success and a message on failure; the file test before
    // it keeps it from running on a null file.
    if (wav.input.file() == nullptr || readWavHeader(wav) != nullptr) {
        std::fprintf(stderr, "screen_share: cannot read %s\n", name.c_str());
        return 1;
    }
    InitializeFFT(n);
    const int capacity = chunkBatchCapacity(n);
    std::vector<double> chunk(chunkBufferDoubles(n, capacity)), window(static_cast<std::size_t>(n));
    std::vector<double> magnitudes(magnitudeBufferDoubles(n, capacity));
    std::vector<unsigned char> samples(sampleBufferBytes(n, capacity, sampleBytes(wav)));
    fillWindow(window.data(), n);
    ChunkScreen screen;
    prepareChunkScreen(screen, n, capacity, window.data(), tracker, wav.sampleRate);
    // These are bare pointers into the vectors above, which must not be resized while the loop
    // runs.
    const ChunkBuffers buffers = {chunk.data(),   window.data(), magnitudes.data(),
                                  samples.data(), capacity,      SnrWanted{&tracker, wav.sampleRate},
                                  &screen};
    long long chunks = 0;
    for (ChunkBatch batch;;) {
        analyseNextChunks(wav, n, buffers, batch);
        // Added before the outcome is tested, since the batch that meets the end may still hold
        // whole chunks.
        chunks += batch.whole;
        if (batch.last != ChunkOutcome::Whole)
            break;
    }
    // Chunks passed while the screen rests, or left over from its lane groups, count only in the
    // divisor: 8 lanes on 20 chunks try 16, so the share is at most 0.800.
    std::printf("%.3f\n", chunks > 0 ? static_cast<double>(screen.screenedChunks) / static_cast<double>(chunks) : 0.0);
    releaseChunkScreen(screen);
    EndFFT();
    std::fclose(wav.input.file());
    return 0;
}
