/*
 * Reads a file's first line byte by byte; `failure` is left alone on success, so the caller must
 * pass it in empty.
 */
#include "secret_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

std::string secretFromFile(const std::string& path, std::string& failure)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        failure = std::strerror(errno);
        return {};
    }
    std::string line;
    // An int keeps EOF apart from the byte 0xFF.
    for (int c; (c = std::fgetc(file)) != EOF && c != '\n';)
        line += static_cast<char>(c);
    if (std::ferror(file) != 0)
        failure = std::strerror(errno);
    std::fclose(file);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}
