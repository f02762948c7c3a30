// A password or token kept in a file (mode 600, say), as the tools take
// their secrets: never from the command line.
#pragma once

#include <string>

// The file's first line without its end; on a failure, why in `failure`.
std::string secretFromFile(const std::string& path, std::string& failure);
