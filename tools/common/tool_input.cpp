#include "tool_input.h"

#include "heap.h"
#include "output_files.h"
#include "raw_frames.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

#ifdef SATBEEP_SNDFILE
#include "sound_file.h"
#endif

namespace {

constexpr std::uint16_t kPcmTag = 1;
constexpr std::uint16_t kExtensibleTag = 0xFFFE;

std::string channelMissing(const ChannelChoice& channel, int channels)
{
    return "--channel " + std::to_string(channel.channel) + ": the recording has " + std::to_string(channels) +
           (channels == 1 ? " channel" : " channels");
}

#ifdef SATBEEP_SNDFILE
// The decoder's refusals of a WAV's layout, which the level rule answers.
bool layoutRefusal(const char* failure)
{
    return failure == kStereoRefused || failure == kSampleBitsRefused;
}

// `noChannel` tells a channel the file lacks from a file the library cannot read.
std::string openThroughLevels(const std::string& path, const ChannelChoice& channel, ToolInput& input, bool& noChannel)
{
    auto file = std::make_unique<SoundFile>();
    if (std::string failure = file->open(path); !failure.empty())
        return failure;
    noChannel = !channel.mix && channel.channel > file->channels();
    if (noChannel)
        return channelMissing(channel, file->channels());
    LevelRule rule;
    rule.channels = file->channels();
    rule.choice = channel;
    rule.eightBitOut = file->eightBit() && (!channel.mix || file->channels() == 1);
    input.wav.sampleRate = file->sampleRate();
    input.wav.channels = 1;
    input.wav.bitsPerSample = static_cast<std::int16_t>(rule.eightBitOut ? 8 : 16);
    input.wav.formatTag = kPcmTag;
    if (file->frames() >= 0)
        input.totalBytes = file->frames() * outputBytes(rule);
    input.soundFile = file.get();
    input.levels = std::make_unique<LevelStream>(std::move(file), rule);
    input.wav.input = InputStream(input.levels.get());
    return {};
}
#endif

}  // namespace

long long WavData::readSome(unsigned char* to, std::size_t bytes)
{
    if (wav_.dataBounded)
        bytes = std::min<std::size_t>(bytes, wav_.dataBytesLeft);
    if (bytes == 0)
        return 0;
    const std::size_t got = wav_.input.read(to, bytes);
    if (wav_.dataBounded)
        wav_.dataBytesLeft -= static_cast<std::uint32_t>(got);
    if (got == 0 && wav_.input.failed())
        return -1;
    return static_cast<long long>(got);
}

void blockToolInputDc(ToolInput& input)
{
    if (input.levels == nullptr) {
        input.wavData = std::make_unique<WavData>(input.wav);
        LevelRule rule;
        input.levels = std::make_unique<LevelStream>(
            std::make_unique<RawFrames>(input.wavData.get(), input.wav.bitsPerSample, 1), rule);
        input.wav.input = InputStream(input.levels.get());
        input.wav.dataBounded = false;
        input.wav.streamLengths = false;
    }
    // Every sample is two bytes from here on.
    if (input.wav.bitsPerSample == 8)
        input.totalBytes *= 2;
    input.levels->blockDc(input.wav.sampleRate);
    input.wav.bitsPerSample = 16;
}

std::string openToolInput(const std::string& path, const ChannelChoice& channel, ToolInput& input)
{
    closeToolInput(input);
    input = {};
    input.wav.input = InputStream(openStream(path.c_str(), "rb"));
    if (!input.wav.input.isOpen())
        return std::string("Cannot open inputfile: ") + std::strerror(errno);
    const char* failure = readWavHeader(input.wav);
    // Other encodings in a WAV (A-law, mu-law, ...) the library decodes as
    // what they are; a build without it reads them as satbeep does.
    const bool pcm = input.wav.formatTag == kPcmTag || input.wav.formatTag == kExtensibleTag || !readsEveryFormat();
    if (failure == nullptr && pcm) {
        if (!channel.mix && channel.channel > 1)
            return channelMissing(channel, 1);
        struct stat info;
        if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            input.totalBytes = info.st_size;
        if (channel.dcBlock)
            blockToolInputDc(input);
        return {};
    }
    // What the decoder read of the layout is not the level rule's.
    closeToolInput(input);
    input = {};
#ifdef SATBEEP_SNDFILE
    const bool wavLayout = failure != nullptr && failure != kNoWavSignature && !layoutRefusal(failure);
    bool noChannel = false;
    const std::string reason = openThroughLevels(path, channel, input, noChannel);
    if (reason.empty() && channel.dcBlock)
        blockToolInputDc(input);
    // A WAV whose structure the decoder refuses keeps the decoder's word
    // for it where the library cannot read it either.
    if (!reason.empty() && wavLayout && !noChannel)
        return failure;
    return reason;
#else
    return failure != nullptr ? failure : "Error in .WAV file";
#endif
}

RecordingStart findStart(const std::string& path, const StartOptions& options, const ToolInput* open)
{
    if (!options.start.empty())
        return {parseIsoInstant(options.start), "--start"};
#ifdef SATBEEP_SNDFILE
    // The metadata of the file already open, where libsndfile reads it;
    // else of the file opened again, if it is one: a pipe opened again
    // would hand the decoder's bytes to libsndfile.
    SoundFile own;
    const SoundFile* file = open != nullptr && open->soundFile != nullptr ? open->soundFile : &own;
    std::error_code error;
    if (file == &own && (!std::filesystem::is_regular_file(namedPath(path), error) || !own.open(path).empty()))
        file = nullptr;
    if (file != nullptr) {
        RecordingStart stated = startFromMetadata(file->dateText(), file->broadcastDescription());
        if (stated.instant)
            return stated;
    }
#else
    (void)open;
#endif
    return startFromFileName(path, options.timezone);
}

void closeToolInput(ToolInput& input)
{
    if (input.wav.input.file() != nullptr)
        closeStream(input.wav.input.file());
    if (input.wavData != nullptr && input.wavData->wav().input.file() != nullptr)
        closeStream(input.wavData->wav().input.file());
    input.wav.input = {};
    input.levels.reset();
    input.wavData.reset();
    input.soundFile = nullptr;
}

long long bytesRead(const ToolInput& input)
{
    if (input.levels != nullptr)
        return input.levels->produced();
    return input.wav.input.file() != nullptr ? input.wav.input.position() : 0;
}

std::string inputFailure(const ToolInput& input)
{
    if (input.levels != nullptr && !input.levels->failure().empty())
        return input.levels->failure();
    return "Error reading inputfile";
}

long long clippedSamples(const ToolInput& input)
{
    return input.levels != nullptr ? input.levels->rule().clipped : 0;
}

bool readsEveryFormat()
{
#ifdef SATBEEP_SNDFILE
    return true;
#else
    return false;
#endif
}

std::string inputLibraries()
{
#ifdef SATBEEP_SNDFILE
    return soundFileLibrary();
#else
    return "built without libsndfile: WAV only";
#endif
}
