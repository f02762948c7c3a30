// The history's outputs written as they are made, each first to a
// ".part<pid>" file beside it and renamed over the old one only once all of
// them are whole: a failure leaves the last history as it was, and no part.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

class OutputParts {
public:
    // Creates the parts; a failure ends the program with its message.
    OutputParts(const char* program, std::vector<std::string> paths);
    OutputParts(const OutputParts&) = delete;
    OutputParts& operator=(const OutputParts&) = delete;

    // Adds text to output `which`; a failure ends the program as above.
    void write(std::size_t which, const std::string& text);

    // Closes every part and puts each in its output's place.
    void commit();

    // Removes the parts and ends the program with the message.
    [[noreturn]] void fail(const std::string& failure);

private:
    struct Part {
        std::string path;
        std::FILE* file = nullptr;
        std::string pending;  // written in large blocks
    };
    void flush(Part& part);

    const char* program_;
    std::string suffix_;
    std::vector<Part> parts_;
};
