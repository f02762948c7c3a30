/*
 * Applies a minimum length to beeps and tallies the ones it drops, so the tally is complete only
 * after the last keeps call.
 */
#include "short_beeps.h"

#include "tool_cli.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

bool ShortBeeps::keeps(std::int64_t firstChunk, std::int64_t lastChunk)
{
    // Both ends count: chunks 5 to 7 are 3, enough for a minimum of 3 but not 4.
    if (longEnough(firstChunk, lastChunk))
        return true;
    leftOut_++;
    return false;
}

void ShortBeeps::say(const char* program) const
{
    if (leftOut_ > 0)
        std::fprintf(stderr, "%s: %lld %s of fewer than %lld chunks left out (--min-chunks)\n", program,
                     static_cast<long long>(leftOut_), leftOut_ == 1 ? "beep" : "beeps",
                     static_cast<long long>(fewest_));
}

std::int64_t minChunksOption(const char* program, const char* text)
{
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text, &end, 10);
    // strtoll would skip blanks and accept a sign, hence the digit test; errno catches overflow.
    if (text[0] < '0' || text[0] > '9' || *end != '\0' || errno != 0 || value < 1 || value > 1000000)
        failTool(program, std::string("--min-chunks takes a number of chunks from 1 to 1000000, not '") + text + "'");
    return value;
}
