// satbeep-live run from outside, for the tests: its standard input fed in
// bursts, its standard output read as it comes, its standard error kept.
#pragma once

#include "run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// How long a test waits for what must come: 20 s, long enough for a
// loaded machine starting Wine, and each wait ends once it has come.
inline constexpr int kAwaitSlices = 2000;

// satbeep-live (or its Windows program, through its run script) with
// pipes on both ends, in a directory.
class LiveProcess {
public:
    LiveProcess(const std::vector<std::string>& args, const std::string& directory,
                const char* program = SATBEEP_LIVE_PROGRAM)
    {
        int in[2];
        int out[2];
        if (pipe(in) != 0 || pipe(out) != 0)
            return;
        pid_ = fork();
        errorPath_ = directory + "/.live-stderr";
        if (pid_ == 0) {
            const int err = open(errorPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(in[0], STDIN_FILENO);
            dup2(out[1], STDOUT_FILENO);
            if (err >= 0)
                dup2(err, STDERR_FILENO);
            close(in[0]);
            close(in[1]);
            close(out[0]);
            close(out[1]);
            if (chdir(directory.c_str()) != 0)
                _exit(127);
            std::vector<char*> argv = {const_cast<char*>(program)};
            for (const std::string& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(program, argv.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        input_ = in[1];
        output_ = out[0];
        // Our side must not die of a closed pipe either.
        ::signal(SIGPIPE, SIG_IGN);
        reader_ = std::thread([this] {
            char piece[4096];
            for (;;) {
                const ssize_t got = read(output_, piece, sizeof piece);
                if (got <= 0)
                    break;
                std::lock_guard<std::mutex> lock(mutex_);
                received_.append(piece, static_cast<std::size_t>(got));
            }
        });
    }

    ~LiveProcess()
    {
        closeInput();
        if (reader_.joinable())
            reader_.join();
        if (output_ >= 0)
            close(output_);
    }

    // Writes the bytes in random bursts of 1 to 6000 bytes, pausing now and then.
    void feed(const std::string& bytes, std::uint64_t seed)
    {
        std::mt19937_64 random(seed);
        for (std::size_t at = 0; at < bytes.size();) {
            const std::size_t burst = std::min<std::size_t>(1 + random() % 6000, bytes.size() - at);
            if (write(input_, bytes.data() + at, burst) != static_cast<ssize_t>(burst))
                return;
            at += burst;
            if (random() % 8 == 0)
                std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
        }
    }

    void closeInput()
    {
        if (input_ >= 0)
            close(input_);
        input_ = -1;
    }

    // The process's exit status once it has ended (-1 for a crash).
    int wait()
    {
        closeInput();
        int status = 0;
        if (pid_ > 0 && waitpid(pid_, &status, 0) == pid_) {
            pid_ = -1;
            if (reader_.joinable())
                reader_.join();
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        return -1;
    }

    // The exit status once the process has ended by itself, its input still
    // open, within kAwaitSlices slices of 10 ms; -2 when it had not (it is then killed).
    int waitWithInputOpen()
    {
        for (int i = 0; i < kAwaitSlices; i++) {
            int status = 0;
            if (pid_ > 0 && waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                closeInput();
                if (reader_.joinable())
                    reader_.join();
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill(pid_, SIGKILL);
        wait();
        return -2;
    }

    // What the process wrote on standard error.
    std::string errors() const { return readWholeFile(errorPath_); }

    std::string received()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return received_;
    }

    // Waits up to kAwaitSlices slices of 10 ms for the output to be `text`.
    bool awaitText(const std::string& text)
    {
        for (int i = 0; i < kAwaitSlices; i++) {
            if (received() == text)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // Waits up to kAwaitSlices slices of 10 ms for `lines` lines of output.
    bool awaitLines(std::size_t lines)
    {
        for (int i = 0; i < kAwaitSlices; i++) {
            const std::string got = received();
            if (static_cast<std::size_t>(std::count(got.begin(), got.end(), '\n')) >= lines)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    void sendSignal(int number) const { kill(pid_, number); }

    // Waits, as awaitLines does, until the process catches the signal
    // (Linux's /proc), so that one sent then is taken, not its end.
    bool awaitCatching(int number) const
    {
        for (int i = 0; i < kAwaitSlices; i++) {
            std::istringstream status(readWholeFile("/proc/" + std::to_string(pid_) + "/status"));
            for (std::string line; std::getline(status, line);) {
                if (line.rfind("SigCgt:", 0) == 0 && (std::stoull(line.substr(7), nullptr, 16) >> (number - 1) & 1))
                    return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // Our reading end of the process's standard output, closed.
    void stopReading()
    {
        close(output_);
        output_ = -1;
    }

private:
    pid_t pid_ = -1;
    std::string errorPath_;
    int input_ = -1;
    int output_ = -1;
    std::thread reader_;
    std::mutex mutex_;
    std::string received_;
};
