// What the decoder reads a recording from: a C stream (a file, a pipe,
// standard input), or a source of the program's own (a converted
// recording, a live stream), read with the C stream's contract so that
// every input gets the outcome it has in a file.
#pragma once

#include <cstddef>
#include <cstdio>

// The bytes of a source of the program's own.
class ByteSource {
public:
    // Up to `bytes` bytes into `to`, at least one unless at the end: the
    // count, 0 at the end, -1 on a read error.
    virtual long long readSome(unsigned char* to, std::size_t bytes) = 0;
    // The position of the next byte, or -1 for a source without positions.
    virtual long long position() const = 0;
    // Moves to `target`; false, and nothing moved, where the source cannot.
    virtual bool seekTo(long long target) = 0;

protected:
    ~ByteSource() = default;
};

class InputStream {
public:
    InputStream() = default;
    explicit InputStream(std::FILE* file) : file_(file) {}
    explicit InputStream(ByteSource* source) : source_(source) {}

    // The C stream, or nullptr for a source of the program's own.
    std::FILE* file() const { return file_; }
    bool isOpen() const { return file_ != nullptr || source_ != nullptr; }

    // fread's contract: fewer than asked only at the end or on an error.
    std::size_t read(void* to, std::size_t bytes);
    // The position of the next byte, or -1 for an input without positions
    // (a pipe).
    long long position() const;
    // fseek's contract, relative to here: false where the input cannot
    // move there; a move clears the end.
    bool seekBy(long offset);
    // feof and ferror.
    bool ended() const;
    bool failed() const;

    // From here on, every byte read is also handed to `tap` (as it is read,
    // in order), for a caller that keeps what the decoder has read.
    using Tap = void (*)(void* context, const unsigned char* bytes, std::size_t count);
    void setTap(Tap tap, void* context)
    {
        tap_ = tap;
        tapContext_ = context;
    }

private:
    std::size_t readBytes(void* to, std::size_t bytes);

    std::FILE* file_ = nullptr;
    ByteSource* source_ = nullptr;
    Tap tap_ = nullptr;
    void* tapContext_ = nullptr;
    // A source's indicators, as a C stream keeps them: the end stays until
    // a move, an error is of the last read.
    bool ended_ = false;
    bool failed_ = false;
};
