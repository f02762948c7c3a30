/*
 * Draws the picture by appending SVG text to one string, in painting order, since later elements
 * cover earlier ones. renderPassSvg first settles three Axis values (time, temperature and
 * frequency), and the helpers turn values into pixels through them, so both panels share one time
 * scale. The upper panel gets the rows and the beeps' bars, the lower one the waterfall's PNG as
 * base64 text with the band and the tones over it. The time axes are in UTC where the pass has a
 * start instant, and in seconds otherwise.
 */
#include "pass_picture.h"

#include "pass_rows.h"
#include "printed.h"
#include "text_escapes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

// The layout in pixels: the plots run from x = 70 to 930, the temperatures from y = 60 to 320, the
// waterfall from 390 to 650, and the picture is 710 high. The 70 px between the panels and the 60
// px at the bottom must hold a time axis, whose title stands 36 px below its panel.
constexpr double kWidth = 960;
constexpr double kLeft = 70;   // room for the value axis labels
constexpr double kRight = 30;  // half a UTC label beyond the last tick
constexpr double kPlotWidth = kWidth - kLeft - kRight;
constexpr double kTemperatureTop = 60;
constexpr double kTemperatureHeight = 260;
constexpr double kWaterfallTop = kTemperatureTop + kTemperatureHeight + 70;
constexpr double kWaterfallHeight = 260;
constexpr double kHeight = kWaterfallTop + kWaterfallHeight + 60;

// Two colours that alternate from beep to beep, so neighbours stand apart.
const char* const kBeepColours[] = {"#1f77b4", "#d62728"};

// Every value as a double, as the patterns' %f and %g take them.
std::string format(const char* pattern, double a, double b = 0, double c = 0, double d = 0)
{
    return printed(pattern, a, b, c, d);
}

std::string base64(const std::vector<unsigned char>& bytes)
{
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // Three bytes make 24 bits, read out below as four digits of 6 bits; bytes missing at the
        // end count as zero. The single byte 0x4D gives v = 0x4D0000, so digits 19 and 16, and the
        // output "TQ==".
        const unsigned v =
            bytes[i] << 16 | (i + 1 < bytes.size() ? bytes[i + 1] << 8 : 0) | (i + 2 < bytes.size() ? bytes[i + 2] : 0);
        out += digits[v >> 18 & 63];
        out += digits[v >> 12 & 63];
        out += i + 1 < bytes.size() ? digits[v >> 6 & 63] : '=';
        out += i + 2 < bytes.size() ? digits[v & 63] : '=';
    }
    return out;
}

// A step of 1, 2 or 5 times a power of ten giving about `count` ticks.
double tickStep(double span, int count)
{
    // The span must be above zero for the logarithm. The step is rounded up, so there are fewer
    // ticks rather than more: 2000 Hz over 6 gives raw = 333.3 and power = 100, where 1 and 2 are
    // too small and 5 gives a step of 500.
    const double raw = span / count;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * power >= raw)
            return m * power;
    // Reached only where rounding in log10 or pow leaves 10 * power just below raw.
    return 10 * power;
}

// A linear map from values to pixels. `from` may be the larger pixel: SVG's y grows downwards, so
// the vertical axes start at the panel's bottom. With -20 to 40 degrees on 320 to 60, 10 degrees
// falls at 320 + 0.5 * -260 = 190. `high` must differ from `low`, or the division has no result.
struct Axis {
    double low, high;  // values at the ends
    double from, to;   // pixels at the ends
    double at(double v) const { return from + (v - low) / (high - low) * (to - from); }
};

// Ticks, labels and (when asked) grid lines of a value axis on the left of
// a panel.
void valueAxis(std::string& svg, const Axis& axis, const char* label, double top, double height, bool grid)
{
    const double step = tickStep(axis.high - axis.low, 6);
    // Starts at the first multiple of the step inside the axis. Adding the step again and again
    // gathers rounding errors, so the end has a small tolerance; without it the tick at the very
    // top could be lost.
    for (double v = std::ceil(axis.low / step) * step; v <= axis.high + step * 1e-9; v += step) {
        const double y = axis.at(v);
        if (grid)
            svg += format("<line class=\"grid\" x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\"/>\n", kLeft, y,
                          kLeft + kPlotWidth, y);
        else
            svg += format("<line class=\"tick\" x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\"/>\n", kLeft - 5, y,
                          kLeft, y);
        // The same rounding can leave the zero tick at a tiny value or at minus zero, which %g
        // would print as such; anything that near to zero is labelled 0. The 4 px bring the text's
        // baseline down so that it stands level with its tick.
        svg += format("<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"end\">%g</text>\n", kLeft - 6, y + 4,
                      std::fabs(v) < step * 1e-9 ? 0.0 : v);
    }
    svg += format("<text class=\"label\" transform=\"translate(%.1f %.1f) rotate(-90)\" text-anchor=\"middle\">", 18,
                  top + height / 2);
    // The label goes in without escaping, so it must not hold &, < or >.
    svg += std::string(label) + "</text>\n";
}

void timeAxis(std::string& svg, const Axis& axis, double bottom)
{
    const double step = tickStep(axis.high - axis.low, 10);
    // Counts from 0 and not from axis.low, so the axis has to start at 0, as the one from
    // renderPassSvg does.
    for (double t = 0; t <= axis.high + step * 1e-9; t += step) {
        const double x = axis.at(t);
        svg += format("<line class=\"tick\" x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\"/>\n", x, bottom, x,
                      bottom + 5);
        svg += format("<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">%g</text>\n", x, bottom + 18, t);
    }
    svg += format("<text class=\"label\" x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">time [s]</text>\n",
                  kLeft + kPlotWidth / 2, bottom + 36);
}

// The same axis in UTC, for a recording whose start is known: ticks at whole
// seconds, minutes or hours of the clock (about ten of them), labelled
// hh:mm:ss, the start's date in the axis's label.
void utcTimeAxis(std::string& svg, const Axis& axis, double bottom, UnixNanoseconds start)
{
    static const std::int64_t kSteps[] = {1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 10800, 21600};
    std::int64_t step = kSteps[std::size(kSteps) - 1];
    for (std::int64_t s : kSteps) {
        // The first step of which ten cover the axis: 720 s is too long for steps of 60 s (600 s),
        // so it gets 120 s. Beyond 60 hours no step fits and the last, six hours, stays, with more
        // than ten ticks.
        if (static_cast<double>(s) * 10 >= axis.high - axis.low) {
            step = s;
            break;
        }
    }
    constexpr std::int64_t kSecond = 1000000000;
    // Every step divides a day, so the ticks fall on the same clock times each day. A start at
    // 10:15:07 with a step of 30 s has a remainder of 7 s, and its first tick is 10:15:30.
    // Division truncates towards zero, which already rounds a negative start up; hence one is
    // added for a positive remainder only.
    const std::int64_t stepNs = step * kSecond;
    // The first tick at or after the start, in whole multiples of the step.
    std::int64_t tick = (start / stepNs + (start % stepNs > 0 ? 1 : 0)) * stepNs;
    for (; static_cast<double>(tick - start) / kSecond <= axis.high + 1e-9; tick += stepNs) {
        // The subtraction is done in integers first: nanoseconds since 1970 are too large for a
        // double to hold exactly, while the offset from the start is small.
        const double x = axis.at(static_cast<double>(tick - start) / kSecond);
        svg += format("<line class=\"tick\" x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\"/>\n", x, bottom, x,
                      bottom + 5);
        // 2026-12-24T10:15:00Z: the clock's part.
        svg += format("<text class=\"utc\" x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">", x, bottom + 18) +
               utcText(tick).substr(11, 8) + "</text>\n";
    }
    svg += format("<text class=\"label\" x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">time [UTC], from ",
                  kLeft + kPlotWidth / 2, bottom + 36) +
           utcText(start) + "</text>\n";
}

// What each mark stands for, at the top right: the rows' points, the beeps'
// bars, and (on the waterfall's dark ground) the band and the tones.
void legend(std::string& svg)
{
    // The x positions of the two columns of keys. The marks carry the same classes as those in the
    // panels, so a change to the style sheet changes the legend with them.
    constexpr double left = 560;
    constexpr double right = 740;
    svg += "<g id=\"legend\">\n";
    svg += format("<circle class=\"row key\" cx=\"%.1f\" cy=\"20\" r=\"2.5\" fill=\"#1f77b4\"/>\n", left);
    svg += format("<text class=\"key\" x=\"%.1f\" y=\"24\">a row of the report</text>\n", left + 12);
    svg += format("<line class=\"beepmark key\" x1=\"%.1f\" y1=\"20\" x2=\"%.1f\" y2=\"20\"/>\n", right - 6, right + 6);
    svg += format("<text class=\"key\" x=\"%.1f\" y=\"24\">a beep's fine temperature</text>\n", right + 12);
    // The band's white line and the tones' pale rings would hardly show on the white page, so each
    // gets a patch in the waterfall's darkest colour.
    for (double x : {left, right})
        svg += format("<rect class=\"key\" x=\"%.1f\" y=\"32\" width=\"16\" height=\"16\" fill=\"#080828\"/>\n", x - 8);
    svg += format("<line class=\"band key\" x1=\"%.1f\" y1=\"40\" x2=\"%.1f\" y2=\"40\"/>\n", left - 8, left + 8);
    svg += format("<text class=\"key\" x=\"%.1f\" y=\"44\">the 500-1500 Hz band</text>\n", left + 12);
    svg += format("<circle class=\"tone key\" cx=\"%.1f\" cy=\"40\" r=\"2.5\"/>\n", right);
    svg += format("<text class=\"key\" x=\"%.1f\" y=\"44\">a detected tone</text>\n", right + 12);
    svg += "</g>\n";
}

}  // namespace

std::string renderPassSvg(const PassPicture& pass, const Waterfall& waterfall)
{
    // The floor keeps the time axis from having no length when there are no chunks, which would
    // make Axis::at divide zero by zero. The cast comes first so that the product is formed as a
    // double.
    const double seconds = std::max(1e-9, static_cast<double>(pass.chunks) * pass.n / pass.sampleRate);
    const Axis time = {0, seconds, kLeft, kLeft + kPlotWidth};
    auto rowSeconds = [&](const ToneRow& row) { return chunkStartSeconds(row.chunk, pass.n, pass.sampleRate); };
    double coolest = -20, warmest = 40;  // an empty pass still gets an axis
    if (!pass.rows.empty()) {
        // Whole degrees with at least one to spare on each side: rows from 3.4 to 7.2 give an axis
        // from 2 to 9. The margin also keeps the axis from collapsing when all rows have the same
        // temperature, as 12 alone gives 11 to 13.
        const auto [low, high] =
            std::minmax_element(pass.rows.begin(), pass.rows.end(),
                                [](const ToneRow& a, const ToneRow& b) { return a.temperature < b.temperature; });
        coolest = std::floor(low->temperature) - 1;
        warmest = std::ceil(high->temperature) + 1;
    }
    // The bars' temperatures come from another frequency estimate than the rows', so they can lie
    // outside the rows' range; they may widen the axis but not narrow it.
    for (const PassBeep& beep : pass.beeps) {
        coolest = std::min(coolest, std::floor(beep.temperature) - 1);
        warmest = std::max(warmest, std::ceil(beep.temperature) + 1);
    }
    const Axis temperature = {coolest, warmest, kTemperatureTop + kTemperatureHeight, kTemperatureTop};
    const Axis frequency = {0, pass.spectrumTop, kWaterfallTop + kWaterfallHeight, kWaterfallTop};
    // Takes the last row's beep number as the count, which holds while the rows are in order and
    // their beeps are numbered from 1 without holes.
    const std::int64_t beeps = pass.rows.empty() ? 0 : pass.rows.back().beep;

    std::string svg;
    auto drawTimeAxis = [&](double bottom) {
        if (pass.start.instant)
            utcTimeAxis(svg, time, bottom, *pass.start.instant);
        else
            timeAxis(svg, time, bottom);
    };
    // " = 2026-12-24T10:15:03.008Z" after a time in the tooltips, where the start is known.
    auto utcOf = [&](std::int64_t chunk) {
        // Chunks are numbered from 1, so chunk 1 begins at sample 0. An empty field stays empty,
        // and the tooltip then has no stray equals sign.
        const std::string utc = utcField(pass.start, (chunk - 1) * pass.n, pass.sampleRate);
        return utc.empty() ? utc : " = " + utc;
    };

    svg += format("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                  "width=\"%.0f\" height=\"%.0f\" viewBox=\"0 0 %.0f %.0f\">\n",
                  kWidth, kHeight, kWidth, kHeight);
    // A style rule wins over an attribute of the same name, so .row sets only the opacity and
    // leaves the colour to each circle's fill attribute. The low opacity lets crowded rows show as
    // darker patches.
    svg += "<style>text{font-family:sans-serif;font-size:12px;fill:#222}.title{font-size:15px;font-weight:bold}"
           ".label{font-size:13px}.grid{stroke:#ddd}.tick{stroke:#444}.frame{fill:none;stroke:#444}"
           ".row{fill-opacity:0.35}.beepmark{stroke:#111;stroke-width:2.5}"
           ".band{stroke:#fff;stroke-dasharray:6 "
           "4;stroke-opacity:0.7}.tone{fill:none;stroke:#00e5ff;stroke-width:1;stroke-opacity:0.8}.beep{font-size:10px;"
           "fill:#555}"
           "</style>\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n";
    const std::string summary =
        printed("N = %d, threshold %g dB: %zu rows in %lld beeps, %.1f s", static_cast<int>(pass.n),
                static_cast<double>(pass.threshold), pass.rows.size(), static_cast<long long>(beeps), seconds);
    // The title comes from the recording's name, which may hold & or <, so it is escaped; the
    // summary has only numbers and fixed words.
    svg += format("<text class=\"title\" x=\"%.1f\" y=\"24\">", kLeft) + escapeXml(pass.title) + "</text>\n";
    svg += format("<text x=\"%.1f\" y=\"44\">", kLeft) + summary + "</text>\n";
    legend(svg);

    // Temperatures against time, one point per row.
    svg += "<g id=\"temperatures\">\n";
    // The degree sign is written as its two UTF-8 bytes. The literal is split after it because a
    // hex escape takes in every hex digit that follows, and the C would become part of it.
    valueAxis(svg, temperature,
              "temperature [\xC2\xB0"
              "C]",
              kTemperatureTop, kTemperatureHeight, true);
    svg += format("<rect class=\"frame\" x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\"/>\n", kLeft,
                  kTemperatureTop, kPlotWidth, kTemperatureHeight);
    drawTimeAxis(kTemperatureTop + kTemperatureHeight);
    // Each beep's number above its first row, where there is room for it:
    // 24 px from the last, or more where both numbers need it (a digit of
    // the 10 px labels is at most 5.6 px wide).
    double lastLabel = -1e9;
    double lastHalfWidth = 0;
    for (const ToneRow& row : pass.rows) {
        const double x = time.at(rowSeconds(row));
        const double halfWidth = 2.8 * static_cast<double>(std::to_string(row.beep).size());
        // Two neighbours of five digits have half widths of 14 px each and need 14 + 14 + 4 = 32
        // px, more than the usual 24. Only a label that is drawn moves lastLabel, so a skipped one
        // takes no room from the next.
        if (row.startsBeep && x - lastLabel >= std::max(24.0, lastHalfWidth + halfWidth + 4)) {
            svg += format("<text class=\"beep\" x=\"%.2f\" y=\"%.2f\" text-anchor=\"middle\">%.0f</text>\n", x,
                          temperature.at(row.temperature) - 7, static_cast<double>(row.beep));
            lastLabel = x;
            lastHalfWidth = halfWidth;
        }
    }
    // A second pass over the rows, so that the points lie above all the beep numbers.
    for (const ToneRow& row : pass.rows) {
        svg += format("<circle class=\"row\" cx=\"%.2f\" cy=\"%.2f\" r=\"2.5\" fill=\"", time.at(rowSeconds(row)),
                      temperature.at(row.temperature));
        svg += std::string(kBeepColours[row.beep % 2]) + "\">";
        const std::string tip = printed("beep %lld, chunk %lld, %.3f s%s: %.1f Hz, %.2f \xC2\xB0"
                                        "C, SNR %.1f dB",
                                        static_cast<long long>(row.beep), static_cast<long long>(row.chunk),
                                        rowSeconds(row), utcOf(row.chunk).c_str(), static_cast<double>(row.toneFreq),
                                        static_cast<double>(row.temperature), static_cast<double>(row.snrDb));
        svg += std::string("<title>") + tip + "</title></circle>\n";
    }
    // Each beep's temperature from its fine frequency: a bar over the beep.
    for (const PassBeep& beep : pass.beeps) {
        const double start = chunkStartSeconds(beep.firstChunk, pass.n, pass.sampleRate);
        // The start of the chunk after the last is the end of the last, so a beep of a single
        // chunk still has a length.
        const double end = chunkStartSeconds(beep.lastChunk + 1, pass.n, pass.sampleRate);
        const double y = temperature.at(beep.temperature);
        // The bar reaches 2 px past the beep on both sides and is at least 6 px long: a beep from
        // x = 100 to 100.5 is drawn from 98 to 104, so it can be seen and pointed at in a long
        // recording.
        svg += format("<line class=\"beepmark\" x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\">", time.at(start) - 2,
                      y, std::max(time.at(end), time.at(start) + 2) + 2, y);
        const std::string tip = printed("beep %lld, %.3f%s to %.3f s%s: %.2f Hz, %.2f \xC2\xB0"
                                        "C, best SNR %.1f dB",
                                        static_cast<long long>(beep.beep), start, utcOf(beep.firstChunk).c_str(), end,
                                        utcOf(beep.lastChunk + 1).c_str(), beep.frequency, beep.temperature,
                                        static_cast<double>(beep.snrDb));
        svg += std::string("<title>") + tip + "</title></line>\n";
    }
    svg += "</g>\n";

    // The waterfall, the band and the detected tones.
    svg += "<g id=\"waterfall\">\n";
    const std::vector<unsigned char> png = waterfall.png();
    // Without an image the panel still gets its axes, band and tones. A last column that is only
    // partly filled counts in full: 1601 chunks in 801 columns of 2 are drawn 860 * 1602 / 1601 =
    // 860.54 px wide, which keeps the columns in step with the time axis.
    if (!png.empty()) {
        // Each column of the image spans its chunks' share of the time axis.
        const double imageWidth = kPlotWidth * static_cast<double>(waterfall.columns() * waterfall.chunksPerColumn()) /
                                  static_cast<double>(std::max<std::int64_t>(1, pass.chunks));
        svg += format("<image x=\"%.1f\" y=\"%.1f\" width=\"%.2f\" height=\"%.1f\" preserveAspectRatio=\"none\" "
                      "style=\"image-rendering:pixelated\" xlink:href=\"data:image/png;base64,",
                      kLeft, kWaterfallTop, imageWidth, kWaterfallHeight);
        svg += base64(png) + "\"/>\n";
    }
    // A tone above the waterfall's top edge would otherwise be drawn over the upper panel's time
    // axis.
    svg += format("<clipPath id=\"plot\"><rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\"/></clipPath>\n",
                  kLeft, kWaterfallTop, kPlotWidth, kWaterfallHeight);
    for (double edge : {500.0, 1500.0}) {
        if (edge < frequency.high)
            svg += format("<line class=\"band\" x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\"/>\n", kLeft,
                          frequency.at(edge), kLeft + kPlotWidth, frequency.at(edge));
    }
    svg += "<g clip-path=\"url(#plot)\">\n";
    for (const ToneRow& row : pass.rows)
        svg += format("<circle class=\"tone\" cx=\"%.2f\" cy=\"%.2f\" r=\"2.5\"/>\n", time.at(rowSeconds(row)),
                      frequency.at(row.toneFreq));
    svg += "</g>\n";
    // Drawn after the image, as is the frame, so that the image does not cover them. No grid here,
    // as its lines would hide parts of the waterfall.
    valueAxis(svg, frequency, "frequency [Hz]", kWaterfallTop, kWaterfallHeight, false);
    svg += format("<rect class=\"frame\" x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\"/>\n", kLeft,
                  kWaterfallTop, kPlotWidth, kWaterfallHeight);
    drawTimeAxis(kWaterfallTop + kWaterfallHeight);
    svg += "</g>\n</svg>\n";
    return svg;
}
