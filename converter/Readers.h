// The three readers that turn a source file into a binary point file beside it. Each reports its
// progress and failures only through messages on `out` and `err`; none ever stops the program.
#pragma once

#include <cstdio>

namespace pontrel {

// The range filter of all readers. Answer 1 keeps a point when minSq <= x*x + y*y + z*z <= maxSq
// (squared metres, from the coordinates as the source delivers them); any other answer keeps all.
struct RangeFilter
{
    int answer = 0;
    double minSq = 0.0;
    double maxSq = 0.0;

    bool keeps(double x, double y, double z) const;
};

// A text point line: number, one separator character, number, one separator character, number
// (white space allowed before each number), anything after that ignored.
bool parseTxtLine(const char* line, double& x, double& y, double& z);

// An OBJ line with three numbers: 'v', any one character, then number, separator, number,
// separator, number as in a text line ("v ..." and "vn ..." parse; faces never do).
bool parseObjLine(const char* line, double& x, double& y, double& z);

// RXP scan through the scan interface library; writes the binary point file, never an offset file.
void convertRxp(const char* path, int filter, double minSq, double maxSq, std::FILE* out = stdout,
    std::FILE* err = stderr);

// Text point file of x y z lines; writes the binary point file and, when due, the offset file.
void convertTxt(const char* path, int filter, double minSq, double maxSq, std::FILE* out = stdout,
    std::FILE* err = stderr);

// OBJ file; its vertex lines (and other 'v' lines with three numbers) become points.
void convertObj(const char* path, int filter, double minSq, double maxSq, std::FILE* out = stdout,
    std::FILE* err = stderr);

} // namespace pontrel
