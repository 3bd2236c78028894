#include "TimingRun.h"

#include "engine/HashGrid.h"
#include "engine/PointCloud.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <cmath>
#include <cstdio>

namespace {

constexpr float maxDistances[] = { 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f, 2.0f, 3.0f,
    4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 9.0f, 10.0f };
constexpr float minThresholds[]
    = { 0.0f, 0.001f, 0.002f, 0.005f, 0.01f, 0.02f, 0.05f, 0.1f, 0.2f, 0.5f, 1.0f };

// The numbers are formatted by Qt in the C locale: the C library's printf would follow the user's
// locale, which the application object installs, and might write decimal commas.
void put(std::FILE* file, const QString& text)
{
    const QByteArray bytes = text.toLatin1();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), file);
}

// Keeps the searches' results alive so that the timed loop is not optimised away.
volatile unsigned classSink = 0;

} // namespace

TimingRunResult writeTimingTable(const QString& path, const PointCloud& base, const PointCloud& scan)
{
    const QByteArray nativePath = QFile::encodeName(path);
    // "w" opens in text mode, so "\n" becomes the platform's line end.
    std::FILE* file = std::fopen(nativePath.constData(), "w");
    if (!file)
        return TimingRunResult::CannotOpen;

    put(file, QStringLiteral("MaxDist"));
    for (float m : minThresholds)
        put(file, QString::asprintf(",Min%.3f", double(m)));
    put(file, QStringLiteral("\n"));
    // A table the disk could not take must not be reported as written, nor stay half written.
    const auto failed = [&]() { return std::fflush(file) != 0 || std::ferror(file) != 0; };
    const auto drop = [&](TimingRunResult result) {
        std::fclose(file);
        std::remove(nativePath.constData());
        return result;
    };
    if (failed())
        return drop(TimingRunResult::WriteFailed);

    const int32_t count = cloudSize(scan);
    for (float maxDist : maxDistances) {
        put(file, QString::asprintf("%f", double(maxDist)));
        for (float minThresh : minThresholds) {
            if (minThresh > maxDist) {
                put(file, QStringLiteral(","));
                continue;
            }
            std::unique_ptr<HashGrid> grid = buildHashGrid(base, maxDist);
            if (!grid) // a table with holes would read as measured; leave none behind
                return drop(TimingRunResult::NoGrid);
            const float minSq = minThresh * minThresh;
            // Unsigned: millions of points times classes up to 259 pass the signed range.
            unsigned sum = 0;
            QElapsedTimer timer;
            timer.start();
            for (int32_t i = 0; i < count; ++i) {
                int status = statusNone;
                float bestSq = noDistance;
                findNearest(&scan.points[size_t(i) * 3], *grid, minSq, maxDist, maxDist, status, bestSq);
                const float distance = bestSq == noDistance ? bestSq : std::sqrt(bestSq);
                sum += unsigned(classifyDistance(status, minThresh, maxDist, distance));
            }
            const qint64 ms = timer.elapsed();
            classSink = sum;
            put(file, QString::asprintf(",%f", double(ms) / 1000.0));
            if (failed())
                return drop(TimingRunResult::WriteFailed);
            freeHashGrid(grid);
        }
        put(file, QStringLiteral("\n"));
        if (failed())
            return drop(TimingRunResult::WriteFailed);
    }
    if (std::fclose(file) != 0) {
        std::remove(nativePath.constData());
        return TimingRunResult::WriteFailed;
    }
    return TimingRunResult::Done;
}
