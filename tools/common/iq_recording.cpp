/*
 * Works out from a path whether a recording holds IQ samples and, if so, which file has them,
 * their type, rate and centre frequency. lookUpIqRecording tries the forced choice first, then the
 * SigMF extensions, then the gqrx and SDR++ name patterns, and the first that fits settles the
 * answer. For a SigMF path the description comes from the meta file, which is read whole and then
 * parsed; for the other two it comes from the digits in the name. The small helpers on SigMF names
 * and output stems use the same extension and pattern tests, so a change to a pattern reaches them
 * all.
 */
#include "iq_recording.h"

#include "host_system.h"
#ifdef SATBEEP_SIGMF
#include "sigmf_meta.h"
#endif
#include "start_time.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <regex>

namespace {

constexpr const char* kMetaExtension = ".sigmf-meta";
constexpr const char* kDataExtension = ".sigmf-data";
// Both extensions are 11 characters long, so one length serves to cut off either of them.
constexpr std::size_t kSigmfExtensionLength = 11;

// Cuts 11 characters without looking at them, so the caller must have checked isSigmfPath first.
std::string sigmfStem(const std::string& path)
{
    return path.substr(0, path.size() - kSigmfExtensionLength);
}

// gqrx_<YYYYMMDD>_<HHMMSS>_<frequency>_<rate>_fc.raw: complex float32.
const std::regex& gqrxIqName()
{
    // Compiled once, on the first call. Group 1 is the frequency and group 2 the rate; the match
    // is case-sensitive.
    static const std::regex name(R"(^gqrx_\d{8}_\d{6}_(\d+)_(\d+)_fc\.raw$)");
    return name;
}

// baseband_<frequency>Hz_<HH-MM-SS>_<DD-MM-YYYY>.wav: I and Q as a stereo WAV.
const std::regex& sdrppBasebandName()
{
    static const std::regex name(R"(^baseband_(\d+(?:\.\d+)?)Hz_\d{2}-\d{2}-\d{2}_\d{2}-\d{2}-\d{4}\.wav$)",
                                 std::regex::icase);
    return name;
}

#ifdef SATBEEP_SIGMF
// The whole of a small file, or the reason it cannot be read.
std::string readMetaFile(const std::string& path, std::string& failure)
{
    // A meta file is a few kilobytes; annotations may make it more, not this.
    constexpr long kMostBytes = 64L << 20;
    std::FILE* file = openNamedFile(path.c_str(), "rb");
    if (file == nullptr) {
        failure = std::strerror(errno);
        return {};
    }
    std::string text;
    char block[65536];
    for (;;) {
        const std::size_t got = std::fread(block, 1, sizeof block, file);
        text.append(block, got);
        // Checked after each block, so the text can pass the limit by no more than one block
        // before reading stops.
        if (static_cast<long>(text.size()) > kMostBytes) {
            failure = "larger than 64 MiB: no SigMF meta file";
            break;
        }
        // A short count means the end or an error, and ferror tells them apart. A file of exactly
        // 65536 bytes takes a second read, which gets 0.
        if (got < sizeof block) {
            if (std::ferror(file) != 0)
                failure = "read error";
            break;
        }
    }
    std::fclose(file);
    return text;
}
#endif

}  // namespace

IqLookup lookUpIqRecording(const std::string& path, const IqChoice& choice)
{
    const std::string name = fileNameOf(path);
    std::smatch m;
    // --iq wins over a plain name but not over one that describes itself: such a file is refused
    // with a reason.
    if (choice.forced) {
        // A file that says what it holds is read as it says.
        if (isSigmfPath(path) || std::regex_match(name, gqrxIqName()) || std::regex_match(name, sdrppBasebandName()))
            return {true, std::nullopt, "--iq describes a headerless file; this one's name says what it holds"};
        return {true, IqRecording{IqRecording::Kind::Headless, path, *choice.forced, choice.rate, std::nullopt, ""},
                ""};
    }
    if (isSigmfPath(path)) {
        const std::string metaPath = sigmfMetaPath(path);
#ifndef SATBEEP_SIGMF
        return {true, std::nullopt, metaPath + ": SigMF needs nlohmann-json, which this build lacks"};
#else
        std::string failure;
        const std::string text = readMetaFile(metaPath, failure);
        // An empty meta file is no failure here; its empty text goes on to the parser, which has
        // to judge it.
        if (!failure.empty())
            return {true, std::nullopt, "cannot read the SigMF meta file " + metaPath + ": " + failure};
        const SigmfReading reading = readSigmfMeta(text);
        if (!reading.meta)
            return {true, std::nullopt, metaPath + ": " + reading.failure};
        IqRecording recording{IqRecording::Kind::Sigmf, sigmfDataPath(path),    reading.meta->type,
                              reading.meta->sampleRate, reading.meta->centreHz, reading.meta->datetime};
        return {true, recording, ""};
#endif
    }
    if (std::regex_match(name, m, gqrxIqName())) {
        const double rate = std::strtod(m[2].str().c_str(), nullptr);
        // The name may hold any number of digits, so the rate can be 0 or huge. Written as a
        // negated range, the test would refuse a NaN too.
        if (!(rate >= 1.0 && rate <= kMostIqRate))
            return {true, std::nullopt, "the rate in gqrx's name, " + m[2].str() + ", is no rate (1 Hz to 1 GHz)"};
        return {true,
                IqRecording{IqRecording::Kind::Gqrx, path, IqSampleType::Cf32Le, rate,
                            std::strtod(m[1].str().c_str(), nullptr), ""},
                ""};
    }
    // This name gives the frequency but no rate, so the rate stays 0.0 and must be filled in
    // before use. "baseband_137100000Hz_..." gives a centre of 137100000 Hz.
    if (std::regex_match(name, m, sdrppBasebandName()))
        return {true,
                IqRecording{IqRecording::Kind::SdrppBaseband, path, IqSampleType::Cf32Le, 0.0,
                            std::strtod(m[1].str().c_str(), nullptr), ""},
                ""};
    // The default result has iq false and no failure text: an ordinary recording, not an error.
    return {};
}

bool isSigmfPath(const std::string& path)
{
    return path.size() > kSigmfExtensionLength && (path.ends_with(kMetaExtension) || path.ends_with(kDataExtension));
}

std::string sigmfMetaPath(const std::string& path)
{
    return sigmfStem(path) + kMetaExtension;
}

std::string sigmfDataPath(const std::string& path)
{
    return sigmfStem(path) + kDataExtension;
}

bool hasIqRecordingName(const std::string& fileName)
{
    // The data file of a SigMF pair is left out, so a folder holding both files yields the pair
    // once.
    return (fileName.size() > kSigmfExtensionLength && fileName.ends_with(kMetaExtension)) ||
           std::regex_match(fileName, gqrxIqName());
}

std::string iqOutputStem(const std::string& path)
{
    if (isSigmfPath(path))
        return sigmfStem(path);
    // The pattern is tested on the file name, but the 4 characters of ".raw" are cut from the
    // whole path, so the folder stays in the stem.
    if (std::regex_match(fileNameOf(path), gqrxIqName()))
        return path.substr(0, path.size() - 4);
    return path;
}
