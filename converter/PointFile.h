// Binary point file (.bov) and offset file (.boh): naming, the offset rule and the record writers.
#pragma once

#include <cstdio>
#include <string>

namespace pontrel {

// Bytes of one point record: x, y, z in metres as little-endian IEEE 754 binary32.
constexpr int kRecordSize = 12;
// Bytes of an offset file: offsets x, y, z in metres as little-endian IEEE 754 binary64.
constexpr int kOffsetFileSize = 24;

// Offsets in metres that were subtracted from every point of a text or OBJ source.
struct Offsets
{
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

// The source path with its last three characters replaced by "bov". Requires at least 3 characters.
std::string binaryPointPath(const std::string& sourcePath);

// The binary point file path with its last character replaced by "h". Requires a non-empty path.
std::string offsetPath(const std::string& binaryPointPath);

// Offset of one axis decided by the first point's coordinate v: v truncated and rounded down to a
// whole multiple of 1000 when v is finite and greater than 1000, otherwise 0. Exact for any double
// (no conversion to an integer type), so coordinates of 2^31 and beyond follow the same rule.
double axisOffset(double v);

// Offsets for the first point of a source; true when some coordinate is greater than 1000, so an
// offset file is due. A +infinity coordinate asks for the file too but gets offset 0: a stale
// offset file of an earlier conversion must not be applied to these points.
bool decideOffsets(double x, double y, double z, Offsets& offsets);

// Rounds to binary32 as IEEE 754 does (values beyond the float range become +-infinity),
// without the undefined behaviour of an out-of-range floating conversion.
float toBinary32(double v);

// Appends one 12-byte record to `bov` and flushes it. False when the write or the flush fails.
bool writePointRecord(std::FILE* bov, float x, float y, float z);

enum class OffsetFileResult { Written, CannotCreate, WriteFailed };

// Creates (or empties) the offset file at `path`, writes the 24 bytes and closes it. A file that
// could not be written completely is removed, so no truncated offset file is left behind.
OffsetFileResult writeOffsetFile(const std::string& path, const Offsets& offsets);

// Removes the offset file at `path` that an earlier conversion left beside a binary point file now
// overwritten by one that needs no offset. True when nothing is left under that name; a folder
// there is no offset file and is never removed (false).
bool removeOffsetFile(const std::string& path);

// Cuts the binary point file at `path` back to its last whole record, after a failed write may
// have left part of one at its end. Best effort: a loader counts whole records only, so a part
// that stays is never read as a point.
void cutToWholeRecords(const std::string& path);

} // namespace pontrel
