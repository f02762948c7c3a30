// The spectrum of a whole recording as an image: time across, frequency up.
// A long recording has more chunks than the picture has columns, so
// neighbouring chunks share a column (each pixel keeps the strongest
// magnitude it covers: a short beep must not fade into the noise around it).
// Memory stays bounded: when the columns run out, pairs are merged.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class Waterfall {
public:
    // bins: magnitudes per chunk; the image has at most maxRows rows and
    // between maxColumns and 2 * maxColumns columns once it is full.
    Waterfall(int bins, int maxColumns, int maxRows);

    // One chunk's magnitudes, bins 0 .. bins - 1, through an accessor.
    template <typename Magnitude>
    void addChunk(Magnitude magnitude)
    {
        startChunk();
        for (int k = 0; k < bins_; k++)
            addBin(k, magnitude(k));
    }

    int columns() const { return static_cast<int>(pixels_.size() / static_cast<std::size_t>(rows_)); }
    int rows() const { return rows_; }
    // The bins its rows span, from bin 0: the bins given, up to a row's worth more.
    int coveredBins() const { return rows_ * binsPerRow_; }
    // How many chunks one column covers.
    std::int64_t chunksPerColumn() const { return chunksPerColumn_; }

    // The image as a PNG file (colours from dark blue for the weakest to
    // light yellow for the strongest, on a dB scale); empty without chunks.
    std::vector<unsigned char> png() const;

private:
    void startChunk();
    void addBin(int bin, double magnitude);
    void mergeColumnPairs();

    int bins_;
    int maxColumns_;
    int rows_;
    int binsPerRow_;
    std::int64_t chunksPerColumn_ = 1;
    std::int64_t chunksInLastColumn_ = 0;
    std::vector<float> pixels_;  // column after column, row 0 = lowest frequencies
};

// The library that writes the waterfall and its version ("libpng 1.6.39"),
// or what the picture goes without.
std::string waterfallLibrary();
