/*
 * Takes a command line apart in stages that edit argc and argv in place. The flag and value
 * options have to be taken out first, because positionalArguments then ends the program on any
 * dash word that is left and is not a number. The two number readers check the whole spelling
 * before passing the text to the shared parsers.
 */
#include "tool_arguments.h"

#include "number_text.h"
#include "run_setup.h"
#include "tool_cli.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

namespace {

// Whether the whole of a text is a number as the threshold is read (a sign,
// digits, a point, an exponent, inf or nan).
bool isWhollyNumber(const char* text)
{
    const char* end = nullptr;
    textToDouble(text, &end);
    // The first test turns down a text with no number at its start, the second one with something
    // after it, such as 10dB.
    return end != text && *end == '\0';
}

}  // namespace

std::vector<const char*> positionalArguments(const char* program, int argc, char* argv[], std::size_t most,
                                             const char* tooFew, std::size_t least)
{
    std::vector<const char*> words;
    for (int i = 1; i < argc; i++) {
        // A word that starts with '-' is an option unless it is a number (-3, -inf).
        if (argv[i][0] == '-' && argv[i][1] != '\0' && !isWhollyNumber(argv[i]))
            failTool(program, std::string("unknown option ") + argv[i] + " (see --help)");
        if (words.size() == most)
            failTool(program, std::string("one argument too many: '") + argv[i] + "' (see --help)");
        words.push_back(argv[i]);
    }
    if (words.size() < least)
        failTool(program, tooFew);
    return words;
}

WordInt toolFftLength(const char* program, const char* text)
{
    // Wholly a whole number, then read and rounded as satbeep reads it.
    const char* digits = text[0] == '+' || text[0] == '-' ? text + 1 : text;
    // Only one sign is skipped, so "+-512" and "1e3" are both turned down here.
    if (*digits == '\0' || std::strspn(digits, "0123456789") != std::strlen(digits))
        failTool(program, std::string("FFTLEN must be a whole number, not '") + text + "'");
    const std::optional<WordInt> n = parseFftLength(text);
    if (!n)
        failTool(program, kFftLengthLimitMessage);
    return *n;
}

bool takeFlag(int& argc, char* argv[], const char* name)
{
    // Words to keep slide down over those removed; argv[0] stays. `kept` never passes `i`, so no
    // unread word is overwritten.
    int kept = 1;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], name) != 0)
            argv[kept++] = argv[i];
    }
    const bool given = kept < argc;
    // Restores the null that ends argv, at its new end.
    argv[kept] = nullptr;
    argc = kept;
    return given;
}

std::map<std::string, std::string> takeValueOptions(const char* program, int& argc, char* argv[],
                                                    std::initializer_list<const char*> names)
{
    std::map<std::string, std::string> values;
    int kept = 1;
    for (int i = 1; i < argc; i++) {
        const std::string option = argv[i];
        if (std::find(names.begin(), names.end(), option) == names.end()) {
            argv[kept++] = argv[i];
            continue;
        }
        if (i + 1 >= argc)
            failTool(program, option + " needs a value (see --help)");
        // The next word is taken whatever it looks like, even one starting with '-', and a
        // repeated option overwrites its earlier value.
        values[option] = argv[++i];
    }
    argv[kept] = nullptr;
    argc = kept;
    return values;
}

float toolThreshold(const char* program, const char* text)
{
    if (!isWhollyNumber(text))
        failTool(program, std::string("THRESHOLD must be a number of dB, not '") + text + "'");
    return parseThreshold(text);
}

void noteSwappedArguments(const char* program, const char* fftText, WordInt n, const char* thresholdText,
                          float threshold)
{
    // Beeps stand 10 to 40 dB above their noise; 16-bit audio spans 96.
    if (threshold >= 64.0f && n < 64)
        std::fprintf(stderr,
                     "%s: no beep stands %s dB above its noise, and FFTLEN %s is short: FFTLEN and "
                     "THRESHOLD swapped? (FFTLEN comes first; see --help)\n",
                     program, thresholdText, fftText);
}
