// Pontrel's run: banner, the range-filter dialogue, one conversion per argument, the totals and the
// closing prompt, on streams and a clock that tests can replace.
#pragma once

#include <cstdio>

namespace pontrel {

// Milliseconds on a monotonic clock.
long long steadyMilliseconds();

struct ConsoleIo
{
    std::FILE* in = stdin;
    std::FILE* out = stdout;
    std::FILE* err = stderr;
    long long (*nowMs)() = &steadyMilliseconds;
};

// Reads one integer as the scanf conversion "%i" does (leading white space, sign, decimal, octal
// with a leading 0, hexadecimal with 0x), leaving the first character after it unread. Values
// beyond the int range saturate. Returns false and leaves `value` alone when no number matches.
bool readIntegerAnswer(std::FILE* in, int& value);

// Converts one argument by the last three characters of its name and prints its time line.
void convertArgument(const char* argument, int filter, double minSq, double maxSq, const ConsoleIo& io);

// The whole program over argv[1..argc-1]. Always returns 0.
int runPontrel(int argc, const char* const* argv, const ConsoleIo& io = ConsoleIo());

} // namespace pontrel
