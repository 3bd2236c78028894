// Feeds arbitrary bytes to the engine as a point file: load (refused only for an offset that is not a
// finite number), build a grid with a cell size picked by the input, classify a shifted copy against it, and
// check that the sub-grid search and the plain list walk agree on every point.
#include "TempFolder.h"
#include "engine/GridSearch.h"
#include "engine/HashGrid.h"
#include "engine/PointCloud.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace {

const fuzz_support::TempFolder& folder()
{
    static const fuzz_support::TempFolder dir("engine-fuzz");
    return dir;
}

void writeFile(const std::string& path, const uint8_t* data, size_t size)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        std::abort();
    if (size)
        std::fwrite(data, 1, size, f);
    std::fclose(f);
}

// True when one of the whole little-endian doubles among the offset file's bytes is NaN or infinite.
bool offsetNotFinite(const uint8_t* bytes, size_t size)
{
    for (size_t at = 0; at + sizeof(double) <= size; at += sizeof(double)) {
        uint64_t bits = 0;
        for (size_t b = 0; b < sizeof(double); ++b)
            bits |= uint64_t(bytes[at + b]) << (8 * b);
        double value;
        std::memcpy(&value, &bits, sizeof value);
        if (!std::isfinite(value))
            return true;
    }
    return false;
}

const float cellSizes[] = { 1.0f, 0.2f, 0.05f, 7.5f, 1e-3f, 0.0f, -1.0f,
    std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1e-30f, 3.0e38f, 0.5f };
const float thresholds[] = { 0.0f, 0.01f, 0.2f, 1.0f, 5.0f, -1.0f, std::numeric_limits<float>::infinity(),
    std::numeric_limits<float>::quiet_NaN() };

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const float cell = cellSizes[data[0] % (sizeof cellSizes / sizeof cellSizes[0])];
    const float min = thresholds[data[1] % 8];
    const float max = thresholds[(data[1] >> 3) % 8];
    const float shift = float(data[2]) / 64.0f;
    const std::string bov = (folder().path() / "input.bov").string();
    const std::string boh = (folder().path() / "input.boh").string();
    writeFile(bov, data + 3, size - 3);
    if (data[0] & 0x80)
        writeFile(boh, data + 3, std::min<size_t>(size - 3, 24));
    else
        std::remove(boh.c_str());

    std::unique_ptr<PointCloud> base = loadBov(bov);
    if (!base) {
        // The file exists and has the right name: only an offset that is not a number may refuse it.
        if (!(data[0] & 0x80) || !offsetNotFinite(data + 3, std::min<size_t>(size - 3, 24)))
            std::abort();
        return 0;
    }
    std::unique_ptr<HashGrid> grid = buildHashGrid(*base, cell);
    if (!grid)
        return 0;
    std::unique_ptr<PointCloud> scan = copyCloud(*base);
    for (size_t k = 0; k < scan->points.size(); ++k)
        scan->points[k] += (k % 3 == 0) ? shift : -shift;
    computeChange(*scan, *grid, min, max, cell);

    const GridSearch plain(*grid, cell, false), fast(*grid, cell, true);
    const float minSq = min * min;
    for (int32_t p = 0; p < scan->numPoints; ++p) {
        const float* q = &scan->points[3 * size_t(p)];
        int s1, s2;
        float b1, b2;
        const GridNode* n1 = plain.find(q, minSq, max, s1, b1);
        const GridNode* n2 = fast.find(q, minSq, max, s2, b2);
        if (n1 != n2 || s1 != s2 || !(b1 == b2 || (std::isnan(b1) && std::isnan(b2))))
            std::abort();
        const float d = b1 == noDistance ? noDistance : std::sqrt(b1);
        if (!(scan->dist[size_t(p)] == d || (std::isnan(d) && std::isnan(scan->dist[size_t(p)]))))
            std::abort();
        if (scan->cls[size_t(p)] != classifyDistance(s1, min, max, d))
            std::abort();
    }
    return 0;
}
