#include "chunk_window.h"
#include "recording.h"

#include "heap.h"
#include "realfftf.h"

#include <cstdio>
#include <sys/stat.h>

Recording::~Recording()
{
    if (wav_.file != nullptr)
        closeStream(wav_.file);
    if (tables_)
        EndFFT();
}

std::string Recording::open(const std::string& path, WordInt n)
{
    n_ = n;
    wav_.file = openStream(path.c_str(), "rb");
    if (wav_.file == nullptr)
        return "Cannot open inputfile";
    struct stat info;
    if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
        fileBytes_ = info.st_size;
    if (const char* failure = readWavHeader(wav_))
        return failure;
    prepareBuffers(n);
    return {};
}

std::string Recording::attachWavStream(std::FILE* stream, WordInt n)
{
    wav_.file = stream;
    wav_.streamLengths = true;
    if (const char* failure = readWavHeader(wav_))
        return failure;
    prepareBuffers(n);
    return {};
}

std::string Recording::attachRawStream(std::FILE* stream, WordInt n, std::int32_t sampleRate, int bitsPerSample)
{
    wav_.file = stream;
    wav_.sampleRate = sampleRate;
    wav_.channels = 1;
    wav_.bitsPerSample = static_cast<std::int16_t>(bitsPerSample);
    prepareBuffers(n);
    return {};
}

void Recording::prepareBuffers(WordInt n)
{
    n_ = n;
    dataBytes_ = wav_.dataBounded ? static_cast<long long>(wav_.dataBytesLeft) : -1;
    const auto size = static_cast<std::size_t>(n);
    const int capacity = chunkBatchCapacity(n);
    chunk_.assign(chunkBufferDoubles(n, capacity), 0.0);
    window_.assign(size, 0.0);
    magnitudes_.assign(magnitudeBufferDoubles(n, capacity), 0.0);
    samples_.assign(sampleBufferBytes(n, capacity, sampleBytes(wav_)), 0);
    fillWindow(window_.data(), n);
    InitializeFFT(n);
    tables_ = true;
    buffers_ = {.chunkBuffer = chunk_.data(),
                .windowTable = window_.data(),
                .magnitudeBuffer = magnitudes_.data(),
                .sampleBuffer = samples_.data(),
                .capacity = capacity};
}

ChunkOutcome Recording::next(ChunkMeasurement& measured)
{
    if (current_ + 1 < batch_.whole) {
        measured = batch_.measured[++current_];
        return ChunkOutcome::Whole;
    }
    // The outcome that ended the batch comes after its whole chunks.
    if (batchEndPending_) {
        batchEndPending_ = false;
        return batch_.last;
    }
    analyseNextChunks(wav_, n_, buffers_, batch_, arrival_);
    current_ = -1;
    batchEndPending_ = batch_.last != ChunkOutcome::Whole;
    return next(measured);
}

long long Recording::bytesRead() const
{
    return wav_.file != nullptr ? static_cast<long long>(ftello(wav_.file)) : 0;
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
            return "Error reading inputfile";
        if (outcome != ChunkOutcome::Whole)
            continue;
        each(measured);
        if (progress != nullptr && recording.fileBytes() > 0 && ++chunks % 4096 == 0)
            progress(static_cast<double>(recording.bytesRead()) / static_cast<double>(recording.fileBytes()));
    }
}
