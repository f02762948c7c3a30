/*
 * Owns one libsndfile handle and hands out its frames as integers or doubles, along with format
 * facts and metadata. A successful open has to come first, since it fills both the handle and
 * info_, which the other methods rely on. Reads return the number of frames obtained, and an error
 * met on the way is kept in failure_ for the caller to look up afterwards.
 */
#ifdef _WIN32
// sf_wchar_open, for names beyond the ANSI code page.
#define NOMINMAX
#include <windows.h>
// Needed ahead of sound_file.h, which pulls in sndfile.h: that header declares sf_wchar_open only
// when this is set.
#define ENABLE_SNDFILE_WINDOWS_PROTOTYPES 1
#include "host_system.h"
#endif
#include "sound_file.h"

#include <cstring>

SoundFile::~SoundFile()
{
    if (file_ != nullptr)
        sf_close(file_);
}

std::string SoundFile::opened(SNDFILE* file)
{
    if (file == nullptr)
        return sf_strerror(nullptr);
    // Stored before the checks, so that the destructor closes the handle even when the file is
    // turned down.
    file_ = file;
    if (info_.channels < 1 || info_.samplerate < 1)
        return "no audio in the file";
    return {};
}

std::string SoundFile::open(const std::string& path)
{
#ifdef _WIN32
    return opened(sf_wchar_open(wideText(path.c_str()).c_str(), SFM_READ, &info_));
#else
    return opened(sf_open(path.c_str(), SFM_READ, &info_));
#endif
}

bool SoundFile::floats() const
{
    switch (info_.format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
    case SF_FORMAT_VORBIS:
    case SF_FORMAT_OPUS:
    case SF_FORMAT_MPEG_LAYER_I:
    case SF_FORMAT_MPEG_LAYER_II:
    case SF_FORMAT_MPEG_LAYER_III:
        return true;
    default:
        return false;
    }
}

bool SoundFile::eightBit() const
{
    const int subtype = info_.format & SF_FORMAT_SUBMASK;
    return subtype == SF_FORMAT_PCM_S8 || subtype == SF_FORMAT_PCM_U8;
}

long long SoundFile::frames() const
{
    // libsndfile gives SF_COUNT_MAX for a length it cannot know.
    return info_.frames >= 0 && info_.frames < SF_COUNT_MAX ? static_cast<long long>(info_.frames) : -1;
}

void SoundFile::noteShortRead(sf_count_t got, std::size_t wanted)
{
    // A short read alone is just the end of the file: 1000 frames of 4096 with no error pending
    // leave failure_ empty.
    if (got < static_cast<sf_count_t>(wanted) && sf_error(file_) != SF_ERR_NO_ERROR)
        failure_ = sf_strerror(file_);
}

std::size_t SoundFile::readIntegers(std::int32_t* to, std::size_t frames)
{
    // `to` needs room for frames times channels values. The library scales to the full 32 bits, so
    // a 16-bit sample of 1 arrives as 65536.
    const sf_count_t got = sf_readf_int(file_, to, static_cast<sf_count_t>(frames));
    noteShortRead(got, frames);
    return got > 0 ? static_cast<std::size_t>(got) : 0;
}

std::size_t SoundFile::readFloats(double* to, std::size_t frames)
{
    const sf_count_t got = sf_readf_double(file_, to, static_cast<sf_count_t>(frames));
    noteShortRead(got, frames);
    return got > 0 ? static_cast<std::size_t>(got) : 0;
}

std::string SoundFile::dateText() const
{
    const char* date = sf_get_string(file_, SF_STR_DATE);
    return date != nullptr ? date : "";
}

std::string SoundFile::broadcastDescription() const
{
    SF_BROADCAST_INFO bext = {};
    if (sf_command(file_, SFC_GET_BROADCAST_INFO, &bext, sizeof bext) != SF_TRUE)
        return {};
    // The field has a fixed size and may be filled to its last byte without a terminator, so the
    // length is bounded.
    return std::string(bext.description, strnlen(bext.description, sizeof bext.description));
}

std::string soundFileLibrary()
{
    // "libsndfile-1.2.0" as the library names itself.
    std::string version = sf_version_string();
    if (version.compare(0, 11, "libsndfile-") == 0)
        version[10] = ' ';
    return version;
}
