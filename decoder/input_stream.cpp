/*
 * Reads bytes from a C FILE or, without one, from a source object, and shows what each non-empty
 * read got to an optional tap. Stdio keeps the end and error state of a FILE; for a source the
 * flags here do.
 */
#include "input_stream.h"

#include "heap.h"

std::size_t InputStream::read(void* to, std::size_t bytes)
{
    const std::size_t got = readBytes(to, bytes);
    if (tap_ != nullptr && got > 0)
        tap_(tapContext_, static_cast<const unsigned char*>(to), got);
    return got;
}

std::size_t InputStream::readBytes(void* to, std::size_t bytes)
{
    if (file_ != nullptr)
        return std::fread(to, 1, bytes, file_);
    auto* out = static_cast<unsigned char*>(to);
    std::size_t got = 0;
    failed_ = false;
    // A source may deliver in pieces, say 100 and then 28 bytes of 128. Zero means the end, a
    // negative count a failure that still returns the bytes already read.
    while (got < bytes && !ended_) {
        const long long n = source_->readSome(out + got, bytes - got);
        if (n < 0) {
            failed_ = true;
            break;
        }
        if (n == 0)
            ended_ = true;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

long long InputStream::position() const
{
    return file_ != nullptr ? streamPosition(file_) : source_->position();
}

bool InputStream::seekBy(long offset)
{
    if (file_ != nullptr)
        return std::fseek(file_, offset, SEEK_CUR) == 0;
    const long long at = source_->position();
    if (at < 0 || at + offset < 0 || !source_->seekTo(at + offset))
        return false;
    // Without this, reads after seeking back from the end would return nothing.
    ended_ = false;
    return true;
}

bool InputStream::ended() const
{
    return file_ != nullptr ? std::feof(file_) != 0 : ended_;
}

bool InputStream::failed() const
{
    return file_ != nullptr ? std::ferror(file_) != 0 : failed_;
}
