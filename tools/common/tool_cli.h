// The command-line manners the companion programs share: --help, one-line
// errors with status 1, the decoder's own reading of <fftlen> and
// <snr threshold>, outputs named after the input, progress on a terminal.
#pragma once

#include "record_formats.h"
#include "recording.h"
#include "start_time.h"
#include "target.h"

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

// The usage text for --help or -h, or for --version one line with the
// project's version and the libraries the program links (`libraries`, as
// "libpng 1.6.39"), each with status 0; otherwise nothing.
void answerHelpOrVersion(const char* program, const char* help, int argc, char* argv[],
                         const std::string& libraries = "");

// "<program>: <message>" on standard error, then status 1.
[[noreturn]] void failTool(const char* program, const std::string& message);

// The words of a command line that are no options, at least `least` and at
// most `most` of them; an unknown option (a word that starts with '-' and is
// no number), a word too many or too few (`tooFew` says what is needed) ends
// the program with its message.
std::vector<const char*> positionalArguments(const char* program, int argc, char* argv[], std::size_t most,
                                             const char* tooFew, std::size_t least);

// A flag taken out of the command line wherever it stands (every time it
// is given): whether it was.
bool takeFlag(int& argc, char* argv[], const char* name);

// Options with a value taken out of the command line wherever they stand:
// each of `names` given, with its value (the last one given); one without a
// value ends the program with its message.
std::map<std::string, std::string> takeValueOptions(const char* program, int& argc, char* argv[],
                                                    std::initializer_list<const char*> names);

// The options of every tool that reads a recording, taken out of the
// command line wherever they stand: --channel N|mix, --start TIME (also
// "now" where `now` is given) and --timezone ZONE, each checked; a bad value
// ends the program with its message.
struct InputOptions {
    ChannelChoice channel;
    StartOptions start;
};
InputOptions takeInputOptions(const char* program, int& argc, char* argv[], bool now = false);

// How the tools that write records write them: --format csv|jsonl|influx
// (default csv) and --station NAME, taken out of the command line.
struct RecordOptions {
    RecordFormat format = RecordFormat::Csv;
    std::string station;
};
RecordOptions takeRecordOptions(const char* program, int& argc, char* argv[]);

// Influx records are stamped with their UTC time: without a start, one
// line and status 1.
void refuseInfluxWithoutStart(const char* program, const RecordOptions& options, const RecordingStart& start);

// The recording's start (startFromFileName and the others, in their order),
// said on standard error.
RecordingStart announceStart(const char* program, const std::string& path, const StartOptions& options);

// The start of every tool that reads a recording: --help and --version
// (with the input layer's library before `libraries`), the input options
// taken out, then the words between `least` and `most` of them.
struct RecordingCommandLine {
    InputOptions input;
    std::vector<const char*> words;
};
RecordingCommandLine readRecordingCommandLine(const char* program, const char* help, int argc, char* argv[],
                                              std::size_t most, const char* tooFew, std::size_t least,
                                              const std::string& libraries = "");

// FFTLEN: wholly a whole number, then read and rounded as satbeep reads it;
// anything else ends the program with its message.
WordInt toolFftLength(const char* program, const char* text);

// THRESHOLD: wholly a number, then read as satbeep reads it; anything else
// ends the program with its message.
float toolThreshold(const char* program, const char* text);

// RECORDING FFTLEN THRESHOLD, the numbers read exactly as satbeep reads
// them, so that a tool and the decoder given the same words agree; each must
// be wholly a number (satbeep itself reads a number's start, as atof does).
struct DecodeArguments {
    std::string recording;
    WordInt n = 0;
    float threshold = 0.0f;
    InputOptions input;
    RecordingStart start;
};
// The start of a tool that decodes a recording: the usage text for --help
// or --version (with the input layer's library before `libraries`), else the arguments and input options read, the recording
// opened for N as the decoder opens it and its start announced; a failure
// ends the program with its message.
DecodeArguments startDecodingTool(const char* program, const char* help, int argc, char* argv[], Recording& recording,
                                  const std::string& libraries = "");

// After a run through the level rule: how many samples it clipped, in one
// line on standard error, if any.
void reportClipping(const char* program, long long clipped);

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
// extensions; any other name gets the extension added.
std::string outputNameFor(const std::string& recording, const char* extension);

// A percentage on standard error while the run goes, when that is a
// terminal; cleared when the run ends.
class Progress {
public:
    Progress();
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    void show(double fraction);
    // For Recording-driven loops: call with the fraction done now and then.
    static void report(double fraction);

private:
    bool shown_ = false;
};
