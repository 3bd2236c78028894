/*
 * Runs the console converter: it prints the banner, asks whether to filter by range, and reads a
 * minimum and maximum range only when the answer is 1. It then passes the squared ranges to
 * convertArgument for each command-line argument, which picks the txt, obj or rxp reader by the
 * last three characters of the name. Answers come from the ConsoleIo input stream and times from
 * its nowMs clock, so tests can replace both. readIntegerAnswer leaves the character after the
 * number unread, so the fscanf answers that follow start from the same place.
 */
#include "Dialogue.h"

#include "Readers.h"

#include <cctype>
#include <chrono>
#include <climits>
#include <cstring>

namespace pontrel {

namespace {

    // Returns 99 for any character that is not a hex digit, so the test digitValue(c) < base fails
    // for every base up to 16.
    int digitValue(int c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return 99;
    }

    // Compares the last three characters, case-sensitively; every caller first checks that length
    // >= 3, because s + length - 3 must stay inside the string.
    bool endsWith(const char* s, std::size_t length, const char* suffix)
    {
        return std::strcmp(s + length - 3, suffix) == 0;
    }

} // namespace

long long steadyMilliseconds()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool readIntegerAnswer(std::FILE* in, int& value)
{
    int c = std::getc(in);
    while (c != EOF && std::isspace(c))
        c = std::getc(in);
    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        c = std::getc(in);
    }
    int base = 10;
    bool anyDigit = false;
    // A lone "0" already counts as a number with value 0, so "08" reads 0 and leaves the '8'
    // unread.
    if (c == '0') {
        anyDigit = true;
        base = 8;
        c = std::getc(in);
        if (c == 'x' || c == 'X') {
            // "0x" must be followed by a hex digit; scanf cannot give the 'x' back either.
            base = 16;
            anyDigit = false;
            c = std::getc(in);
        }
    }
    // Accumulate as a negative number so that INT_MIN fits; saturate beyond the range.
    long long magnitude = 0;
    bool saturated = false;
    while (c != EOF && digitValue(c) < base) {
        anyDigit = true;
        if (!saturated) {
            magnitude = magnitude * base + digitValue(c);
            // Stops adding digits once the magnitude passes INT_MAX + 1. That bound is kept
            // exactly, so "-2147483648" still gives INT_MIN, while "2147483648" clamps to INT_MAX.
            if (magnitude > static_cast<long long>(INT_MAX) + 1)
                saturated = true;
        }
        c = std::getc(in);
    }
    // Pushes back only the first non-digit; a sign or "0x" already consumed before a failed match
    // stays consumed.
    if (c != EOF)
        std::ungetc(c, in);
    if (!anyDigit)
        return false;
    if (negative)
        value = saturated ? INT_MIN : static_cast<int>(-magnitude);
    else
        value = saturated || magnitude > INT_MAX ? INT_MAX : static_cast<int>(magnitude);
    return true;
}

void convertArgument(const char* argument, int filter, double minSq, double maxSq, const ConsoleIo& io)
{
    const long long start = io.nowMs();
    const std::size_t length = std::strlen(argument);
    if (length >= 3 && endsWith(argument, length, "rxp"))
        convertRxp(argument, filter, minSq, maxSq, io.out, io.err);
    else if (length >= 3 && endsWith(argument, length, "txt"))
        convertTxt(argument, filter, minSq, maxSq, io.out, io.err);
    else if (length >= 3 && endsWith(argument, length, "obj"))
        convertObj(argument, filter, minSq, maxSq, io.out, io.err);
    else
        std::fprintf(io.out, "Cannot Convert file %s\n", argument);
    // Whole seconds, truncated: 1999 ms prints 1 s. An argument with an unrecognised ending also
    // gets this line.
    std::fprintf(io.out, "%lld s to Convert %s:\n", (io.nowMs() - start) / 1000, argument);
    std::fflush(io.out);
}

int runPontrel(int argc, const char* const* argv, const ConsoleIo& io)
{
    std::fputs("RXP,txt,obj to binary object vertex file (.bov) converter\n", io.out);
    std::fputs("Version 1.2\n", io.out);
    std::fputs("   July 2011\n", io.out);
    std::fputs("\n", io.out);
    std::fputs("Do you want to filter scans....0 = no, 1 = yes", io.out);
    std::fflush(io.out);
    int filter = 0;
    readIntegerAnswer(io.in, filter);

    double minRange = 0.0;
    double maxRange = 0.0;
    // Any answer other than 1, including no number at all (filter stays 0), converts without
    // filtering.
    if (filter == 1) {
        std::fputs("Range Filter Parameters:  \n", io.out);
        std::fputs("Enter minimum range from scanner\n", io.out);
        std::fflush(io.out);
        if (std::fscanf(io.in, "%lf", &minRange) != 1)
            minRange = 0.0;
        std::fputs("Enter maximum range from scanner\n", io.out);
        std::fflush(io.out);
        if (std::fscanf(io.in, "%lf", &maxRange) != 1)
            maxRange = 0.0;
    }
    // Squared so that the readers can compare them with x*x + y*y + z*z without a square root.
    const double minSq = minRange * minRange;
    const double maxSq = maxRange * maxRange;

    const long long start = io.nowMs();
    for (int i = 1; i < argc; ++i)
        convertArgument(argv[i], filter, minSq, maxSq, io);
    std::fprintf(io.out, "Total Time: %lld s\n", (io.nowMs() - start) / 1000);
    std::fputs("Finished!!!! Press Enter to close...", io.out);
    std::fflush(io.out);
    // The first getc takes what the last answer left unread, usually its newline; only then does
    // the second wait for Enter.
    if (std::getc(io.in) != EOF)
        std::getc(io.in);
    return 0;
}

} // namespace pontrel
