// A recording as the companion tools read it. A mono 8- or 16-bit PCM WAV
// that satbeep reads goes through the decoder's own reader, so that the
// tools' rows stay the bytes of satbeep's report; every other file that
// libsndfile reads reaches the decoder through the level rule.
#pragma once

#include "level_rule.h"
#include "level_stream.h"
#include "start_time.h"
#include "wav_input.h"

#include <memory>
#include <string>

// What RECORDING may be, for the tools' --help: a build with libsndfile
// reads every format, one without it the WAV files satbeep reads.
#define SATBEEP_EVERY_FORMAT_HELP                                                                                      \
    "RECORDING is any file libsndfile reads (WAV, RF64, W64, AIFF, FLAC, Ogg\n"                                        \
    "Vorbis or Opus, MP3, ...): a mono 8- or 16-bit PCM WAV as satbeep reads it,\n"                                    \
    "any other by satbeep-convert's rule (see its --help); --channel N takes\n"                                        \
    "channel N (default 1), --channel mix the mean of all.\n"
#define SATBEEP_WAV_ONLY_HELP                                                                                          \
    "RECORDING is a mono 8- or 16-bit PCM WAV, read as satbeep reads it: this\n"                                       \
    "build has no libsndfile, so any other recording (stereo, float, FLAC, Ogg,\n"                                     \
    "MP3, ...) needs satbeep-convert on a machine that has it first.\n"
// --dc-block, for the tools' --help.
#define SATBEEP_DC_BLOCK_HELP                                                                                          \
    "--dc-block takes out a DC offset first (a high-pass, -3 dB near 20 Hz): an\n"                                     \
    "offset that stands above a tone's line hides the tone, and each tool says\n"                                      \
    "where it did. The rows are then satbeep's on satbeep-convert --dc-block's\n"                                      \
    "file, no longer on the original.\n"
// IQ recordings, for the tools' --help: the options, then where the audio
// rate comes from (by FFTLEN, or satbeep-convert's own); or that the build
// reads none.
#define SATBEEP_IQ_OPTIONS_HELP                                                                                        \
    "IQ recordings are demodulated first: a SigMF pair (NAME.sigmf-meta or\n"                                          \
    "NAME.sigmf-data; cu8, ci8, ci16_le or cf32_le), gqrx's\n"                                                         \
    "gqrx_<YYYYMMDD>_<HHMMSS>_<Hz>_<rate>_fc.raw, SDR++'s\n"                                                           \
    "baseband_<Hz>Hz_<HH-MM-SS>_<DD-MM-YYYY>.wav, or any file with --iq\n"                                             \
    "cu8|ci8|ci16|cf32 --rate HZ (headerless, interleaved I and Q). The carrier is\n"                                  \
    "searched for within 20 kHz of the centre (--carrier-offset HZ centres the\n"                                      \
    "search elsewhere), followed through its Doppler shift and found again when\n"                                     \
    "it comes back, its channel filtered (--fm-bandwidth HZ, default 12500) and\n"                                     \
    "discriminated, a deviation of half the channel at full scale; --fixed-carrier\n"                                  \
    "follows nothing, as a receiver left alone would. What was found of the\n"                                         \
    "carrier is said on standard error.\n"
#define SATBEEP_IQ_RATE_BY_FFTLEN_HELP                                                                                 \
    "The audio comes at the rate FFTLEN suits: 46.875 N Hz from 8000 to 48000\n"                                       \
    "(12000 Hz for 256, 48000 for 1024); --audio-rate HZ sets it.\n"
#define SATBEEP_IQ_CONVERT_RATE_HELP                                                                                   \
    "The demodulated audio is 16-bit at 12000 Hz, which FFTLEN 256 suits, as the\n"                                    \
    "tools demodulate for FFTLEN 256; --audio-rate HZ sets another (48000 for\n"                                       \
    "1024: the tools' rate for the FFTLEN it will be decoded with).\n"
#define SATBEEP_NO_IQ_HELP "This build reads no IQ recordings: demodulating them needs liquid-dsp.\n"
#ifdef SATBEEP_IQ
#define SATBEEP_IQ_HELP SATBEEP_IQ_OPTIONS_HELP SATBEEP_IQ_RATE_BY_FFTLEN_HELP
#define SATBEEP_IQ_CONVERT_HELP SATBEEP_IQ_OPTIONS_HELP SATBEEP_IQ_CONVERT_RATE_HELP
#else
#define SATBEEP_IQ_HELP SATBEEP_NO_IQ_HELP
#define SATBEEP_IQ_CONVERT_HELP SATBEEP_NO_IQ_HELP
#endif

#ifdef SATBEEP_SNDFILE
#define SATBEEP_RECORDINGS_HELP SATBEEP_EVERY_FORMAT_HELP
#else
#define SATBEEP_RECORDINGS_HELP SATBEEP_WAV_ONLY_HELP
#endif

class SoundFile;
class IqFrames;

// A WAV's data chunk as bytes, within its stated length: the level rule's
// frames where the decoder would have read the file itself.
class WavData final : public ByteSource {
public:
    explicit WavData(const WavInput& wav) : wav_(wav) {}
    long long readSome(unsigned char* to, std::size_t bytes) override;
    long long position() const override { return -1; }
    bool seekTo(long long) override { return false; }
    const WavInput& wav() const { return wav_; }

private:
    WavInput wav_;
};

struct ToolInput {
    // The decoder's view: wav.input at the first sample, 8 or 16 bits, mono.
    WavInput wav;
    // The level rule's samples, which wav.input reads, or nullptr on the
    // decoder's own path (wav.input reads the file).
    std::unique_ptr<LevelStream> levels;
    // The file libsndfile reads for the level rule, or nullptr.
    const SoundFile* soundFile = nullptr;
    // The WAV the decoder opened, read through the level rule for the DC
    // block, or nullptr.
    std::unique_ptr<WavData> wavData;
    // The bytes the decoder will read, for progress; 0 when unknown.
    long long totalBytes = 0;
    // An IQ recording's demodulator, which the level rule reads, or nullptr;
    // the receiver's frequency (0 where unknown) and SigMF's core:datetime.
    const IqFrames* iq = nullptr;
    double iqCentreHz = 0.0;
    std::string iqDatetime;
};

// Opens `path`; the input is then the caller's to close (closeToolInput).
// Returns an empty string, or what is wrong: the decoder's message for a
// WAV it reads the layout of, else the library's reason, or the channel
// asked for that the recording lacks. An IQ recording (a SigMF pair, gqrx's
// or SDR++'s IQ file, or any file with --iq) is demodulated to audio at
// channel.iq.audioRate, else its suitedAudioRate, else kConvertAudioRate.
std::string openToolInput(const std::string& path, const ChannelChoice& channel, ToolInput& input);

// Headerless IQ samples of channel.iq's type and rate on a stream that
// stays the caller's (standard input), demodulated as openToolInput's.
std::string attachIqStream(ByteSource* stream, const ChannelChoice& channel, ToolInput& input);

// From the first sample on, the samples pass the DC block, and are 16-bit;
// where the decoder read the WAV itself, its data chunk becomes the level
// rule's frames. Before the first sample is read.
void blockToolInputDc(ToolInput& input);

// Closes the input; what it was (rate, width, lengths) stays.
void closeToolInput(ToolInput& input);

// The bytes the decoder has read so far.
long long bytesRead(const ToolInput& input);

// Why the samples stopped before their end: the library's reason, or the
// decoder's "Error reading inputfile".
std::string inputFailure(const ToolInput& input);

// Samples the level rule clipped so far.
long long clippedSamples(const ToolInput& input);

// What the demodulator found of an IQ recording's carrier, for a line on
// standard error; empty for audio.
std::string carrierReport(const ToolInput& input);

// Whether this build demodulates IQ recordings (liquid-dsp was there).
bool readsIqRecordings();

// The recording's start: --start, else what its metadata states (a SigMF
// core:datetime, or what libsndfile reads), else its file name.
RecordingStart findStart(const std::string& path, const StartOptions& options, const ToolInput* open = nullptr);

// Whether this build reads more than WAV files (libsndfile was there).
bool readsEveryFormat();

// The library the input layer links, for --version ("libsndfile 1.2.0"),
// or what its absence means.
std::string inputLibraries();
