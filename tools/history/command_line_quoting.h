// One argument of a Windows command line, quoted so that the C run time's
// parser (CommandLineToArgvW's rules) reads it back as it was: in quotes,
// with the backslashes before a quote, and before the closing one, doubled.
// Over any string type, so that its rules are tested on every system.
#pragma once

#include <cstddef>

template <typename Text>
Text quotedArgument(const Text& argument)
{
    using Char = typename Text::value_type;
    Text out(1, Char('"'));
    std::size_t backslashes = 0;
    for (Char c : argument) {
        if (c == Char('\\')) {
            backslashes++;
            continue;
        }
        out.append(c == Char('"') ? 2 * backslashes + 1 : backslashes, Char('\\'));
        backslashes = 0;
        out += c;
    }
    out.append(2 * backslashes, Char('\\'));
    out += Char('"');
    return out;
}
