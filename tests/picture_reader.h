// The tests' readers of the tools' pictures: an SVG file's elements (with
// expat) and the palette PNG of its waterfall (with libpng).
#pragma once

#include <expat.h>
#ifdef SATBEEP_TEST_WATERFALL
#include <png.h>
#endif
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

// Every element of an SVG file in document order, with its attributes, its
// own text and the id of the group it stands in.
struct SvgElement {
    std::string name;
    std::map<std::string, std::string> attributes;
    std::string text;
    std::string group;

    double number(const std::string& attribute) const { return std::stod(attributes.at(attribute)); }
    bool is(const std::string& element, const std::string& cls) const
    {
        const auto it = attributes.find("class");
        return name == element && it != attributes.end() && it->second == cls;
    }
};

struct SvgDocument {
    bool wellFormed = false;
    std::vector<SvgElement> elements;
    std::vector<std::size_t> open;  // the elements not yet closed

    std::vector<const SvgElement*> all(const std::string& element, const std::string& cls,
                                       const std::string& group = "") const
    {
        std::vector<const SvgElement*> found;
        for (const SvgElement& e : elements)
            if (e.is(element, cls) && (group.empty() || e.group == group))
                found.push_back(&e);
        return found;
    }

    // The text of an element's <title>, its tooltip.
    std::string tooltip(const SvgElement* e) const
    {
        const std::size_t next = static_cast<std::size_t>(e - elements.data()) + 1;
        return next < elements.size() && elements[next].name == "title" ? elements[next].text : "";
    }
};

inline SvgDocument parseSvg(const std::string& text)
{
    SvgDocument doc;
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, &doc);
    XML_SetElementHandler(
        parser,
        [](void* data, const XML_Char* name, const XML_Char** attributes) {
            auto* doc = static_cast<SvgDocument*>(data);
            SvgElement e;
            e.name = name;
            for (int i = 0; attributes[i] != nullptr; i += 2)
                e.attributes[attributes[i]] = attributes[i + 1];
            for (auto it = doc->open.rbegin(); it != doc->open.rend() && e.group.empty(); ++it)
                if (doc->elements[*it].name == "g" && doc->elements[*it].attributes.count("id"))
                    e.group = doc->elements[*it].attributes.at("id");
            doc->open.push_back(doc->elements.size());
            doc->elements.push_back(e);
        },
        [](void* data, const XML_Char*) { static_cast<SvgDocument*>(data)->open.pop_back(); });
    XML_SetCharacterDataHandler(parser, [](void* data, const XML_Char* text, int length) {
        auto* doc = static_cast<SvgDocument*>(data);
        if (!doc->open.empty())
            doc->elements[doc->open.back()].text.append(text, static_cast<std::size_t>(length));
    });
    doc.wellFormed = XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1) == XML_STATUS_OK;
    XML_ParserFree(parser);
    return doc;
}

// A value axis from its labels: the value each label shows, at 4 pixels
// above its baseline.
struct LabelledAxis {
    double v0 = 0, y0 = 0, v1 = 1, y1 = 1;
    double at(double v) const { return y0 + (v - v0) * (y1 - y0) / (v1 - v0); }
    // How far a point may stand from at(v) for a value known to +-error:
    // the labels' positions carry a tenth of a pixel.
    double tolerance(double error) const { return 0.06 + error * std::fabs((y1 - y0) / (v1 - v0)); }
};

inline LabelledAxis axisFromLabels(const SvgDocument& doc, const std::string& group)
{
    std::vector<std::pair<double, double>> labels;
    for (const SvgElement& e : doc.elements)
        if (e.name == "text" && e.group == group && e.attributes.count("text-anchor") &&
            e.attributes.at("text-anchor") == "end")
            labels.push_back({std::stod(e.text), e.number("y") - 4});
    EXPECT_GE(labels.size(), 3u) << group;
    if (labels.size() < 2)
        return {};
    return {labels.front().first, labels.front().second, labels.back().first, labels.back().second};
}

#ifdef SATBEEP_TEST_WATERFALL
inline std::string base64Decode(const std::string& text)
{
    static const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned value = 0;
    int bits = 0;
    for (char c : text) {
        const std::size_t d = digits.find(c);
        if (d == std::string::npos)
            break;  // the padding
        value = value << 6 | static_cast<unsigned>(d);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>(value >> bits & 0xff);
        }
    }
    return out;
}

// A PNG's palette indices, row after row from the top, through libpng.
struct PaletteImage {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> levels;
    std::vector<unsigned char> palette;  // red, green, blue of each index
    int at(int x, int y) const { return levels[static_cast<std::size_t>(y) * width + x]; }
};

inline PaletteImage readPalettePng(const std::string& file)
{
    PaletteImage image;
    png_image png = {};
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&png, file.data(), file.size()) == 0)
        return image;
    EXPECT_EQ(png.format & PNG_FORMAT_FLAG_COLORMAP, static_cast<png_uint_32>(PNG_FORMAT_FLAG_COLORMAP));
    png.format = PNG_FORMAT_RGB_COLORMAP;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.levels.resize(PNG_IMAGE_SIZE(png));
    image.palette.resize(PNG_IMAGE_COLORMAP_SIZE(png));
    if (png_image_finish_read(&png, nullptr, image.levels.data(), 0, image.palette.data()) == 0)
        return {};
    image.palette.resize(3 * png.colormap_entries);
    return image;
}
#endif  // SATBEEP_TEST_WATERFALL
