/*
 * Writes mono samples through libsndfile into a stdio file that the caller opened and closes. The
 * library reaches the file through the static io callbacks, which get the WavOutput back as their
 * self pointer. A failed seek or write leaves its errno in fileError_, the first one winning, and
 * later messages prefer it to the library's own. The calls go open, write for each block, then
 * finish once, which closes the library's handle and, for a file too long for 32-bit lengths,
 * rewrites the header.
 */
#include "wav_output.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

// Plain fseek takes a long, which has 32 bits on Windows and would stop at 2 GiB; the offsets here
// are 64-bit on both branches.
int seekFile(std::FILE* file, long long offset, int whence)
{
#ifdef _WIN32
    return _fseeki64(file, offset, whence);
#else
    return fseeko(file, static_cast<off_t>(offset), whence);
#endif
}

long long fileTell(std::FILE* file)
{
#ifdef _WIN32
    return _ftelli64(file);
#else
    return static_cast<long long>(ftello(file));
#endif
}

bool cutFile(std::FILE* file, long long size)
{
#ifdef _WIN32
    return _chsize_s(_fileno(file), size) == 0;
#else
    return ftruncate(fileno(file), static_cast<off_t>(size)) == 0;
#endif
}

// Writes the lowest byte first whatever the machine's own order: 0x12345678 goes out as 78 56 34
// 12. The file position is left behind the four bytes.
bool putLittle32(std::FILE* file, long long at, std::uint32_t value)
{
    const unsigned char bytes[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                                    static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
    return seekFile(file, at, SEEK_SET) == 0 && std::fwrite(bytes, 1, 4, file) == 4;
}

}  // namespace

WavOutput::~WavOutput()
{
    // Reached with a handle when finish() was not called. sf_close may still write through the
    // callbacks, so the FILE has to be open until then.
    if (sound_ != nullptr)
        sf_close(sound_);
}

sf_count_t WavOutput::ioLength(void* self)
{
    auto& out = *static_cast<WavOutput*>(self);
    // The length is found by going to the end, and the position is put back because the library
    // goes on writing from it.
    const long long here = fileTell(out.file_);
    if (here < 0 || seekFile(out.file_, 0, SEEK_END) != 0)
        return -1;
    const long long end = fileTell(out.file_);
    return seekFile(out.file_, here, SEEK_SET) == 0 ? end : -1;
}

sf_count_t WavOutput::ioSeek(sf_count_t offset, int whence, void* self)
{
    auto& out = *static_cast<WavOutput*>(self);
    if (seekFile(out.file_, offset, whence) != 0) {
        if (out.fileError_ == 0) {
            out.fileError_ = errno;
            // Not a flush before it that failed: a file with no way back.
            out.seekFailed_ = errno == ESPIPE;
        }
        return -1;
    }
    return fileTell(out.file_);
}

sf_count_t WavOutput::ioRead(void* to, sf_count_t count, void* self)
{
    auto& out = *static_cast<WavOutput*>(self);
    return static_cast<sf_count_t>(std::fread(to, 1, static_cast<std::size_t>(count), out.file_));
}

sf_count_t WavOutput::ioWrite(const void* from, sf_count_t count, void* self)
{
    auto& out = *static_cast<WavOutput*>(self);
    const std::size_t done = std::fwrite(from, 1, static_cast<std::size_t>(count), out.file_);
    // A short write may leave errno at 0; EIO then stands in, since a fileError_ of 0 means that
    // nothing failed.
    if (done < static_cast<std::size_t>(count) && out.fileError_ == 0)
        out.fileError_ = errno != 0 ? errno : EIO;
    return static_cast<sf_count_t>(done);
}

sf_count_t WavOutput::ioTell(void* self)
{
    return fileTell(static_cast<WavOutput*>(self)->file_);
}

std::string WavOutput::fileFailure() const
{
    // A pipe or a terminal takes the samples but not the lengths before them.
    return std::string(seekFailed_ ? "cannot go back to write its lengths: " : "") + std::strerror(fileError_);
}

std::string WavOutput::libraryFailure() const
{
    // The file's own error says more than the library's word for it.
    return fileError_ != 0 ? fileFailure() : sf_strerror(sound_);
}

std::string WavOutput::open(std::FILE* file, int sampleBytes, std::int32_t sampleRate, const std::string& date)
{
    file_ = file;
    static SF_VIRTUAL_IO io = {&WavOutput::ioLength, &WavOutput::ioSeek, &WavOutput::ioRead, &WavOutput::ioWrite,
                               &WavOutput::ioTell};
    SF_INFO info = {};
    info.samplerate = sampleRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | (sampleBytes == 1 ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_16);
    // The library keeps this object's address for its callbacks, so the object must stay where it
    // is while the handle is open; copying is deleted.
    sound_ = sf_open_virtual(&io, SFM_WRITE, &info, this);
    if (sound_ == nullptr)
        return libraryFailure();
    // Set before the first sample, the date goes into the header, ahead of the data.
    if (!date.empty() && sf_set_string(sound_, SF_STR_DATE, date.c_str()) != 0)
        return libraryFailure();
    return "";
}

bool WavOutput::write(const unsigned char* bytes, std::size_t count)
{
    // An empty last block is no failure and does not reach the library.
    if (count == 0)
        return true;
    // The bytes go out unconverted, so they must already be in the WAV's own layout, and count
    // must be a multiple of the sample's width.
    if (sf_write_raw(sound_, bytes, static_cast<sf_count_t>(count)) != static_cast<sf_count_t>(count)) {
        failure_ = libraryFailure();
        return false;
    }
    dataBytes_ += count;
    return true;
}

std::string WavOutput::finish()
{
    // Closing writes the final lengths through the callbacks, so a file error can first show here.
    // The handle is gone afterwards, which is why the message comes from sf_error_number and not
    // from libraryFailure.
    const int closed = sf_close(sound_);
    sound_ = nullptr;
    if (closed != 0 || fileError_ != 0)
        return fileError_ != 0 ? fileFailure() : sf_error_number(closed);
    const long long size = ioLength(this);
    const long long pad = static_cast<long long>(dataBytes_ % 2);
    // Reckoned back from the end, as a date makes the header longer: 50 bytes with 5 of data and 1
    // of padding put the data at 44.
    const long long dataStart = size - static_cast<long long>(dataBytes_) - pad;
    if (size < 0 || dataStart < 8)
        return std::strerror(errno != 0 ? errno : EIO);
    // The library's 32-bit lengths would wrap past 4 GiB and name a few
    // samples of a long file: the decoder reads a data length of 0 as "to
    // the end", which must then end with the last sample.
    if (static_cast<unsigned long long>(size) - 8 <= 0xFFFFFFFFull)
        return "";
    // The RIFF length at byte 4 gets its largest value, and the data length just before the
    // samples gets 0. The pad byte is cut off because a reader going to the end would take it for
    // a sample. The flush brings out a write error while it can still be returned.
    if (!putLittle32(file_, 4, 0xFFFFFFFFu) || !putLittle32(file_, dataStart - 4, 0) ||
        (pad != 0 && !cutFile(file_, size - pad)) || std::fflush(file_) != 0)
        return std::strerror(errno != 0 ? errno : EIO);
    return "";
}
