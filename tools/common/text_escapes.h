// Texts made safe for the forms the tools write them in: XML character
// data, JSON strings, InfluxDB tags and CSV fields. A file name may hold
// any byte, so each form says what becomes of the ones it cannot hold.
#pragma once

#include <cstddef>
#include <string>

// The length of the well-formed UTF-8 sequence at text[at] (no overlong
// forms, no surrogates, nothing past U+10FFFF), or 0 where there is none.
std::size_t utf8Length(const std::string& text, std::size_t at);

// Text for XML character data: markup characters escaped, control
// characters and bytes that are not UTF-8 shown as '?'.
std::string escapeXml(const std::string& text);

// JSON's string escaping (RFC 8259), with the quotes; bytes that are not
// UTF-8 become U+FFFD.
std::string jsonString(const std::string& text);

// Line protocol's escaping of a tag key or value (commas, equals signs and
// spaces; a line end, which the protocol cannot hold, as the two characters \n).
std::string influxTag(const std::string& text);

// A CSV field (RFC 4180), quoted where it holds a comma, a quote or a line end.
std::string csvField(const std::string& text);
