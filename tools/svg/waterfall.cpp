/*
 * Keeps one float per pixel, column after column, and turns them into a palette PNG on request.
 * Each chunk passes through startChunk, which opens a new column when the last is full, and then
 * addBin for each of its bins, which raises the pixel it falls in. When the columns run out,
 * neighbours are merged and each column covers twice as many chunks. Without SATBEEP_WATERFALL_PNG
 * the pixels are still gathered, but png() returns nothing.
 */
#include "waterfall.h"

#include "exact_log10.h"

#ifdef SATBEEP_WATERFALL_PNG
#include <png.h>
#endif

#include <algorithm>
#include <cmath>

// Both `bins` and `maxRows` must be at least 1, as the rows are divided by. The bins per row are
// rounded up: 343 bins in at most 256 rows make 2 per row, and the row count is then worked out
// again as 172. The initialisers rely on rows_ being declared before binsPerRow_.
Waterfall::Waterfall(int bins, int maxColumns, int maxRows)
    : bins_(bins), maxColumns_(maxColumns), rows_(std::min(bins, maxRows)), binsPerRow_((bins + rows_ - 1) / rows_)
{
    rows_ = (bins + binsPerRow_ - 1) / binsPerRow_;
}

void Waterfall::startChunk()
{
    if (chunksInLastColumn_ == 0 || chunksInLastColumn_ == chunksPerColumn_) {
        // With room for 800, the 1601st chunk finds 1600 full columns; they become 800 of two
        // chunks each, and this chunk opens the next. Merging only when a new column is due means
        // that no half-filled column is merged.
        if (columns() == 2 * maxColumns_)
            mergeColumnPairs();
        pixels_.resize(pixels_.size() + static_cast<std::size_t>(rows_), 0.0f);
        chunksInLastColumn_ = 0;
    }
    chunksInLastColumn_++;
}

void Waterfall::addBin(int bin, double magnitude)
{
    // The last column is the one being filled, so startChunk must have run before. The top row may
    // take fewer bins than the others.
    float& pixel =
        pixels_[pixels_.size() - static_cast<std::size_t>(rows_) + static_cast<std::size_t>(bin / binsPerRow_)];
    pixel = std::max(pixel, static_cast<float>(magnitude));
}

void Waterfall::mergeColumnPairs()
{
    // Works in place from the front: column c is written from columns 2c and 2c + 1, which are
    // never behind it, so nothing is overwritten before it is read.
    const auto rows = static_cast<std::size_t>(rows_);
    const std::size_t pairs = static_cast<std::size_t>(columns()) / 2;
    for (std::size_t c = 0; c < pairs; c++)
        for (std::size_t r = 0; r < rows; r++)
            pixels_[c * rows + r] = std::max(pixels_[2 * c * rows + r], pixels_[(2 * c + 1) * rows + r]);
    pixels_.resize(pairs * rows);
    chunksPerColumn_ *= 2;
}

#ifdef SATBEEP_WATERFALL_PNG
namespace {

struct Rgb {
    unsigned char r, g, b;
};

// Dark blue through purple and orange to light yellow.
Rgb colour(double level)
{
    static const Rgb stops[] = {{8, 8, 40}, {60, 20, 110}, {170, 40, 100}, {240, 120, 40}, {252, 240, 160}};
    const double at = std::clamp(level, 0.0, 1.0) * 4.0;
    // Capped at 3 so that level 1 gives the last stop with t = 1 and does not read past the table.
    const int i = std::min(3, static_cast<int>(at));
    const double t = at - i;
    auto mix = [t](unsigned char a, unsigned char b) {
        return static_cast<unsigned char>(std::lround(a + (b - a) * t));
    };
    return {mix(stops[i].r, stops[i + 1].r), mix(stops[i].g, stops[i + 1].g), mix(stops[i].b, stops[i + 1].b)};
}

void appendToVector(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// An 8-bit palette image, row after row from the top, as a PNG file. libpng
// reports errors by longjmp, so everything here with a destructor lives in
// the caller.
bool encodePng(int width, int height, const unsigned char* levels, std::vector<unsigned char>& file)
{
    png_color palette[256];
    for (int i = 0; i < 256; i++) {
        const Rgb c = colour(i / 255.0);
        palette[i] = {c.r, c.g, c.b};
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png == nullptr ? nullptr : png_create_info_struct(png);
    // Any libpng error after this point jumps back here with a nonzero value, and the structures
    // are freed. An info that could not be made takes the same way out.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &file, appendToVector, nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, palette, 256);
    png_write_info(png, info);
    for (int y = 0; y < height; y++)
        png_write_row(png, levels + static_cast<std::ptrdiff_t>(y) * width);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace
#endif

std::vector<unsigned char> Waterfall::png() const
{
#ifndef SATBEEP_WATERFALL_PNG
    return {};  // built without libpng: the picture goes without its waterfall
#else
    const int width = columns();
    if (width == 0)
        return {};
    // dB, from the 10th percentile (the noise floor) to the strongest pixel,
    // by the project's own log10, so that every build draws the same image.
    std::vector<float> db(pixels_.size());
    // The small addend keeps a silent pixel from giving the logarithm of zero; it becomes -240 dB.
    std::transform(pixels_.begin(), pixels_.end(), db.begin(),
                   [](float m) { return static_cast<float>(20.0 * exactLog10(m + 1e-12)); });
    // A copy, because nth_element reorders its input and db must keep the pixels' places.
    std::vector<float> sorted = db;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 10), sorted.end());
    const double floor = sorted[sorted.size() / 10];
    const double top = *std::max_element(db.begin(), db.end());
    // An image of one even level would divide by zero; a span of 1 draws it all in the darkest
    // colour.
    const double span = top > floor ? top - floor : 1.0;

    std::vector<unsigned char> levels(pixels_.size());
    for (int y = 0; y < rows_; y++) {
        const int row = rows_ - 1 - y;  // the highest frequencies on top
        for (int x = 0; x < width; x++) {
            const double level =
                (db[static_cast<std::size_t>(x) * static_cast<std::size_t>(rows_) + static_cast<std::size_t>(row)] -
                 floor) /
                span;
            // The pixels are stored by column and libpng wants rows, so the image is turned here
            // as well as flipped.
            levels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] =
                static_cast<unsigned char>(std::lround(std::clamp(level, 0.0, 1.0) * 255.0));
        }
    }
    std::vector<unsigned char> file;
    if (!encodePng(width, rows_, levels.data(), file))
        return {};
    return file;
#endif
}

std::string waterfallLibrary()
{
#ifdef SATBEEP_WATERFALL_PNG
    return std::string("libpng ") + png_get_libpng_ver(nullptr);
#else
    return "built without libpng: no waterfall";
#endif
}
