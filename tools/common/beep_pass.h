// A recording decoded once for its rows and its beeps: the beeps refined,
// as the pass goes, from the samples that pass reads, so that no sample is
// read twice and a lossy file is decoded once.
#pragma once

#include "pass_beeps.h"
#include "pass_rows.h"

#include <functional>
#include <string>
#include <vector>

// As decodeRows, `each` (where given) seeing every chunk; the beeps of its
// rows, refined, in `beeps`. Returns decodeRows's failure; the beeps before
// a failure are refined too, from the samples read before it.
std::string decodeRowsAndBeeps(Recording& recording, float threshold, std::vector<PassBeep>& beeps,
                               const std::function<void(const ToneRow*)>& each = {}, void (*progress)(double) = nullptr,
                               Magnitudes magnitudes = Magnitudes::NotWanted);
