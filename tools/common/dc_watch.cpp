/*
 * Sorts chunks by their strongest line into running counts and a sum of offsets; dcOffset() turns
 * these into a rounded mean for the run, and sayDcOffset() prints it where it is worth saying.
 */
#include "dc_watch.h"

#include "chunk_screen.h"

#include <cmath>
#include <cstdio>

void DcWatch::chunk(const ChunkMeasurement& measured)
{
    chunks++;
    if (measured.screened != Screened::No || measured.peakBin != 0)
        return;
    if (measured.peakMag == 0.0f) {
        silent++;
        return;
    }
    dcPeaks++;
    // A noise level of 0 gives no ratio to test, so such a line counts as hiding whatever the
    // threshold.
    if (measured.noiseRms != 0.0f &&
        !(snrOfRatio(static_cast<double>(measured.peakMag) / measured.noiseRms) > threshold))
        return;
    hiding++;
    // Without a gain the chunk still counts as hiding but adds no offset.
    if (unitGain > 0.0)
        offsetSum += static_cast<double>(measured.peakMag) / unitGain / fullScale;
}

DcOffset dcOffset(const DcWatch& watch)
{
    const double mean = watch.hiding > 0 ? watch.offsetSum / static_cast<double>(watch.hiding) : 0.0;
    // A mean share of 0.0234 becomes 23 tenths, which text() prints as 2.3%.
    return {watch.hiding, watch.chunks, std::llround(mean * 1000.0)};
}

std::string DcOffset::text(bool dcBlocked) const
{
    return "in " + std::to_string(hiding) + " of " + std::to_string(chunks) +
           " chunks the strongest line was the 0 Hz one (a DC offset of " + std::to_string(tenthsOfPercent / 10) + "." +
           std::to_string(tenthsOfPercent % 10) + "% of full scale in them), which hides any weaker tone" +
           (dcBlocked ? ", even with --dc-block (a step or a swing faster than it follows)"
                      : ": --dc-block removes it");
}

void sayDcOffset(const char* program, const DcOffset& offset, bool dcBlocked, const std::string& subject)
{
    if (offset.worthSaying())
        std::fprintf(stderr, "%s: %s%s\n", program, subject.empty() ? "" : (subject + ": ").c_str(),
                     offset.text(dcBlocked).c_str());
}
