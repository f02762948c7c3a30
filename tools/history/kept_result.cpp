/*
 * Writes a decoded recording as lines of words and reads such text back in one pass over its
 * lines. storeText ends with a digest of what it has written, and parseStoreText checks the
 * header, the closing line and that digest before it looks at a single value. The reader then
 * follows the writer's order of lines with `opened` and `lastChunk`, so a new kind of line has to
 * be added to both functions. Frequencies, temperatures and SNRs stay texts and become numbers
 * only to be checked.
 */
#include "kept_result.h"

#include "number_text.h"
#include "printed.h"

#include <xxhash.h>

#include <charconv>
#include <cstdio>
#include <cstring>

namespace {

constexpr char kStoreHeader[] = "satbeep-history 3\n";
constexpr char kStoreEnd[] = "end ";

// The words of a line, split at single spaces.
std::vector<std::string> wordsOf(const std::string& line)
{
    std::vector<std::string> words;
    std::size_t from = 0;
    // Two spaces in a row give an empty word, which changes the word count the parser tests. An
    // empty line still gives one word, so words[0] exists.
    for (std::size_t space; (space = line.find(' ', from)) != std::string::npos; from = space + 1)
        words.push_back(line.substr(from, space - from));
    words.push_back(line.substr(from));
    return words;
}

// A whole number from `least` to `most`, in plain digits (a minus sign only
// where `least` is below 0): anything else is no number.
std::optional<std::int64_t> wholeNumber(const std::string& word, std::int64_t least, std::int64_t most)
{
    std::int64_t value = 0;
    const char* end = word.data() + word.size();
    if (word.empty() || word[0] == '+' || (word[0] == '-' && least >= 0))
        return std::nullopt;
    const auto [stop, error] = std::from_chars(word.data(), end, value);
    // from_chars stops at the first character it cannot use, so `stop` has to be the end: "12x"
    // fails. "07" fails too, while "0" passes.
    if (error != std::errc() || stop != end || value < least || value > most || (word.size() > 1 && word[0] == '0') ||
        word == "-0")
        return std::nullopt;
    return value;
}

// A value as the beeps' records print it with `pattern`: read by the
// program's own reader and printed back to the same text.
bool printedValue(const std::string& word, const char* pattern, double least, double most)
{
    const char* end = nullptr;
    const double value = textToDouble(word.c_str(), &end);
    // With "%.2f", "12.50" passes and "12.5" does not, since it prints back as "12.50". A NaN
    // fails the range comparisons.
    return !word.empty() && end == word.c_str() + word.size() && value >= least && value <= most &&
           printed(pattern, value) == word;
}

}  // namespace

std::string keptTextDigest(const std::string& text)
{
    const XXH128_hash_t hash = XXH3_128bits(text.data(), text.size());
    char digest[40];
    // Each half is padded to sixteen digits, the high one first, so the length is 32 whatever the
    // hash.
    std::snprintf(digest, sizeof digest, "%016llx%016llx", static_cast<unsigned long long>(hash.high64),
                  static_cast<unsigned long long>(hash.low64));
    return digest;
}

std::string storeText(const DecodedRecording& d)
{
    // 3: a digest of its own text on the last line, so that a changed or
    // cut file is told from a kept result.
    std::string text = kStoreHeader;
    if (!d.failure.empty()) {
        std::string failure = d.failure;
        // A line break in the message would start a new line of the kept text. The cast keeps
        // bytes from 0x80 up, as in UTF-8, from counting as negative and being blanked where char
        // is signed.
        for (char& c : failure) {
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                c = ' ';
        }
        text += "failure " + failure + "\n";
    }
    if (d.sampleRate != 0) {
        text += "rate " + std::to_string(d.sampleRate) + "\nn " + std::to_string(d.n) + "\nchunks " +
                std::to_string(d.chunks) + "\n";
        if (d.dc.worthSaying())
            text += "dc " + std::to_string(d.dc.hiding) + " " + std::to_string(d.dc.chunks) + " " +
                    std::to_string(d.dc.tenthsOfPercent) + "\n";
        for (const HistoryBeep& b : d.beeps) {
            text += "beep " + std::to_string(b.beep) + " " + std::to_string(b.firstChunk) + " " +
                    std::to_string(b.lastChunk) + " " + b.frequency + " " + b.temperature + " " + b.snr + "\n";
        }
    }
    return text + kStoreEnd + keptTextDigest(text) + "\n";
}

StoreReading parseStoreText(const std::string& text, WordInt n)
{
    StoreReading reading;
    // `result` is set only after the last check, so a damaged text gives a reason and no half-read
    // recording.
    const auto damaged = [&](const std::string& why) {
        reading.damage = why;
        return reading;
    };
    if (text.empty())
        return damaged("");
    if (text.compare(0, std::strlen(kStoreHeader), kStoreHeader) != 0)
        return damaged("not a kept result of this version");
    // The last line: "end" and the digest of everything before it.
    const std::size_t endLine = text.rfind(std::string("\n") + kStoreEnd);
    if (endLine == std::string::npos || text.back() != '\n')
        return damaged("cut short");
    // The line break that rfind found belongs to the digested body. With a header alone, 18
    // characters long, it is at 17 and the body ends at 18.
    const std::size_t bodyEnd = endLine + 1;
    if (text.substr(bodyEnd + std::strlen(kStoreEnd)) != keptTextDigest(text.substr(0, bodyEnd)) + "\n")
        return damaged("its digest does not match its content");

    DecodedRecording d;
    std::size_t from = std::strlen(kStoreHeader);
    // Also the parser's state: 0 until the chunks line, -1 from there to the first beep, then the
    // last chunk of the latest beep.
    std::int64_t lastChunk = 0;
    bool opened = false;
    for (std::size_t stop; from < bodyEnd; from = stop + 1) {
        stop = text.find('\n', from);
        const std::string line = text.substr(from, stop - from);
        const std::vector<std::string> words = wordsOf(line);
        const std::string& kind = words[0];
        // "failure " is 8 characters, so the message must not be empty; it may come once, and only
        // before the rate.
        if (kind == "failure" && !opened && d.failure.empty() && line.size() > 8) {
            d.failure = line.substr(8);
            continue;
        }
        if (kind == "rate" && !opened && words.size() == 2) {
            const auto rate = wholeNumber(words[1], 1, 0x7FFFFFFF);
            if (!rate)
                return damaged("rate '" + words[1] + "'");
            d.sampleRate = static_cast<std::int32_t>(*rate);
            opened = true;
            continue;
        }
        if (!opened)
            return damaged("line '" + line + "'");
        if (kind == "n" && words.size() == 2 && d.n == 0) {
            const auto kept = wholeNumber(words[1], 1, 0x7FFFFFFF);
            // A result made with another FFTLEN is refused, as its chunk numbers would mean other
            // times.
            if (!kept || *kept != n)
                return damaged("n '" + words[1] + "' for FFTLEN " + std::to_string(n));
            d.n = n;
        } else if (kind == "chunks" && words.size() == 2 && d.n != 0 && lastChunk == 0) {
            const auto chunks = wholeNumber(words[1], 0, std::int64_t{1} << 60);
            if (!chunks)
                return damaged("chunks '" + words[1] + "'");
            d.chunks = *chunks;
            lastChunk = -1;  // the chunks come before the rest
        } else if (kind == "dc" && words.size() == 4 && lastChunk == -1 && d.beeps.empty()) {
            const auto hiding = wholeNumber(words[1], 1, d.chunks), chunks = wholeNumber(words[2], 1, d.chunks);
            const auto tenths = wholeNumber(words[3], 0, 100000);
            if (!hiding || !chunks || *chunks != d.chunks || !tenths)
                return damaged("dc '" + line.substr(3) + "'");
            d.dc = {*hiding, *chunks, *tenths};
        } else if (kind == "beep" && words.size() == 7 && lastChunk != 0) {
            // Numbered from 1, each after the last one's end and a chunk
            // between them, within the chunks read.
            HistoryBeep b;
            const auto beep = wholeNumber(words[1], 1, d.chunks);
            const auto first = wholeNumber(words[2], 1, d.chunks);
            const auto last = wholeNumber(words[3], 1, d.chunks);
            const double nyquist = d.sampleRate / 2.0;
            // After a beep ending in chunk 12, a first chunk of 13 is refused and 14 passes. The
            // first beep skips this test, `lastChunk` being -1.
            if (!beep || *beep != static_cast<std::int64_t>(d.beeps.size()) + 1 || !first || !last || *first > *last ||
                (lastChunk > 0 && *first <= lastChunk + 1) || !printedValue(words[4], "%.2f", 0.0, nyquist) ||
                !printedValue(words[5], "%.2f", -1e9, 1e9) || !printedValue(words[6], "%.1f", -1e4, 1e4))
                return damaged("beep '" + line.substr(5) + "'");
            b.beep = *beep;
            b.firstChunk = *first;
            b.lastChunk = *last;
            b.frequency = words[4];
            b.temperature = words[5];
            b.snr = words[6];
            lastChunk = *last;
            d.beeps.push_back(b);
        } else {
            return damaged("line '" + line + "'");
        }
    }
    // The digest matched, but the text stopped after the rate or the n line.
    if (opened && lastChunk == 0)
        return damaged("no n or no chunks");
    if (!opened && d.failure.empty())
        return damaged("neither a failure nor a rate");
    reading.result = std::move(d);
    return reading;
}
