/*
 * Recognises sound files by extension, derives output names from recording names, and opens and
 * closes output files so that an error is reported through failTool. closeOutput belongs after the
 * last write, as it is the point where earlier write errors come to light.
 */
#include "output_files.h"

#include "host_system.h"
#include "iq_recording.h"
#include "tool_cli.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

const char* const kSoundFileExtensions[11] = {".wav", ".flac", ".ogg", ".oga",  ".opus", ".mp3",
                                              ".aif", ".aiff", ".w64", ".rf64", ".caf"};

bool hasSoundFileExtension(const std::filesystem::path& path)
{
    std::string extension = path.extension().string();
    // The character goes through unsigned char because tolower is undefined for negative values,
    // which bytes above 127 can be.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::find(std::begin(kSoundFileExtensions), std::end(kSoundFileExtensions), extension) !=
           std::end(kSoundFileExtensions);
}

std::FILE* createOutput(const char* program, const std::string& name)
{
    std::FILE* file = openNamedFile(name.c_str(), "wb");
    if (file == nullptr)
        failTool(program, "cannot create " + name + ": " + std::strerror(errno));
    return file;
}

void closeOutput(const char* program, const std::string& name, std::FILE* file)
{
    // Must be asked before fclose, after which the stream may not be used.
    const bool written = std::ferror(file) == 0;
    // Cleared so that an old error is not given as the reason if fclose fails without setting
    // errno. Closing flushes the buffer, so a full disk may show only here.
    errno = 0;
    if (std::fclose(file) != 0)
        failTool(program, "error writing " + name + (errno != 0 ? std::string(": ") + std::strerror(errno) : ""));
    if (!written)
        failTool(program, "error writing " + name);
}

std::string outputNameFor(const std::string& recording, const char* extension)
{
    // An IQ recording's names lose their IQ part.
    if (const std::string stem = iqOutputStem(recording); stem != recording)
        return stem + extension;
    // The recording's own extension gives way, where it names a sound file.
    for (const char* sound : kSoundFileExtensions) {
        // The comparison is case-sensitive, unlike hasSoundFileExtension: "pass.WAV" with ".csv"
        // gives "pass.WAV.csv". A name that is nothing but an extension is kept whole.
        const std::size_t length = std::strlen(sound);
        if (recording.size() > length && recording.compare(recording.size() - length, length, sound) == 0)
            return recording.substr(0, recording.size() - length) + extension;
    }
    return recording + extension;
}
