/*
 * Writes a percentage over itself on standard error; the registered object is reached through a
 * file-wide pointer, so a plain function pointer to report() serves as the progress callback.
 */
#include "progress.h"

#include <unistd.h>

#include <cstdio>

namespace {

Progress* active = nullptr;

}  // namespace

Progress::Progress()
{
    if (isatty(STDERR_FILENO) == 1)
        active = this;
}

Progress::~Progress()
{
    if (shown_)
        std::fputs("\r    \r", stderr);
    if (active == this)
        active = nullptr;
}

void Progress::show(double fraction)
{
    std::fprintf(stderr, "\r%3.0f%%", 100.0 * fraction);
    shown_ = true;
}

void Progress::report(double fraction)
{
    if (active != nullptr)
        active->show(fraction);
}
