#include "wav_input.h"

#include <bit>
#include <cstddef>
#include <cstring>

namespace {

constexpr std::size_t kHeaderBytes = 36;  // RIFF header, "fmt " header, 16 format bytes
constexpr int kMaxSearchPasses = 9;

std::uint16_t little16(const unsigned char* p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

std::uint32_t little32(const unsigned char* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Relative seek by a signed 32-bit offset, with one outcome on every
// system. Its result is not needed: a seek before the start of the file
// fails and leaves the position as it was (checked here, as some C run
// times move it all the same; the DOS run time's seeks clear the
// end-of-file indicator even then), one past the end succeeds and the next
// read finds nothing. An input without positions (a pipe) skips forward by
// reading what it passes over; a skip back there fails as one before the
// start does.
void skipBytes(InputStream& input, std::int32_t offset)
{
    const long long at = input.position();
    if (at < 0) {
        unsigned char passed[256];
        for (std::uint32_t left = offset > 0 ? static_cast<std::uint32_t>(offset) : 0; left > 0;) {
            const std::size_t piece = left < sizeof passed ? left : sizeof passed;
            const std::size_t got = input.read(passed, piece);
            if (got < piece)
                return;  // the end: the next read finds nothing, as past the end of a file
            left -= static_cast<std::uint32_t>(got);
        }
        return;
    }
    if (at + offset < 0) {
        if constexpr (kEverySeekClearsEndOfFile)
            input.seekBy(0);
        return;
    }
    input.seekBy(offset);
}

}  // namespace

bool isStreamPlaceholder(std::uint32_t length)
{
    return length == 0xffffffffu || length == 0x80000000u || length == 0x7ffff000u;
}

const char kNoWavSignature[] = "No .WAV file signature";
const char kStereoRefused[] = "Stereo file not allowed";
const char kSampleBitsRefused[] = "Wrong # of bit per sample";

const char* readWavHeader(WavInput& wav)
{
    unsigned char header[kHeaderBytes] = {};
    std::size_t got = wav.input.read(header, kHeaderBytes);

    // Bytes that were not read never match the signature.
    bool riffTag = got >= 4 && std::memcmp(header, "RIFF", 4) == 0;
    bool waveFmtTag = got >= 16 && std::memcmp(header + 8, "WAVEfmt ", 8) == 0;
    if (!riffTag || !waveFmtTag)
        return kNoWavSignature;
    if (got < kHeaderBytes)
        return "Error in .WAV file";

    std::uint32_t fmtLength = little32(header + 16);
    wav.formatTag = static_cast<std::uint16_t>(little16(header + 20));
    wav.channels = static_cast<std::int16_t>(little16(header + 22));
    wav.sampleRate = static_cast<std::int32_t>(little32(header + 24));
    wav.bitsPerSample = static_cast<std::int16_t>(little16(header + 34));

    // The rest of the format body (2 bytes for an 18-byte body, more for an
    // extensible one); a stated length below 16 moves backwards.
    skipBytes(wav.input, static_cast<std::int32_t>(fmtLength - 16u));

    // The data chunk must be one of the first nine RIFF chunks after the
    // format chunk; the others are passed over by their stated length, taken
    // as stored (negative moves back, odd is not padded to even).
    bool dataFound = false;
    std::int32_t ckSize = 0;
    for (WordInt searchPass = 1; searchPass <= kMaxSearchPasses && !wav.input.ended(); searchPass++) {
        unsigned char chunkHeader[8];
        if (wav.input.read(chunkHeader, sizeof chunkHeader) < sizeof chunkHeader)
            return "Error in .WAV file";
        ckSize = static_cast<std::int32_t>(little32(chunkHeader + 4));
        if (std::memcmp(chunkHeader, "data", 4) == 0) {
            dataFound = true;
            break;
        }
        skipBytes(wav.input, ckSize);
    }
    if (!dataFound)
        return "Error in .WAV file";
    const bool untilTheEnd =
        ckSize == 0 || (wav.streamLengths && isStreamPlaceholder(static_cast<std::uint32_t>(ckSize)));
    if (ckSize < 0 && !untilTheEnd)
        return "No action";
    if (wav.channels != 1)
        return kStereoRefused;
    if (wav.bitsPerSample != 8 && wav.bitsPerSample != 16)
        return kSampleBitsRefused;

    wav.dataBounded = !untilTheEnd;
    wav.dataBytesLeft = static_cast<std::uint32_t>(ckSize);
    return nullptr;
}

ChunkOutcome readChunk(WavInput& wav, WordInt n, unsigned char* sampleBuffer)
{
    if (wav.input.ended() || (wav.dataBounded && wav.dataBytesLeft == 0))
        return ChunkOutcome::EndOfInput;

    const std::size_t itemBytes = static_cast<std::size_t>(sampleBytes(wav));
    std::size_t wanted = static_cast<std::size_t>(n) * itemBytes;
    if (wav.dataBounded && wanted > wav.dataBytesLeft)
        wanted = wav.dataBytesLeft;
    std::size_t got = wav.input.read(sampleBuffer, wanted);
    if (wav.dataBounded)
        wav.dataBytesLeft -= static_cast<std::uint32_t>(got);
    if (got < wanted && wav.input.failed())
        return ChunkOutcome::ReadError;
    // A last odd byte of a 16-bit file is no sample.
    if (got / itemBytes != static_cast<std::size_t>(n))
        return ChunkOutcome::Short;
    return ChunkOutcome::Whole;
}

int readChunks(WavInput& wav, WordInt n, int count, unsigned char* sampleBuffer, ChunkOutcome& last)
{
    last = ChunkOutcome::Whole;
    if (wav.input.ended() || (wav.dataBounded && wav.dataBytesLeft == 0)) {
        last = ChunkOutcome::EndOfInput;
        return 0;
    }
    const std::size_t chunkBytes = static_cast<std::size_t>(n) * static_cast<std::size_t>(sampleBytes(wav));
    std::size_t wanted = chunkBytes * static_cast<std::size_t>(count);
    const bool bounded = wav.dataBounded && wanted > wav.dataBytesLeft;
    if (bounded)
        wanted = wav.dataBytesLeft;
    const std::size_t got = wav.input.read(sampleBuffer, wanted);
    if (wav.dataBounded)
        wav.dataBytesLeft -= static_cast<std::uint32_t>(got);
    const auto whole = static_cast<int>(got / chunkBytes);
    if (got < wanted && wav.input.failed())
        last = ChunkOutcome::ReadError;
    else if (got % chunkBytes != 0 || (got < wanted && whole < count))
        last = ChunkOutcome::Short;  // what is left, or a read of nothing at the end
    else if (bounded && whole < count)
        last = ChunkOutcome::EndOfInput;  // the data ends on a chunk's edge
    return whole;
}
