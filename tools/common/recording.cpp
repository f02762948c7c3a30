/*
 * Feeds a recording to the analysis one chunk at a time. Opening a file or attaching a stream
 * fills input_, then prepareBuffers sizes the buffers for N and builds the FFT tables; screening
 * and next() come after that. next() hands out chunks from a batch and has analyseNextChunks fill
 * a new one when it runs out. forEachChunk drives next() until the input ends or fails.
 */
#include "chunk_window.h"
#include "recording.h"

#include "heap.h"
#include "realfftf.h"

#include <cstdio>
#include <limits>

Recording::~Recording()
{
    closeToolInput(input_);
    releaseChunkScreen(screen_);
    // When opening failed there are no tables to end.
    if (tables_)
        EndFFT();
}

std::string Recording::open(const std::string& path, WordInt n, const ChannelChoice& channel)
{
    n_ = n;
    // An IQ recording's audio comes at the rate N suits, unless told.
    ChannelChoice choice = channel;
    choice.iq.suitedAudioRate = iqAudioRateFor(n);
    if (std::string failure = openToolInput(path, choice, input_); !failure.empty())
        return failure;
    prepareBuffers(n);
    return {};
}

std::string Recording::attachWavStream(ByteSource* stream, WordInt n, bool dcBlock)
{
    input_.wav.input = InputStream(stream);
    input_.wav.streamLengths = true;
    if (const char* failure = readWavHeader(input_.wav))
        return failure;
    if (dcBlock)
        blockToolInputDc(input_);
    // Comes last because the buffers are sized from the input's sample width, which must be
    // settled by then.
    prepareBuffers(n);
    return {};
}

std::string Recording::attachRawStream(ByteSource* stream, WordInt n, std::int32_t sampleRate, int bitsPerSample)
{
    input_.wav.input = InputStream(stream);
    // There is no header to read, so the fields it would have filled are set by hand.
    input_.wav.sampleRate = sampleRate;
    input_.wav.channels = 1;
    input_.wav.bitsPerSample = static_cast<std::int16_t>(bitsPerSample);
    prepareBuffers(n);
    return {};
}

std::string Recording::attachIqStream(ByteSource* stream, WordInt n, const ChannelChoice& channel)
{
    ChannelChoice choice = channel;
    choice.iq.suitedAudioRate = iqAudioRateFor(n);
    // The leading :: picks the library's function; without it the name would mean this member.
    if (std::string failure = ::attachIqStream(stream, choice, input_); !failure.empty())
        return failure;
    prepareBuffers(n);
    return {};
}

void Recording::prepareBuffers(WordInt n)
{
    n_ = n;
    // Noted before any chunk is read, so it is the whole length and not what remains.
    dataBytes_ = input_.wav.dataBounded ? static_cast<long long>(input_.wav.dataBytesLeft) : -1;
    const auto size = static_cast<std::size_t>(n);
    const int capacity = chunkBatchCapacity(n);
    chunk_.assign(chunkBufferDoubles(n, capacity), 0.0);
    window_.assign(size, 0.0);
    magnitudes_.assign(magnitudeBufferDoubles(n, capacity), 0.0);
    samples_.assign(sampleBufferBytes(n, capacity, sampleBytes(input_.wav)), 0);
    fillWindow(window_.data(), n);
    InitializeFFT(n);
    tables_ = true;
    // What a level of one step gives bin 0, by the exact engine itself.
    const int width = sampleBytes(input_.wav);
    dc_.fullScale = width == 1 ? 128.0 : 32768.0;
    std::vector<unsigned char> unit(size * static_cast<std::size_t>(width), 0);
    // Each sample is one step above its centre: 129 in 8 bits, where 128 is zero, or the 16-bit
    // word 1, whose low byte comes first. The loop steps by the width, so the high bytes stay 0.
    for (std::size_t i = 0; i < size; i++)
        unit[i * static_cast<std::size_t>(width)] = width == 1 ? 129 : 1;
    if (n >= 2) {
        windowChunk(unit.data(), width, window_.data(), chunk_.data(), n);
        RealFFTWithMagnitudes(chunk_.data(), magnitudes_.data(), 1);
        dc_.unitGain = magnitudes_[0];
    }
    // These are bare pointers into the vectors, which must not be resized while buffers_ is in
    // use. The members not named here are reset, so a screen set up before this point would be
    // forgotten.
    buffers_ = {.chunkBuffer = chunk_.data(),
                .windowTable = window_.data(),
                .magnitudeBuffer = magnitudes_.data(),
                .sampleBuffer = samples_.data(),
                .capacity = capacity};
}

void Recording::screenRows(const ToneTracker& tracker)
{
    // Keeps the tracker's address, not a copy.
    buffers_.snrWanted = {.tracker = &tracker, .sampleRate = sampleRate()};
    buffers_.screen =
        prepareChunkScreen(screen_, n_, buffers_.capacity, window_.data(), tracker, sampleRate()) ? &screen_ : nullptr;
    screen_.dcPeaks = true;
}

void Recording::screenSurvey(double binDb)
{
    buffers_.snrWanted = {};
    buffers_.screen = prepareChunkScreen(screen_, n_, buffers_.capacity, window_.data(), ToneTracker{}, sampleRate())
                          ? &screen_
                          : nullptr;
    surveyWithScreen(screen_, binDb);
    screen_.dcPeaks = true;
    // Any finite peak stands above minus infinity, so in a survey the strength of the 0 Hz line
    // does not matter.
    dc_.threshold = -std::numeric_limits<float>::infinity();
}

void Recording::endScreening()
{
    buffers_.snrWanted = {};
    // Dropped before the screen is released, so that later chunks are not sent to a released one.
    buffers_.screen = nullptr;
    releaseChunkScreen(screen_);
}

// current_ is the chunk handed out last, -1 before the first of a batch. With three whole chunks
// and then the end of input, three calls return Whole and the fourth EndOfInput; a batch that
// ended with Whole goes straight on to the next. After a refill the function calls itself to hand
// out the first result.
ChunkOutcome Recording::next(ChunkMeasurement& measured)
{
    if (current_ + 1 < batch_.whole) {
        measured = batch_.measured[++current_];
        // Counted as chunks are handed out, not as they are measured, so the watch does not run
        // ahead of the caller.
        dc_.chunk(measured);
        return ChunkOutcome::Whole;
    }
    // The outcome that ended the batch comes after its whole chunks.
    if (batchEndPending_) {
        batchEndPending_ = false;
        return batch_.last;
    }
    analyseNextChunks(input_.wav, n_, buffers_, batch_, arrival_);
    current_ = -1;
    batchEndPending_ = batch_.last != ChunkOutcome::Whole;
    return next(measured);
}

std::string forEachChunk(Recording& recording, const std::function<void(const ChunkMeasurement&)>& each,
                         void (*progress)(double))
{
    ChunkMeasurement measured;
    for (std::int64_t chunks = 0;;) {
        const ChunkOutcome outcome = recording.next(measured);
        if (outcome == ChunkOutcome::EndOfInput)
            return {};
        if (outcome == ChunkOutcome::ReadError)
            return inputFailure(recording.input());
        if (outcome != ChunkOutcome::Whole)
            continue;
        each(measured);
        // The count comes last in the condition, so it rises only when there is a callback and a
        // known total. The callback then runs at chunks 4096, 8192 and so on, and need not reach 1
        // at the end.
        if (progress != nullptr && recording.fileBytes() > 0 && ++chunks % 4096 == 0)
            progress(static_cast<double>(recording.bytesRead()) / static_cast<double>(recording.fileBytes()));
    }
}
