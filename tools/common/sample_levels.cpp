/*
 * Turns packed sample bytes into doubles, one for each whole sample; a leftover byte of a 16-bit
 * sample is dropped.
 */
#include "sample_levels.h"

#include "sample_level.h"

std::vector<double> levelsOf(const unsigned char* bytes, std::size_t count, int width)
{
    const std::size_t samples = count / static_cast<std::size_t>(width);
    std::vector<double> levels(samples);
    for (std::size_t i = 0; i < samples; i++)
        levels[i] = width == 1 ? sampleLevel<1>(bytes + i) : sampleLevel<2>(bytes + 2 * i);
    return levels;
}
