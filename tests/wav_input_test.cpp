// The WAV reader on small generated files: every refusal and its order, the
// chunk search, the bounds of the sample data and the sample conversion.
#include "chunk_window.h"
#include "wav_input.h"

#include "wav_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace wavimage;

// Puts the image in an anonymous temporary file and rewinds it, so that the reader starts at byte
// 0. The caller owns the stream and closes it, which also deletes the file.
std::FILE* openImage(const Bytes& bytes)
{
    std::FILE* f = std::tmpfile();
    // An empty vector may return a null data pointer, which fwrite must not be given. The empty
    // image still yields a valid stream that is at its end at once.
    if (!bytes.empty())
        std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::rewind(f);
    return f;
}

// Turns the null pointer that means success into "ok", so that accepted and refused images fit one
// table. The result is a std::string, so the tests compare text and not pointers.
std::string headerOutcome(const Bytes& bytes)
{
    WavInput wav;
    wav.input = InputStream(openImage(bytes));
    const char* failure = readWavHeader(wav);
    std::fclose(wav.input.file());
    return failure ? failure : "ok";
}

// Reads the header, then every chunk to the end: the whole-chunk count, or
// -1 when the header was refused.
int wholeChunks(const Bytes& bytes, int n)
{
    WavInput wav;
    wav.input = InputStream(openImage(bytes));
    int whole = -1;
    if (readWavHeader(wav) == nullptr) {
        whole = 0;
        // Two bytes a sample is enough for both widths used here, 8 and 16 bits.
        std::vector<unsigned char> samples(2 * n);
        // Only the end of input or a read error stops the loop. A chunk with any other outcome is
        // passed over without being counted, and reading goes on.
        for (;;) {
            ChunkOutcome outcome = readChunk(wav, static_cast<WordInt>(n), samples.data());
            if (outcome == ChunkOutcome::EndOfInput || outcome == ChunkOutcome::ReadError)
                break;
            whole += outcome == ChunkOutcome::Whole;
        }
    }
    std::fclose(wav.input.file());
    return whole;
}

// Each of these takes 12 bytes, an 8-byte chunk header and a 4-byte body, and serves as something
// to skip on the way to the data chunk.
Bytes listChunks(int count)
{
    Bytes out;
    for (int i = 0; i < count; i++)
        out = out + chunk("LIST", Bytes(4, 'x'));
    return out;
}

// The size must not exceed the image's own, since the end iterator is not checked.
Bytes prefix(const Bytes& bytes, std::size_t size)
{
    return Bytes(bytes.begin(), bytes.begin() + static_cast<long>(size));
}

struct HeaderCase {
    const char* name;
    Bytes bytes;
    const char* outcome;
};

TEST(WavInput, HeaderChecksInTheirOrder)
{
    const Bytes samples(512, 128);
    Format stereo;
    stereo.channels = 2;
    // Wrong in two ways, channels and sample width, so the message it gets shows which check comes
    // first: the stereo one.
    Format stereo24 = stereo;
    stereo24.bitsPerSample = 24;
    Format mono24;
    mono24.bitsPerSample = 24;
    Format ext18;
    ext18.extraBytes = 2;
    Format extensible;
    // Makes the format body 16 + 24 = 40 bytes long, so the data chunk header starts at byte 60
    // and not at 36.
    extensible.extraBytes = 24;
    extensible.formatTag = 0xFFFE;
    Format mono16;
    mono16.bitsPerSample = 16;

    // The image is stereo as well, so the expected signature message proves that the signature is
    // checked before the channel count.
    Bytes badRiff = simpleWav(samples, stereo);
    badRiff[0] = 'R', badRiff[1] = 'I', badRiff[2] = 'F', badRiff[3] = 'X';
    Bytes lowerWave = simpleWav(samples);
    // The form type stands at byte 8, after "RIFF" and the 4-byte length. The comparison has to
    // respect letter case.
    std::memcpy(lowerWave.data() + 8, "wave", 4);
    // The format chunk's id is all four letters, its space too.
    Bytes fmtOtherwise = simpleWav(samples);
    // Byte 15 is the fourth letter of the chunk id at bytes 12 to 15, normally a space.
    fmtOtherwise[15] = 'X';
    Bytes listFirst = simpleWav(samples);
    std::memcpy(listFirst.data() + 12, "LIST", 4);
    const Bytes plain = simpleWav(samples);

    // The search looks at nine chunks after the format: eight LIST chunks and then data pass, nine
    // fail. Length 0xFFFFFFF8 is -8 as a signed 32-bit number, so a skip from the end of the
    // 8-byte header would land on the same header again. A length with its top bit set gives "No
    // action" on the data chunk but the general error on a LIST chunk. The cuts at 35 and 36 bytes
    // fall inside and just after the bits-per-sample field, which occupies bytes 34 and 35.
    const HeaderCase cases[] = {
        {"plain 44-byte header", plain, "ok"},
        {"18-byte format body", riffWithFormat(ext18) + chunk("data", samples), "ok"},
        {"extensible format, tag not looked at", riffWithFormat(extensible) + chunk("data", samples), "ok"},
        {"16-bit mono", simpleWav(Bytes(512, 0), mono16), "ok"},
        {"one chunk before data", riffWithFormat() + listChunks(1) + chunk("data", samples), "ok"},
        {"data as ninth chunk", riffWithFormat() + listChunks(8) + chunk("data", samples), "ok"},
        {"data as tenth chunk", riffWithFormat() + listChunks(9) + chunk("data", samples), "Error in .WAV file"},
        {"no data chunk", riffWithFormat() + listChunks(3), "Error in .WAV file"},
        {"a chunk named datx, and no data", riffWithFormat() + chunk("datx", samples), "Error in .WAV file"},
        {"a chunk that points back at itself",
         riffWithFormat() + chunk("LIST", {}, 0xFFFFFFF8u) + chunk("data", samples), "Error in .WAV file"},
        {"a chunk that points beyond the end", riffWithFormat() + chunk("LIST", {}, 1000000) + chunk("data", samples),
         "Error in .WAV file"},
        {"file ends after the format chunk", riffWithFormat(), "Error in .WAV file"},
        {"chunk header cut short", riffWithFormat() + Bytes{'d', 'a', 't', 'a', 0}, "Error in .WAV file"},
        {"data length 0", riffWithFormat() + chunk("data", samples, 0), "ok"},
        {"data length with its top bit set", riffWithFormat() + chunk("data", samples, 0x80000000u), "No action"},
        {"format length 14",
         [&] {
             // Byte 16 is the low byte of the format chunk's length, so the stated body becomes 14
             // bytes, two short of the 16 that hold the basic fields.
             Bytes b = plain;
             b[16] = 14;
             return b;
         }(),
         "Error in .WAV file"},
        {"top bit on the last chunk read", riffWithFormat() + chunk("LIST", {}, 0x80000000u), "Error in .WAV file"},
        {"bad signature, also stereo", badRiff, "No .WAV file signature"},
        {"form type in other letters", lowerWave, "No .WAV file signature"},
        {"format chunk named fmtX", fmtOtherwise, "No .WAV file signature"},
        {"first chunk is not the format chunk", listFirst, "No .WAV file signature"},
        {"stereo 24-bit", simpleWav(samples, stereo24), "Stereo file not allowed"},
        {"mono 24-bit", simpleWav(samples, mono24), "Wrong # of bit per sample"},
        {"empty file", {}, "No .WAV file signature"},
        {"15 bytes", prefix(plain, 15), "No .WAV file signature"},
        {"16 bytes, signature complete", prefix(plain, 16), "Error in .WAV file"},
        {"35 bytes", prefix(plain, 35), "Error in .WAV file"},
        {"36 bytes", prefix(plain, 36), "Error in .WAV file"},
    };
    for (const HeaderCase& c : cases)
        EXPECT_EQ(headerOutcome(c.bytes), c.outcome) << c.name;
}

TEST(WavInput, StreamPlaceholdersAreTheRecordersOwnLengthsOnly)
{
    // ffmpeg's, arecord's and sox's "unknown" lengths, and their neighbours.
    for (std::uint32_t length : {0xffffffffu, 0x80000000u, 0x7ffff000u})
        EXPECT_TRUE(isStreamPlaceholder(length)) << std::hex << length;
    for (std::uint32_t length : {0u, 1u, 0xfffffffeu, 0x80000001u, 0x7fffffffu, 0x7ffff001u, 0x7fffefffu, 0x7ffff024u})
        EXPECT_FALSE(isStreamPlaceholder(length)) << std::hex << length;

    // From a pipe, each means "until the stream ends"; in a file, the two with
    // the top bit set are refused and sox's bounds the data as stated.
    const Bytes samples(3 * 256, 128);
    for (std::uint32_t length : {0xffffffffu, 0x80000000u, 0x7ffff000u}) {
        const Bytes bytes = riffWithFormat() + chunk("data", samples, length);
        // The image is a temporary file in both passes, so the flag alone makes the difference. It
        // is set before the header is read, because that is when the length is judged.
        for (bool stream : {false, true}) {
            WavInput wav;
            wav.streamLengths = stream;
            wav.input = InputStream(openImage(bytes));
            const char* failure = readWavHeader(wav);
            // Of the three lengths, 0x7ffff000 lies below this limit. It is therefore accepted in
            // a file too, and there dataBounded must be true.
            if (!stream && length >= 0x80000000u) {
                EXPECT_STREQ(failure, "No action") << std::hex << length;
            } else {
                EXPECT_EQ(failure, nullptr) << std::hex << length;
                EXPECT_EQ(wav.dataBounded, !stream) << std::hex << length;
            }
            std::fclose(wav.input.file());
        }
    }
}

TEST(WavInput, SampleDataBounds)
{
    const int n = 256;
    const Bytes metadata = chunk("LIST", Bytes(492, 'm'));  // 500 bytes
    struct BoundCase {
        const char* name;
        Bytes bytes;
        int wholeChunks;
    };
    Format mono16;
    mono16.bitsPerSample = 16;
    // The counts follow from the byte totals. With length 0 the metadata is read as samples: 2 *
    // 256 + 12 + 500 = 1024 bytes, exactly 4 chunks, where the same bytes under a true length give
    // 2. In 16 bits, 4 * 256 + 1 = 1025 bytes hold 512 samples, so 2 chunks, and 511 bytes hold
    // only 255 samples, so none.
    const BoundCase cases[] = {
        {"exact multiple of N", simpleWav(Bytes(3 * n, 128)), 3},
        {"short last chunk dropped", simpleWav(Bytes(3 * n + 100, 128)), 3},
        {"fewer than N samples", simpleWav(Bytes(n - 1, 128)), 0},
        {"metadata after the data is not read", simpleWav(Bytes(2 * n + 12, 128)) + metadata, 2},
        {"data length 0 reads to the end of the file",
         riffWithFormat() + chunk("data", Bytes(2 * n + 12, 128), 0) + metadata, 4},
        {"stated length beyond the end of the file", riffWithFormat() + chunk("data", Bytes(2 * n, 128), 100000), 2},
        {"16-bit odd last byte is no sample", simpleWav(Bytes(4 * n + 1, 0), mono16), 2},
        {"16-bit, data of N samples minus a byte", simpleWav(Bytes(2 * n - 1, 0), mono16), 0},
    };
    for (const BoundCase& c : cases)
        EXPECT_EQ(wholeChunks(c.bytes, n), c.wholeChunks) << c.name;
}

// The outcomes and samples of reading chunk by chunk (count 0), or `count`
// chunks at a time, to the end or an error.
struct ReadTrace {
    // One entry per chunk, in order, also when several chunks came from one call. That makes
    // traces taken with different batch sizes comparable.
    std::vector<ChunkOutcome> outcomes;
    // The raw bytes of the whole chunks only; those of a short last chunk are left out.
    Bytes samples;
};

// Needs a WavInput whose header has been read, because the buffer size and the copied length
// depend on sampleBytes. The buffer holds one chunk for count 0, otherwise count chunks.
ReadTrace readAll(WavInput& wav, int n, int count)
{
    ReadTrace trace;
    Bytes raw(static_cast<std::size_t>(n * std::max(count, 1) * sampleBytes(wav)));
    for (;;) {
        ChunkOutcome last = ChunkOutcome::Whole;
        // For count 0 the comparison gives 1 or 0 whole chunks and leaves the outcome in last. For
        // a batch, readChunks returns the number of whole chunks and sets last to what ended the
        // call.
        const int whole = count == 0 ? (last = readChunk(wav, n, raw.data())) == ChunkOutcome::Whole
                                     : readChunks(wav, n, count, raw.data(), last);
        trace.outcomes.insert(trace.outcomes.end(), static_cast<std::size_t>(whole), ChunkOutcome::Whole);
        trace.samples.insert(trace.samples.end(), raw.begin(),
                             raw.begin() + static_cast<std::ptrdiff_t>(whole) * n * sampleBytes(wav));
        // A final Whole is already among those inserted above; adding it again would count that
        // chunk twice.
        if (last != ChunkOutcome::Whole)
            trace.outcomes.push_back(last);
        if (last == ChunkOutcome::EndOfInput || last == ChunkOutcome::ReadError)
            return trace;
    }
}

// A batch read in one call gives what one read per chunk gives: the same
// whole chunks, a short last one, the data's end on a chunk's edge and a
// read error after whole chunks, as the chunk loop sees them.
TEST(WavInput, ABatchReadIsReadingChunkByChunk)
{
    const int n = 64;
    const Bytes metadata = chunk("LIST", Bytes(492, 'm'));
    Format mono16;
    mono16.bitsPerSample = 16;
    // The ramp is 9 * 64 + 37 = 613 bytes. Multiplying by 7 gives a pattern that repeats only
    // after 256 bytes, so a chunk delivered one place off would show in the samples.
    Bytes ramp;
    for (int i = 0; i < 9 * n + 37; i++)
        ramp.push_back(static_cast<unsigned char>(i * 7));
    // In 8 bits the full ramp is 9 whole chunks and 37 samples over. In 16 bits it is 306 samples
    // and an odd byte: 4 whole chunks and 50 samples over.
    const Bytes images[] = {
        simpleWav(Bytes(ramp.begin(), ramp.begin() + 4 * n)),
        simpleWav(ramp),
        simpleWav(Bytes(ramp.begin(), ramp.begin() + 2 * n)) + metadata,
        riffWithFormat() + chunk("data", ramp, 0) + metadata,
        riffWithFormat() + chunk("data", Bytes(ramp.begin(), ramp.begin() + 3 * n), 100000),
        simpleWav(ramp, mono16),
        simpleWav(Bytes(ramp.begin(), ramp.begin() + 6 * n + 1), mono16),
        simpleWav(Bytes(n - 1, 128)),
    };
    for (std::size_t i = 0; i < std::size(images); i++) {
        // The longest image here holds 613 + 500 = 1113 bytes of samples, 17 whole chunks, so a
        // batch of 32 always meets the end within its first call.
        for (int count : {1, 2, 3, 8, 32}) {
            WavInput one, batch;
            one.input = InputStream(openImage(images[i]));
            batch.input = InputStream(openImage(images[i]));
            ASSERT_EQ(readWavHeader(one), nullptr);
            ASSERT_EQ(readWavHeader(batch), nullptr);
            const ReadTrace expected = readAll(one, n, 0);
            const ReadTrace got = readAll(batch, n, count);
            EXPECT_EQ(got.outcomes, expected.outcomes) << "image " << i << ", " << count << " at a time";
            EXPECT_EQ(got.samples, expected.samples) << "image " << i << ", " << count << " at a time";
            std::fclose(one.input.file());
            std::fclose(batch.input.file());
        }
    }
}

TEST(WavInput, FirstSampleFollowsTheDataHeader)
{
    Format ext18;
    ext18.extraBytes = 2;
    // Only the first value is checked, and it differs from its neighbours, so a start that is off
    // by a byte or more cannot pass.
    const Bytes samples = {200, 1, 2, 3};
    for (const Bytes& bytes : {simpleWav(samples), riffWithFormat(ext18) + chunk("data", samples),
                               riffWithFormat() + listChunks(2) + chunk("data", samples)}) {
        WavInput wav;
        wav.input = InputStream(openImage(bytes));
        ASSERT_EQ(readWavHeader(wav), nullptr);
        unsigned char raw[4];
        double window[4] = {1, 1, 1, 1}, chunkBuffer[4];
        ASSERT_EQ(readChunk(wav, 4, raw), ChunkOutcome::Whole);
        windowChunk(raw, 1, window, chunkBuffer, 4);
        // 8-bit samples are centred on 128, so 200 becomes 72, and the window of ones leaves it
        // unchanged.
        EXPECT_EQ(chunkBuffer[0], 72.0);
        EXPECT_EQ(wav.sampleRate, 11025);
        std::fclose(wav.input.file());
    }
}

TEST(WavInput, SampleConversionExtremes)
{
    // The weights are powers of two, so the products are exact and can be compared for equality.
    // Byte 0 becomes -128 * 0.25 = -32, and the 16-bit maximum becomes 32767 * 2 = 65534.
    const double window[4] = {0.5, 0.25, 2.0, 1.0};
    struct ConversionCase {
        int bits;
        Bytes samples;
        double expected[4];
    };
    Bytes words;
    for (int v : {0, -32768, 32767, -1})
        put16(words, static_cast<std::uint16_t>(static_cast<std::int16_t>(v)));
    const ConversionCase cases[] = {
        {8, {128, 0, 255, 129}, {0.0, -32.0, 254.0, 1.0}},
        {16, words, {0.0, -8192.0, 65534.0, -1.0}},
    };
    for (const ConversionCase& c : cases) {
        Format f;
        f.bitsPerSample = static_cast<std::uint16_t>(c.bits);
        WavInput wav;
        wav.input = InputStream(openImage(simpleWav(c.samples, f)));
        ASSERT_EQ(readWavHeader(wav), nullptr);
        // Room for four samples of two bytes, the wider of the two cases.
        unsigned char raw[8];
        double chunkBuffer[4];
        ASSERT_EQ(readChunk(wav, 4, raw), ChunkOutcome::Whole);
        windowChunk(raw, c.bits / 8, window, chunkBuffer, 4);
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(chunkBuffer[i], c.expected[i]) << c.bits << "-bit sample " << i;
        std::fclose(wav.input.file());
    }
}

// A stream that delivers `good` bytes of an image and then fails, as a C
// stream or as a source of the program's own.
struct FailingStream final : ByteSource {
    // The good byte count must not exceed the image size, since readSome copies up to it without
    // looking at the vector's length.
    FailingStream(Bytes image, std::size_t goodBytes) : bytes(std::move(image)), good(goodBytes) {}
    long long readSome(unsigned char* out, std::size_t size) override
    {
        if (at >= good)
            return -1;
        // A request that crosses the limit gets the bytes still left, and only the next call
        // fails. The reader thus sees a partial read first and then the error.
        std::size_t count = std::min(size, good - at);
        std::memcpy(out, bytes.data() + at, count);
        at += count;
        return static_cast<long long>(count);
    }
    // With no position and no seeking, the header and the samples have to be reached by reading
    // alone.
    long long position() const override { return -1; }
    bool seekTo(long long) override { return false; }

    Bytes bytes;
    std::size_t at = 0;
    std::size_t good;
};

// Adapter for fopencookie, whose cookie is the FailingStream itself. The -1 passes through
// unchanged, which the C library takes as a read error, whereas 0 would mean the end of the file.
ssize_t failingRead(void* cookie, char* out, std::size_t size)
{
    return static_cast<ssize_t>(
        static_cast<FailingStream*>(cookie)->readSome(reinterpret_cast<unsigned char*>(out), size));
}

TEST(WavInput, ReadErrorInTheChunkLoopIsReported)
{
    const int n = 64;
    for (bool ownSource : {false, true}) {
        // The limit is 44 + 128 + 10 = 182 bytes: the header, two whole chunks and 10 samples of
        // the third. The stream is made anew for each pass because its position only moves
        // forward.
        FailingStream stream(simpleWav(Bytes(10 * n, 128)), 44 + 2 * n + 10);
        cookie_io_functions_t io = {failingRead, nullptr, nullptr, nullptr};
        WavInput wav;
        std::FILE* file = nullptr;
        if (ownSource) {
            wav.input = InputStream(&stream);
        } else {
            file = fopencookie(&stream, "rb", io);
            // Without a buffer the C library does not read ahead of what is asked for. This call
            // has to come before the first read.
            setvbuf(file, nullptr, _IONBF, 0);
            wav.input = InputStream(file);
        }
        ASSERT_EQ(readWavHeader(wav), nullptr);
        std::vector<unsigned char> raw(n);
        EXPECT_EQ(readChunk(wav, n, raw.data()), ChunkOutcome::Whole) << ownSource;
        EXPECT_EQ(readChunk(wav, n, raw.data()), ChunkOutcome::Whole) << ownSource;
        // The 10 samples that did arrive must not make this a short last chunk; the error takes
        // precedence.
        EXPECT_EQ(readChunk(wav, n, raw.data()), ChunkOutcome::ReadError) << ownSource;
        if (file != nullptr)
            std::fclose(file);
    }
    // The same in one batch read: the whole chunks, then the error.
    FailingStream stream(simpleWav(Bytes(10 * n, 128)), 44 + 2 * n + 10);
    WavInput wav;
    wav.input = InputStream(&stream);
    ASSERT_EQ(readWavHeader(wav), nullptr);
    std::vector<unsigned char> raw(8 * n);
    ChunkOutcome last = ChunkOutcome::Whole;
    // Eight chunks are asked for and two arrive whole. The return value still reports those two,
    // while the error comes back separately through last.
    EXPECT_EQ(readChunks(wav, n, 8, raw.data(), last), 2);
    EXPECT_EQ(last, ChunkOutcome::ReadError);
}

}  // namespace
