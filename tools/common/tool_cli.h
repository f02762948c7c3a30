// The command-line manners the companion programs share: --help and
// --version, one-line errors with status 1, the options of every tool that
// reads a recording, and its start. The argument reader, the output files
// and the progress line have files of their own, included here for every tool.
#pragma once

#include "output_files.h"
#include "progress.h"
#include "record_formats.h"
#include "recording.h"
#include "start_time.h"
#include "target.h"
#include "tool_arguments.h"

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

// The options of every tool that reads a recording, taken out of the
// command line wherever they stand: --channel N|mix, --dc-block, --start TIME (also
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
    std::int64_t minChunks = 0;  // --min-chunks, for the beeps' records; 0: not given
};
RecordOptions takeRecordOptions(const char* program, int& argc, char* argv[]);

// Influx records are stamped with their UTC time: without a start, one
// line and status 1.
void refuseInfluxWithoutStart(const char* program, const RecordOptions& options, const RecordingStart& start);

// The recording's start (startFromFileName and the others, in their order),
// said on standard error.
// `open`, where given, is the recording already open, whose metadata is read
// without opening it again.
RecordingStart announceStart(const char* program, const std::string& path, const StartOptions& options,
                             const ToolInput* open = nullptr);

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

// After a run on an IQ recording: the carrier its demodulator found, in
// one line on standard error (nothing for audio).
void reportCarrier(const char* program, const ToolInput& input);

// After a run through the level rule: how many samples it clipped, in one
// line on standard error, if any.
void reportClipping(const char* program, long long clipped);
