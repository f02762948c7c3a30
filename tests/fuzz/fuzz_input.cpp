// libFuzzer target over the tools' input layer: a recording in any
// container libsndfile knows, held in memory, opened as the tools open a
// file (the decoder's own reader for a mono PCM WAV, the level rule for the
// rest), decoded to its rows, its beeps refined by reading it again, and
// its start looked for. The first two bytes choose the channel and N.
#include "beep_pass.h"
#include "pass_beeps.h"
#include "pass_rows.h"
#include "tool_input.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return -1;
    const ChannelChoice channel = data[0] == 0 ? ChannelChoice{1, true} : ChannelChoice{1 + data[0] % 4, false};
    const auto n = static_cast<WordInt>(2 << (data[1] % 11));
    // The tools open paths: the bytes as a file of this process's own.
    const int fd = memfd_create("recording", 0);
    if (fd < 0)
        std::abort();
    for (std::size_t at = 2; at < size;) {
        const ssize_t written = write(fd, data + at, size - at);
        if (written <= 0)
            std::abort();
        at += static_cast<std::size_t>(written);
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);

    {
        Recording recording;
        if (recording.open(path, n, channel).empty()) {
            // Every beep's fine estimate, from the samples the pass read.
            std::vector<PassBeep> beeps;
            decodeRowsAndBeeps(recording, 6.0f, beeps);
            if (recording.clippedSamples() < 0)
                std::abort();
        }
    }
    const RecordingStart start = findStart(path, {});
    if (start.instant && startLine(start).empty())
        std::abort();
    close(fd);
    return 0;
}
