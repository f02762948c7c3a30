// Runs a built program in a directory and collects what it printed.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

struct ProgramRun {
    int status = -1;     // exit status, or -1 when it did not exit normally
    std::string output;  // standard output, byte for byte
    std::string errors;  // standard error
};

inline std::string readWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeWholeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Runs of one program can be kept for replay on another host (the DOS
// program replays the DOS build's runs in DOSBox): with the environment
// variable SATBEEP_RECORD_PROGRAM naming the program's path and
// SATBEEP_RECORD_DIR a folder, each of its runs leaves a folder there with
// the files before the run (in/), the arguments (args, one a line), and
// what the run printed, returned and left (stdout, status, out/). Runs in a
// directory holding anything but small regular files are not kept.
namespace replay {

using Files = std::vector<std::pair<std::string, std::string>>;  // name, bytes

inline std::optional<Files> snapshot(const std::string& directory)
{
    constexpr std::uintmax_t kMaxBytes = std::uintmax_t{64} << 20;
    Files files;
    std::uintmax_t total = 0;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        const std::string name = entry.path().filename().string();
        if (name == ".stdout" || name == ".stderr")
            continue;
        // An empty folder is kept as its name with a slash.
        if (entry.is_directory() && !entry.is_symlink() && std::filesystem::is_empty(entry.path())) {
            files.emplace_back(name + "/", "");
            continue;
        }
        if (!entry.is_regular_file() || entry.is_symlink())
            return std::nullopt;
        total += entry.file_size();
        if (total > kMaxBytes)
            return std::nullopt;
        files.emplace_back(name, readWholeFile(entry.path().string()));
    }
    return files;
}

inline const char* recordedProgram()
{
    return std::getenv("SATBEEP_RECORD_PROGRAM");
}

inline void keep(const std::vector<std::string>& args, const Files& before, const std::string& directory,
                 const std::string& output, int status)
{
    const char* root = std::getenv("SATBEEP_RECORD_DIR");
    const std::optional<Files> after = snapshot(directory);
    if (root == nullptr || !after)
        return;
    std::string pattern = std::string(root) + "/run-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
        return;
    const std::filesystem::path run(pattern);
    std::filesystem::create_directory(run / "in");
    std::filesystem::create_directory(run / "out");
    const auto put = [](const std::filesystem::path& path, const std::string& name, const std::string& bytes) {
        if (!name.empty() && name.back() == '/')
            std::filesystem::create_directory(path / name.substr(0, name.size() - 1));
        else
            writeWholeFile((path / name).string(), bytes);
    };
    for (const auto& [name, bytes] : before)
        put(run / "in", name, bytes);
    for (const auto& [name, bytes] : *after)
        put(run / "out", name, bytes);
    std::string lines;
    for (const std::string& a : args)
        lines += a + "\n";
    writeWholeFile((run / "args").string(), lines);
    writeWholeFile((run / "stdout").string(), output);
    writeWholeFile((run / "status").string(), std::to_string(status));
}

}  // namespace replay

// Runs `program` with `args` in `directory`; its standard input is the file
// `input` where one is named.
inline ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args,
                             const std::string& directory, const std::string& input = "")
{
    const char* recorded = replay::recordedProgram();
    std::optional<replay::Files> before;
    if (recorded != nullptr && program == recorded)
        before = replay::snapshot(directory);

    const std::string outputPath = directory + "/.stdout";
    const std::string errorPath = directory + "/.stderr";
    pid_t pid = fork();
    if (pid == 0) {
        int out = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0 || chdir(directory.c_str()) != 0 || dup2(out, STDOUT_FILENO) < 0 ||
            dup2(err, STDERR_FILENO) < 0)
            _exit(127);
        if (!input.empty()) {
            const int in = open(input.c_str(), O_RDONLY);
            if (in < 0 || dup2(in, STDIN_FILENO) < 0)
                _exit(127);
        }
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    ProgramRun run;
    int waitStatus = 0;
    if (pid > 0 && waitpid(pid, &waitStatus, 0) == pid && WIFEXITED(waitStatus))
        run.status = WEXITSTATUS(waitStatus);
    run.output = readWholeFile(outputPath);
    run.errors = readWholeFile(errorPath);
    std::remove(outputPath.c_str());
    std::remove(errorPath.c_str());
    if (before)
        replay::keep(args, *before, directory, run.output, run.status);
    return run;
}

// A fresh directory under the system's temporary directory, removed again
// when the object goes.
class TempDirectory {
public:
    TempDirectory()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/satbeep-test-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (mkdtemp(buffer.data()) != nullptr)
            path_ = buffer.data();
    }
    ~TempDirectory()
    {
        std::error_code ignored;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ignored);
    }
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};
