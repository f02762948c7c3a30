// The tools' one reader of a command line: options taken out wherever they
// stand, then the words that are left, each mistake said in the same words
// by every tool.
#pragma once

#include "target.h"

#include <cstddef>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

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

// FFTLEN: wholly a whole number, then read and rounded as satbeep reads it;
// anything else ends the program with its message.
WordInt toolFftLength(const char* program, const char* text);

// THRESHOLD: wholly a number, then read as satbeep reads it; anything else
// ends the program with its message.
float toolThreshold(const char* program, const char* text);

// A line on standard error where FFTLEN and THRESHOLD look swapped (a
// threshold no beep reaches beside a transform too short for the band),
// which would give no row and no other word of why.
void noteSwappedArguments(const char* program, const char* fftText, WordInt n, const char* thresholdText,
                          float threshold);
