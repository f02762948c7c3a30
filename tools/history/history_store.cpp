#include "history_store.h"

#include "host_system.h"
#include "beep_pass.h"
#include "pass_rows.h"
#include "record_formats.h"

#include <xxhash.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>

std::string contentDigest(const std::string& path, std::string& failure)
{
    std::FILE* file = openNamedFile(path.c_str(), "rb");
    if (file == nullptr) {
        failure = std::string("Cannot open inputfile: ") + std::strerror(errno);
        return {};
    }
    const std::unique_ptr<XXH3_state_t, decltype(&XXH3_freeState)> state(XXH3_createState(), XXH3_freeState);
    XXH3_128bits_reset(state.get());
    std::vector<unsigned char> block(1 << 20);
    for (std::size_t got; (got = std::fread(block.data(), 1, block.size(), file)) > 0;)
        XXH3_128bits_update(state.get(), block.data(), got);
    const bool failed = std::ferror(file) != 0;
    const int reason = errno;
    std::fclose(file);
    if (failed) {
        failure = std::string("Error reading inputfile: ") + std::strerror(reason);
        return {};
    }
    const XXH128_hash_t hash = XXH3_128bits_digest(state.get());
    char text[40];
    std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(hash.high64),
                  static_cast<unsigned long long>(hash.low64));
    return text;
}

std::string storeName(const std::string& digest, WordInt n, float threshold, const ChannelChoice& channel)
{
    // The threshold exactly (%a), the channel (and the DC block), and the
    // version whose decoder made the result: a new version decodes
    // everything again.
    char settings[192];
    std::snprintf(settings, sizeof settings, "%s-%d-%a-%s-%s", digest.c_str(), static_cast<int>(n),
                  static_cast<double>(threshold), channelChoiceText(channel).c_str(), SATBEEP_VERSION);
    const XXH128_hash_t hash = XXH3_128bits(settings, std::strlen(settings));
    char name[48];
    std::snprintf(name, sizeof name, "%016llx%016llx.txt", static_cast<unsigned long long>(hash.high64),
                  static_cast<unsigned long long>(hash.low64));
    return name;
}

DecodedRecording decodeRecording(const std::string& path, WordInt n, float threshold, const ChannelChoice& channel)
{
    DecodedRecording decoded;
    Recording recording;
    if (std::string failure = recording.open(path, n, channel); !failure.empty()) {
        decoded.failure = failure;
        return decoded;
    }
    decoded.sampleRate = recording.sampleRate();
    decoded.n = n;
    std::vector<PassBeep> beeps;
    decoded.failure = decodeRowsAndBeeps(recording, threshold, beeps, [&](const ToneRow*) { decoded.chunks++; });
    decoded.dc = dcOffset(recording.dcWatch());
    // The values with the digits of the beeps' own records.
    const RecordContext context = csvContext(n, recording.sampleRate(), {});
    for (const PassBeep& b : beeps) {
        HistoryBeep kept = {b.beep, b.firstChunk, b.lastChunk, {}, {}, {}};
        for (const RecordField& field : beepFields(b, context)) {
            const std::string name = field.name;
            if (name == "frequency_hz")
                kept.frequency = field.text;
            else if (name == "temperature_c")
                kept.temperature = field.text;
            else if (name == "snr_db")
                kept.snr = field.text;
        }
        decoded.beeps.push_back(kept);
    }
    return decoded;
}

std::string storeText(const DecodedRecording& d)
{
    // 2: a failure after the start keeps the beeps before it.
    std::string text = "satbeep-history 2\n";
    if (!d.failure.empty())
        text += "failure " + d.failure + "\n";
    if (d.sampleRate == 0)
        return text + "end\n";
    text += "rate " + std::to_string(d.sampleRate) + "\nn " + std::to_string(d.n) + "\nchunks " +
            std::to_string(d.chunks) + "\n";
    if (d.dc.worthSaying())
        text += "dc " + std::to_string(d.dc.hiding) + " " + std::to_string(d.dc.chunks) + " " +
                std::to_string(d.dc.tenthsOfPercent) + "\n";
    for (const HistoryBeep& b : d.beeps) {
        text += "beep " + std::to_string(b.beep) + " " + std::to_string(b.firstChunk) + " " +
                std::to_string(b.lastChunk) + " " + b.frequency + " " + b.temperature + " " + b.snr + "\n";
    }
    return text + "end\n";
}

std::optional<DecodedRecording> parseStoreText(const std::string& text)
{
    std::istringstream lines(text);
    std::string line;
    if (!std::getline(lines, line) || line != "satbeep-history 2")
        return std::nullopt;
    DecodedRecording d;
    while (std::getline(lines, line)) {
        if (line == "end")
            return d;
        std::istringstream fields(line);
        std::string kind;
        fields >> kind;
        if (kind == "failure") {
            d.failure = line.substr(8);
        } else if (kind == "rate") {
            fields >> d.sampleRate;
        } else if (kind == "n") {
            long long n = 0;
            fields >> n;
            d.n = static_cast<WordInt>(n);
        } else if (kind == "chunks") {
            long long chunks = 0;
            fields >> chunks;
            d.chunks = chunks;
        } else if (kind == "dc") {
            long long hiding = 0, chunks = 0, tenths = 0;
            fields >> hiding >> chunks >> tenths;
            d.dc = {hiding, chunks, tenths};
        } else if (kind == "beep") {
            HistoryBeep b;
            long long beep = 0, first = 0, last = 0;
            fields >> beep >> first >> last >> b.frequency >> b.temperature >> b.snr;
            b.beep = beep;
            b.firstChunk = first;
            b.lastChunk = last;
            d.beeps.push_back(b);
        } else {
            return std::nullopt;
        }
        if (fields.fail())
            return std::nullopt;
    }
    return std::nullopt;  // no end: cut short
}
