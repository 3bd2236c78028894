#pragma once

#include <QString>

struct PointCloud;

// Outcome of a timing run.
enum class TimingRunResult {
    Done, // the whole table was written
    CannotOpen, // the table file could not be opened; nothing was written
    NoGrid, // a grid could not be built; the incomplete table was removed
    WriteFailed, // the table could not be written completely (a full disk); it was removed
};

// Times the search with classification of every scan point (in the coordinates it has) against the
// base for each pair of a maximum distance (also the cell edge) and a minimum threshold, and writes
// the times in seconds to the table at `path`: a header line, then one line per maximum distance with
// one cell per minimum threshold (empty where the threshold exceeds the distance). Only the searches
// are timed, in whole milliseconds; the file is flushed after every cell.
TimingRunResult writeTimingTable(const QString& path, const PointCloud& base, const PointCloud& scan);
