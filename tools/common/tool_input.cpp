/*
 * Opens a recording and builds a chain of readers behind wav.input, so that the decoder sees mono
 * 8- or 16-bit samples whatever the file holds. openToolInput looks for an IQ recording first,
 * then tries the decoder's own WAV reader, then libsndfile where the build has it. IQ, libsndfile
 * and the DC block each put a LevelStream between the source and wav.input. ToolInput carries this
 * state: its unique pointers own parts of the chain, its raw pointers look into it, and
 * closeToolInput takes it apart in order. Reports on clipping and the carrier must be asked for
 * before that.
 */
#include "tool_input.h"

#include "heap.h"
#include "iq_recording.h"
#include "output_files.h"
#include "raw_frames.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>

#ifdef SATBEEP_SNDFILE
#include "sound_file.h"
#endif
#ifdef SATBEEP_IQ
#include "iq_frames.h"
#include <liquid/liquid.h>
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
    // A mix needs no particular channel, so only a numbered choice can be missing. The flag lets
    // openToolInput report this message even where it would otherwise prefer the decoder's own.
    noChannel = !channel.mix && channel.channel > file->channels();
    if (noChannel)
        return channelMissing(channel, file->channels());
    LevelRule rule;
    rule.channels = file->channels();
    rule.choice = channel;
    // One channel of an 8-bit file stays 8-bit, but the mean of several is put out in 16 bits. An
    // 8-bit stereo file thus gives 8 bits with --channel 2 and 16 with --channel mix.
    rule.eightBitOut = file->eightBit() && (!channel.mix || file->channels() == 1);
    input.wav.sampleRate = file->sampleRate();
    input.wav.channels = 1;
    input.wav.bitsPerSample = static_cast<std::int16_t>(rule.eightBitOut ? 8 : 16);
    input.wav.formatTag = kPcmTag;
    // A negative frame count leaves totalBytes at 0, which stands for unknown.
    if (file->frames() >= 0)
        input.totalBytes = file->frames() * outputBytes(rule);
    // The raw pointer is taken before the move below empties `file`. Moving the unique_ptr does
    // not move the SoundFile, so the address holds until closeToolInput drops it together with the
    // stream.
    input.soundFile = file.get();
    input.levels = std::make_unique<LevelStream>(std::move(file), rule);
    input.wav.input = InputStream(input.levels.get());
    return {};
}
#endif

#ifdef SATBEEP_IQ
// The demodulator's settings for a recording, or what is wrong with them.
std::string carrierSettings(const IqRecording& recording, const IqChoice& choice, CarrierSettings& settings)
{
    settings.inputRate = recording.sampleRate;
    // Zero means not set in both fields, so the rate the user named wins over the suited one, and
    // the constant serves when neither is there.
    settings.audioRate = choice.audioRate != 0         ? choice.audioRate
                         : choice.suitedAudioRate != 0 ? choice.suitedAudioRate
                                                       : kConvertAudioRate;
    settings.bandwidthHz = choice.fmBandwidthHz != 0.0 ? choice.fmBandwidthHz : kDefaultFmBandwidthHz;
    settings.offsetHz = choice.carrierOffsetHz;
    settings.spanHz = kCarrierSearchHz;
    settings.fixed = choice.fixedCarrier;
    const double nyquist = settings.inputRate / 2.0;
    // The whole channel must fit within the sample rate: 25000 Hz in samples at 24000 Hz is
    // refused.
    if (settings.bandwidthHz >= settings.inputRate)
        return "an FM channel of " + std::to_string(std::lround(settings.bandwidthHz)) +
               " Hz does not fit in IQ samples at " + std::to_string(std::lround(settings.inputRate)) + " Hz";
    // The outer edge of the channel counts, not its centre. At 48000 Hz the limit is 24000; with a
    // 12500 Hz channel an offset of 17750 just fits (17750 + 6250), while 20000 reaches 26250 and
    // is refused.
    if (std::fabs(settings.offsetHz) + settings.bandwidthHz / 2.0 > nyquist)
        return "--carrier-offset " + std::to_string(std::lround(settings.offsetHz)) +
               " Hz puts the channel outside the recording's +-" + std::to_string(std::lround(nyquist)) + " Hz";
    return {};
}

// `stream`, where given, holds the samples instead of the recording's file.
std::string openIqInput(const IqRecording& recording, const ChannelChoice& channel, ToolInput& input,
                        ByteSource* stream = nullptr)
{
    // Channel 1 and mix both pass, since demodulated audio has a single channel.
    if (!channel.mix && channel.channel > 1)
        return "--channel picks a channel of audio; an IQ recording is demodulated to one";
    // A copy, because an SDR++ file's rate is filled in below and `recording` is const.
    IqRecording described = recording;
    std::unique_ptr<IqFrames> frames;
    CarrierSettings settings;
    std::error_code error;
    // The error_code form does not throw when the size cannot be had; totalBytes then stays 0
    // further down.
    const std::uintmax_t size =
        stream != nullptr ? 0 : std::filesystem::file_size(namedPath(recording.dataPath), error);
#ifdef SATBEEP_SNDFILE
    // An SDR++ file's header gives the rate.
    std::unique_ptr<SoundFile> file;
    if (recording.kind == IqRecording::Kind::SdrppBaseband) {
        file = std::make_unique<SoundFile>();
        if (std::string failure = file->open(recording.dataPath); !failure.empty())
            return failure;
        if (file->channels() != 2)
            return "an SDR++ baseband recording holds I and Q as two channels, not " + std::to_string(file->channels());
        described.sampleRate = file->sampleRate();
    }
#else
    if (recording.kind == IqRecording::Kind::SdrppBaseband)
        return "an SDR++ baseband WAV needs libsndfile, which this build lacks";
#endif
    // This has to follow the SDR++ step above, which supplies the rate the settings are checked
    // against.
    if (std::string failure = carrierSettings(described, channel.iq, settings); !failure.empty())
        return failure;
    if (recording.kind == IqRecording::Kind::SdrppBaseband) {
#ifdef SATBEEP_SNDFILE
        frames = std::make_unique<IqFrames>(std::move(file), settings);
#endif
    } else if (stream != nullptr) {
        // There is no FILE to hand over for a caller's stream, hence the null; the branch for
        // files passes its own both as the stream and as the FILE.
        frames = std::make_unique<IqFrames>(InputStream(stream), nullptr, recording.type, settings);
    } else {
        std::FILE* opened = openStream(recording.dataPath.c_str(), "rb");
        if (opened == nullptr)
            return (recording.kind == IqRecording::Kind::Sigmf
                        ? "cannot open the SigMF data file " + recording.dataPath + ": "
                        : std::string("Cannot open inputfile: ")) +
                   std::strerror(errno);
        frames = std::make_unique<IqFrames>(InputStream(opened), opened, recording.type, settings);
    }
    input.wav.sampleRate = settings.audioRate;
    input.wav.channels = 1;
    input.wav.bitsPerSample = 16;
    input.wav.formatTag = kPcmTag;
    // Whole IQ samples are scaled by the ratio of the rates, cut to whole audio samples, then
    // counted as two bytes each. With 4-byte samples at 48000 Hz and audio at 12000 Hz, 9600000
    // bytes are 2400000 samples, 600000 audio samples and 1200000 bytes. A stream and an SDR++
    // file keep 0, unknown.
    if (stream == nullptr && !error && recording.kind != IqRecording::Kind::SdrppBaseband)
        input.totalBytes = static_cast<long long>(static_cast<double>(size / iqSampleBytes(recording.type)) *
                                                  settings.audioRate / settings.inputRate) *
                           2;
    // Taken before `frames` is moved into the level stream, for carrierReport to query later.
    input.iq = frames.get();
    input.iqCentreHz = recording.centreHz.value_or(0.0);
    input.iqDatetime = recording.datetime;
    input.levels = std::make_unique<LevelStream>(std::move(frames), LevelRule{});
    input.wav.input = InputStream(input.levels.get());
    // `levels` is set by now, so blockToolInputDc switches the block on in this stream and does
    // not build another.
    if (channel.dcBlock)
        blockToolInputDc(input);
    return {};
}
#endif

}  // namespace

// Returns the bytes read, 0 at the end of the data chunk, or -1 when a read that got nothing was
// due to an error. Bytes that arrived before an error are handed on first.
long long WavData::readSome(unsigned char* to, std::size_t bytes)
{
    // With 10 bytes left, a request for 4096 reads 10 and the next call returns 0, so chunks that
    // follow the samples are not taken for audio.
    if (wav_.dataBounded)
        bytes = std::min<std::size_t>(bytes, wav_.dataBytesLeft);
    if (bytes == 0)
        return 0;
    const std::size_t got = wav_.input.read(to, bytes);
    // The cast loses nothing: `got` is at most `bytes`, which was just limited to the 32-bit count
    // of what is left.
    if (wav_.dataBounded)
        wav_.dataBytesLeft -= static_cast<std::uint32_t>(got);
    if (got == 0 && wav_.input.failed())
        return -1;
    return static_cast<long long>(got);
}

std::string attachIqStream(ByteSource* stream, const ChannelChoice& channel, ToolInput& input)
{
    // Closing comes before the reset, since overwriting the struct alone would lose the open file.
    // The reset is still needed, because closeToolInput leaves the rate, width and lengths in
    // place.
    closeToolInput(input);
    input = {};
#ifdef SATBEEP_IQ
    // No path, centre frequency or date is known for a bare stream. The sample type falls back to
    // cu8 where --iq was not given.
    const IqRecording recording{IqRecording::Kind::Headless,
                                "",
                                channel.iq.forced.value_or(IqSampleType::Cu8),
                                channel.iq.rate,
                                std::nullopt,
                                ""};
    return openIqInput(recording, channel, input, stream);
#else
    (void)stream;
    (void)channel;
    return "IQ samples need liquid-dsp to be demodulated, which this build lacks";
#endif
}

void blockToolInputDc(ToolInput& input)
{
    if (input.levels == nullptr) {
        // WavData keeps its own copy of the decoder's view, with the open file and the data length
        // in it. Once wav.input is replaced below, the file can be reached only through wavData,
        // which is why closeToolInput looks there too.
        input.wavData = std::make_unique<WavData>(input.wav);
        LevelRule rule;
        input.levels = std::make_unique<LevelStream>(
            std::make_unique<RawFrames>(input.wavData.get(), input.wav.bitsPerSample, 1), rule);
        input.wav.input = InputStream(input.levels.get());
        // The chunk's length now limits WavData, in bytes of the file. Left on here it would count
        // output bytes: 1000 bytes of 8-bit data become 2000, and the decoder would stop halfway.
        input.wav.dataBounded = false;
        input.wav.streamLengths = false;
    }
    // Every sample is two bytes from here on.
    if (input.wav.bitsPerSample == 8)
        input.totalBytes *= 2;
    input.levels->blockDc(input.wav.sampleRate);
    // The width changes last, because RawFrames and the doubling of totalBytes both depend on the
    // width the source had.
    input.wav.bitsPerSample = 16;
}

std::string openToolInput(const std::string& path, const ChannelChoice& channel, ToolInput& input)
{
    closeToolInput(input);
    input = {};
    const IqLookup iq = lookUpIqRecording(path, channel.iq);
    // The lookup can recognise an IQ recording and still be unable to describe it; its failure
    // text is then the answer, and the file is not tried as audio.
    if (iq.iq) {
        if (!iq.recording)
            return iq.failure;
#ifdef SATBEEP_IQ
        return openIqInput(*iq.recording, channel, input);
#else
        return "an IQ recording needs liquid-dsp to be demodulated, which this build lacks";
#endif
    }
    // Options that only the demodulator uses are refused for audio rather than silently ignored.
    if (channel.iq.tuned())
        return "--carrier-offset, --fm-bandwidth, --audio-rate and --fixed-carrier are for IQ recordings; this one "
               "is audio";
    input.wav.input = InputStream(openStream(path.c_str(), "rb"));
    if (!input.wav.input.isOpen())
        return std::string("Cannot open inputfile: ") + std::strerror(errno);
    // A null result means that the decoder accepts the header. The message is kept, as it may
    // still be the one to return after libsndfile has been tried.
    const char* failure = readWavHeader(input.wav);
    // Other encodings in a WAV (A-law, mu-law, ...) the library decodes as
    // what they are; a build without it reads them as satbeep does.
    const bool pcm = input.wav.formatTag == kPcmTag || input.wav.formatTag == kExtensibleTag || !readsEveryFormat();
    if (failure == nullptr && pcm) {
        // The decoder's own path is mono, so any channel above 1 is missing, and a mix of one
        // channel is that channel.
        if (!channel.mix && channel.channel > 1)
            return channelMissing(channel, 1);
        struct stat info;
        // Only a regular file has a size to measure progress by; for a pipe totalBytes stays 0.
        // The size includes the header.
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
    // True for a file that is a WAV but broken in structure. Without a WAV signature, as for FLAC,
    // or when only the layout was refused, as for stereo, libsndfile's own reason is the more
    // telling one.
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
    // --start outranks everything the recording says about itself, and the path is not looked at.
    if (!options.start.empty())
        return {parseIsoInstant(options.start), "--start"};
    // A SigMF recording's capture time.
    std::string datetime = open != nullptr ? open->iqDatetime : "";
    if (open == nullptr && isSigmfPath(path)) {
        // Nothing is open yet, so the meta file is looked up here; an open input already carries
        // its date in iqDatetime.
        const IqLookup iq = lookUpIqRecording(path, {});
        if (iq.recording)
            datetime = iq.recording->datetime;
    }
    if (const std::optional<UnixNanoseconds> instant = parseIsoInstant(datetime))
        return {instant, "the SigMF meta file (core:datetime)"};
#ifdef SATBEEP_SNDFILE
    // The metadata of the file already open, where libsndfile reads it;
    // else of the file opened again, if it is one: a pipe opened again
    // would hand the decoder's bytes to libsndfile.
    SoundFile own;
    // Pointing at `own` marks that the file still has to be opened; the next test relies on that
    // address.
    const SoundFile* file = open != nullptr && open->soundFile != nullptr ? open->soundFile : &own;
    std::error_code error;
    // The order matters: the test for a regular file comes first, so that own.open is not reached
    // for a pipe.
    if (file == &own && (!std::filesystem::is_regular_file(namedPath(path), error) || !own.open(path).empty()))
        file = nullptr;
    if (file != nullptr) {
        // Metadata that yields no instant is passed over, and the file name gets its turn.
        RecordingStart stated = startFromMetadata(file->dateText(), file->broadcastDescription());
        if (stated.instant)
            return stated;
    }
#else
    (void)open;
#endif
    // The time zone option plays a part only here, where the start is read from the file name.
    return startFromFileName(path, options.timezone);
}

// Goes from the reader back to the source: wav.input points into `levels`, and after a DC block
// `levels` reads from wavData, so each is dropped before what it reads from. The files are closed
// first, while they can still be reached.
void closeToolInput(ToolInput& input)
{
    if (input.wav.input.file() != nullptr)
        closeStream(input.wav.input.file());
    // After blockToolInputDc the open file sits in WavData's copy and no longer in input.wav.
    if (input.wavData != nullptr && input.wavData->wav().input.file() != nullptr)
        closeStream(input.wavData->wav().input.file());
    input.wav.input = {};
    input.levels.reset();
    input.wavData.reset();
    input.soundFile = nullptr;
    input.iq = nullptr;
}

long long bytesRead(const ToolInput& input)
{
    // Through the level rule these are the bytes it has put out, not those taken from the file,
    // which matches how totalBytes is reckoned for libsndfile and IQ input. After closing, the
    // result is 0.
    if (input.levels != nullptr)
        return input.levels->produced();
    return input.wav.input.file() != nullptr ? input.wav.input.position() : 0;
}

std::string inputFailure(const ToolInput& input)
{
    // A level stream without a reason of its own falls through to the decoder's general message.
    if (input.levels != nullptr && !input.levels->failure().empty())
        return input.levels->failure();
    return "Error reading inputfile";
}

long long clippedSamples(const ToolInput& input)
{
    // The count lives in the level stream, so it reads 0 once the input is closed, and also on the
    // decoder's own path.
    return input.levels != nullptr ? input.levels->rule().clipped : 0;
}

std::string carrierReport(const ToolInput& input)
{
#ifdef SATBEEP_IQ
    // closeToolInput clears this pointer, so a report asked for after closing comes back empty, as
    // for audio.
    if (input.iq != nullptr)
        return "IQ: " + carrierLine(input.iq->report(), input.iq->settings(), input.iqCentreHz);
#else
    (void)input;
#endif
    return {};
}

bool readsIqRecordings()
{
#ifdef SATBEEP_IQ
    return true;
#else
    return false;
#endif
}

// The answer also steers openToolInput: where it is false, any WAV encoding the decoder accepts
// stays on the decoder's path.
bool readsEveryFormat()
{
#ifdef SATBEEP_SNDFILE
    return true;
#else
    return false;
#endif
}

// The text is not empty even without either library, so readRecordingCommandLine can append a
// tool's own libraries after a comma.
std::string inputLibraries()
{
#ifdef SATBEEP_SNDFILE
    std::string libraries = soundFileLibrary();
#else
    std::string libraries = "built without libsndfile: WAV only";
#endif
#ifdef SATBEEP_IQ
    return libraries + ", liquid-dsp " + liquid_libversion();
#else
    return libraries + "; built without liquid-dsp: no IQ recordings";
#endif
}
