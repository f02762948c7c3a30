// Compiled, never run: each SATBEEP_FORMAT_CASE is one call of printText.
// Case 0, every conversion the program's formatting knows, must compile;
// every other case must stop the build at its format (tests/CMakeLists.txt).
#include "console.h"

#include <cstddef>

void formats()
{
#if SATBEEP_FORMAT_CASE == 0
    const std::size_t size = 3;
    printText(stdout, "%s %d %i %lld %ld %.0f %5.1F %c %u %x %X %% %zu %*d %-8.3s\n", "a", 1, 2, 3LL, 4L, 5.0, 6.0f,
              'c', 7u, 8u, 9u, size, 4, 10, "text");
    printText(stdout, "\nDone!\n");
#elif SATBEEP_FORMAT_CASE == 1
    printText(stdout, "%g\n", 1.0);  // a conversion the formatting does not know
#elif SATBEEP_FORMAT_CASE == 2
    printText(stdout, "%d\n", 1.5);  // a double for an integer
#elif SATBEEP_FORMAT_CASE == 3
    printText(stdout, "%s\n", 1);  // an integer for a string
#elif SATBEEP_FORMAT_CASE == 4
    printText(stdout, "%lld\n", 1);  // an int for a long long
#elif SATBEEP_FORMAT_CASE == 5
    printText(stdout, "%d %d\n", 1);  // an argument too few
#elif SATBEEP_FORMAT_CASE == 6
    printText(stdout, "%d\n", 1, 2);  // an argument too many
#elif SATBEEP_FORMAT_CASE == 7
    printText(stdout, "%p\n", static_cast<void*>(nullptr));
#elif SATBEEP_FORMAT_CASE == 8
    printText(stdout, "%f\n", "1.0");  // a string for a number
#endif
}
