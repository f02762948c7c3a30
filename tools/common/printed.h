// printf's text as a string, however long it comes out: no buffer to size
// for the longest value a field can hold.
#pragma once

#include <cstdio>
#include <string>

template <typename... Args>
std::string printed(const char* pattern, Args... args)
{
    const int length = std::snprintf(nullptr, 0, pattern, args...);
    if (length <= 0)
        return {};
    std::string text(static_cast<std::size_t>(length), '\0');
    std::snprintf(text.data(), text.size() + 1, pattern, args...);
    return text;
}
