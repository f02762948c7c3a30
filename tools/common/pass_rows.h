// A recording decoded as satbeep decodes it: the same chunks, the same
// measurements and the same tone rules, row for row, for the companion
// programs that present the rows in other forms.
#pragma once

#include "recording.h"
#include "tone_analysis.h"

#include <functional>
#include <string>

// Seconds from the start of the recording to the start of a chunk:
// (chunk - 1) * n / sample rate.
double chunkStartSeconds(std::int64_t chunk, WordInt n, std::int32_t sampleRate);

// Calls `each` for every whole chunk with, for a tone chunk, the row the
// report holds for it (nullptr otherwise). Unless the magnitudes are
// wanted (then the recording's are the chunk's meanwhile), the chunk
// screen spares the exact measurement of chunks that cannot be rows.
// Returns an empty string, or the message for a read error.
enum class Magnitudes { NotWanted, Wanted };
std::string decodeRows(Recording& recording, float threshold, const std::function<void(const ToneRow*)>& each,
                       void (*progress)(double) = nullptr, Magnitudes magnitudes = Magnitudes::NotWanted);
