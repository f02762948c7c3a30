// The tools' output files: named after the input, as the report is, and
// written with every write checked.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

// The extensions of the sound files the tools read, lower case.
extern const char* const kSoundFileExtensions[11];

// Whether a file's name ends in one of them, in any case.
bool hasSoundFileExtension(const std::filesystem::path& path);

// A file name in UTF-8 as a std::filesystem path: its narrow strings are
// the ANSI code page on Windows, which cannot hold every name.
inline std::filesystem::path namedPath(const std::string& utf8)
{
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// An output file created, and closed with every write checked; a failure
// ends the program with "cannot create NAME" or "error writing NAME".
std::FILE* createOutput(const char* program, const std::string& name);
void closeOutput(const char* program, const std::string& name, std::FILE* file);

// The output beside the input, as the report is: "pass1.wav" gives
// "pass1.csv", and so do pass1.flac, pass1.ogg and the other sound files'
// extensions, and an IQ recording's "pass1.sigmf-meta" or "gqrx_..._fc.raw"
// (pass1.csv, gqrx_..._fc.csv); any other name gets the extension added.
std::string outputNameFor(const std::string& recording, const char* extension);
