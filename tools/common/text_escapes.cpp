/*
 * Escapes arbitrary bytes for four output formats. The XML and JSON writers step through the text
 * by utf8Length, copying whole sequences and replacing a malformed byte on its own; the InfluxDB
 * and CSV writers go byte by byte and pass bytes outside ASCII through as they are.
 */
#include "text_escapes.h"

#include <cstdio>

std::size_t utf8Length(const std::string& text, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    // C0 and C1 could only begin overlong forms, and F5 upwards only values past U+10FFFF, so they
    // count as no lead byte, just like a stray continuation byte.
    std::size_t length = lead < 0x80                    ? 1
                         : lead >= 0xC2 && lead <= 0xDF ? 2
                         : lead >= 0xE0 && lead <= 0xEF ? 3
                         : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                        : 0;
    // Keeps the reads below inside the text when a sequence is cut off at its end; `at` equal to
    // the size also gives 0.
    if (length == 0 || at + length > text.size())
        return 0;
    for (std::size_t i = 1; i < length; i++) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
    }
    // No overlong forms, no surrogates, nothing past U+10FFFF.
    if ((lead == 0xE0 && byte(at + 1) < 0xA0) || (lead == 0xED && byte(at + 1) > 0x9F) ||
        (lead == 0xF0 && byte(at + 1) < 0x90) || (lead == 0xF4 && byte(at + 1) > 0x8F))
        return 0;
    return length;
}

std::string escapeXml(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        const std::size_t length = utf8Length(text, i);
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (length == 0 || (length == 1 && static_cast<unsigned char>(c) < 0x20))
            out += '?';
        else
            out.append(text, i, length);
        // One step past a bad byte lets the next one start a sequence afresh: a, FF, b gives
        // "a?b".
        i += length == 0 ? 1 : length;
    }
    return out;
}

std::string jsonString(const std::string& text)
{
    std::string out = "\"";
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        const std::size_t length = utf8Length(text, at);
        if (length == 0) {
            out += "\\ufffd";
            at++;
            continue;
        }
        if (byte == '"' || byte == '\\') {
            out += '\\';
            out += static_cast<char>(byte);
        } else if (byte == '\n') {
            out += "\\n";
        } else if (byte == '\r') {
            out += "\\r";
        } else if (byte == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out.append(text, at, length);
        }
        at += length;
    }
    return out + "\"";
}

std::string influxTag(const std::string& text)
{
    std::string out;
    for (char c : text) {
        // The backslash goes out first; the character itself follows from the last branch below.
        if (c == ',' || c == '=' || c == ' ')
            out += '\\';
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

std::string csvField(const std::string& text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    // A quote inside is doubled, so a"b becomes "a""b".
    for (char c : text)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}
