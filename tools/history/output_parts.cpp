/*
 * Writes a set of output files under temporary names next to their final ones and renames them
 * only when all are complete. The constructor opens them all, write() gathers text in memory and
 * passes it on in blocks, and commit() writes the rest, closes and renames. Errors on the way go
 * to fail(), which removes the temporary files before it reports.
 */
#include "output_parts.h"

#include "host_system.h"
#include "output_files.h"
#include "tool_cli.h"

#ifdef _WIN32
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace {

constexpr std::size_t kBlock = 1 << 20;

}  // namespace

OutputParts::OutputParts(const char* program, std::vector<std::string> paths)
    : program_(program), suffix_(".part" + std::to_string(getpid()))
{
    for (std::string& path : paths) {
        parts_.push_back({std::move(path), nullptr, {}});
        Part& part = parts_.back();
        part.file = openNamedFile((part.path + suffix_).c_str(), "wb");
        if (part.file == nullptr)
            fail("cannot create " + part.path + ": " + std::strerror(errno));
    }
}

void OutputParts::flush(Part& part)
{
    // Cleared so that an older error is not given as the reason.
    errno = 0;
    if (std::fwrite(part.pending.data(), 1, part.pending.size(), part.file) != part.pending.size() ||
        std::ferror(part.file) != 0)
        fail("error writing " + part.path + (errno != 0 ? std::string(": ") + std::strerror(errno) : ""));
    part.pending.clear();
}

void OutputParts::write(std::size_t which, const std::string& text)
{
    Part& part = parts_[which];
    part.pending += text;
    if (part.pending.size() >= kBlock)
        flush(part);
}

void OutputParts::commit()
{
    for (Part& part : parts_) {
        flush(part);
        std::FILE* file = part.file;
        // Cleared before the close is checked, so that fail() does not close the file a second
        // time.
        part.file = nullptr;
        errno = 0;
        if (std::fclose(file) != 0)
            fail("error writing " + part.path + (errno != 0 ? std::string(": ") + std::strerror(errno) : ""));
    }
    for (const Part& part : parts_) {
        std::error_code error;
        std::filesystem::rename(namedPath(part.path + suffix_), namedPath(part.path), error);
        if (error)
            fail("cannot replace " + part.path + ": " + error.message());
    }
}

void OutputParts::fail(const std::string& failure)
{
    // Closed before it is removed, as Windows does not normally delete an open file.
    for (Part& part : parts_) {
        if (part.file != nullptr)
            std::fclose(part.file);
        part.file = nullptr;
        std::error_code ignored;
        std::filesystem::remove(namedPath(part.path + suffix_), ignored);
    }
    failTool(program_, failure);
}
