/*
 * Writes an IqChoice as name=value words, each led by a comma, and reads such text back. Settings
 * at their unset values are left out, so a default choice gives an empty text, and the reader
 * leaves alone what no word names.
 */
#include "iq_choice.h"

#include "number_text.h"

#include <algorithm>
#include <charconv>
#include <sstream>

// In whole numbers, 256 gives 12000; 128 gives 6000, which is raised to 8000; from 1024 on the
// result stays at 48000.
std::int32_t iqAudioRateFor(std::int64_t n)
{
    // 46.875 = 48000 / 1024.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(n * 375 / 8, 8000, 48000));
}

namespace {

std::string number(double value)
{
    char text[32];
    // Without a precision, to_chars writes the shortest text that reads back as the same double,
    // which fits in 32 characters.
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

bool readNumber(const std::string& text, double& value)
{
    const char* end = nullptr;
    value = textToDouble(text.c_str(), &end);
    return !text.empty() && *end == '\0';
}

}  // namespace

std::string iqChoiceText(const IqChoice& choice)
{
    std::string text;
    if (choice.forced)
        text += ",iq=" + iqTypeName(*choice.forced) + ",rate=" + number(choice.rate);
    if (choice.carrierOffsetHz != 0.0)
        text += ",carrier=" + number(choice.carrierOffsetHz);
    if (choice.fmBandwidthHz != 0.0)
        text += ",fm=" + number(choice.fmBandwidthHz);
    if (choice.audioRate != 0)
        text += ",audio=" + std::to_string(choice.audioRate);
    if (choice.fixedCarrier)
        text += ",fixed";
    return text;
}

// When a word is refused, what earlier words set stays in `choice`.
bool readIqChoiceText(const std::string& text, IqChoice& choice)
{
    std::istringstream words(text);
    std::string word;
    while (std::getline(words, word, ',')) {
        // The written text starts with a comma, so its first piece is empty.
        if (word.empty())
            continue;
        if (word == "fixed") {
            choice.fixedCarrier = true;
            continue;
        }
        const std::size_t equals = word.find('=');
        if (equals == std::string::npos)
            return false;
        const std::string name = word.substr(0, equals);
        const std::string value = word.substr(equals + 1);
        double number = 0.0;
        // Tested before readNumber(), since this value is a type's name, in either of two
        // spellings.
        if (name == "iq") {
            choice.forced = iqTypeOfOption(value);
            if (!choice.forced && !(choice.forced = iqTypeOfSigmf(value)))
                return false;
        } else if (!readNumber(value, number)) {
            return false;
        } else if (name == "rate") {
            choice.rate = number;
        } else if (name == "carrier") {
            choice.carrierOffsetHz = number;
        } else if (name == "fm") {
            choice.fmBandwidthHz = number;
        } else if (name == "audio") {
            choice.audioRate = static_cast<std::int32_t>(number);
        } else {
            return false;
        }
    }
    return true;
}
