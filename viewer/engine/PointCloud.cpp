#include "engine/PointCloud.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <sys/stat.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define ENGINE_BOX_AVX 1
#endif

namespace {

struct FileCloser
{
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

constexpr bool hostIsLittleEndian()
{
#if defined(__BYTE_ORDER__) && defined(__ORDER_BIG_ENDIAN__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return false;
#else
    return true;
#endif
}

template <typename T> void fromLittleEndian(T* values, size_t count)
{
    if constexpr (!hostIsLittleEndian()) {
        for (size_t n = 0; n < count; ++n) {
            unsigned char b[sizeof(T)];
            std::memcpy(b, &values[n], sizeof(T));
            std::reverse(b, b + sizeof(T));
            std::memcpy(&values[n], b, sizeof(T));
        }
    } else {
        (void)values;
        (void)count;
    }
}

// Box accumulator: points with a non-finite coordinate are not part of the box, so one bad record
// cannot turn the whole box (and every grid over it) into NaN or infinity. Each axis follows the
// rule "the first point sets it, a later one moves it when strictly beyond".
struct Box
{
    float lo[3] = { 0, 0, 0 }, hi[3] = { 0, 0, 0 };
    bool any = false;

    void addExact(const float* p, size_t count)
    {
        for (size_t n = 0; n < count; ++n, p += 3) {
            const float x = p[0], y = p[1], z = p[2];
            if (!(std::isfinite(x) && std::isfinite(y) && std::isfinite(z)))
                continue;
            if (!any) {
                lo[0] = hi[0] = x;
                lo[1] = hi[1] = y;
                lo[2] = hi[2] = z;
                any = true;
                continue;
            }
            if (x < lo[0])
                lo[0] = x;
            if (x > hi[0])
                hi[0] = x;
            if (y < lo[1])
                lo[1] = y;
            if (y > hi[1])
                hi[1] = y;
            if (z < lo[2])
                lo[2] = z;
            if (z > hi[2])
                hi[2] = z;
        }
    }
};

#if defined(ENGINE_BOX_AVX)
// Eight points (24 floats) per step where the processor has AVX; lane k holds axis k % 3. Returns the
// number of points taken.
__attribute__((target("avx"))) size_t boxAvx(
    const float* p, size_t count, float lo[24], float hi[24], float bad[24])
{
    const __m256 inf = _mm256_set1_ps(std::numeric_limits<float>::infinity());
    __m256 lo0 = inf, lo1 = inf, lo2 = inf;
    __m256 hi0 = _mm256_sub_ps(_mm256_setzero_ps(), inf), hi1 = hi0, hi2 = hi0;
    __m256 bad0 = _mm256_setzero_ps(), bad1 = bad0, bad2 = bad0;
    size_t n = 0;
    for (; n + 8 <= count; n += 8, p += 24) {
        const __m256 v0 = _mm256_loadu_ps(p), v1 = _mm256_loadu_ps(p + 8), v2 = _mm256_loadu_ps(p + 16);
        lo0 = _mm256_min_ps(v0, lo0);
        lo1 = _mm256_min_ps(v1, lo1);
        lo2 = _mm256_min_ps(v2, lo2);
        hi0 = _mm256_max_ps(v0, hi0);
        hi1 = _mm256_max_ps(v1, hi1);
        hi2 = _mm256_max_ps(v2, hi2);
        bad0 = _mm256_add_ps(bad0, _mm256_sub_ps(v0, v0));
        bad1 = _mm256_add_ps(bad1, _mm256_sub_ps(v1, v1));
        bad2 = _mm256_add_ps(bad2, _mm256_sub_ps(v2, v2));
    }
    _mm256_storeu_ps(lo, lo0);
    _mm256_storeu_ps(lo + 8, lo1);
    _mm256_storeu_ps(lo + 16, lo2);
    _mm256_storeu_ps(hi, hi0);
    _mm256_storeu_ps(hi + 8, hi1);
    _mm256_storeu_ps(hi + 16, hi2);
    _mm256_storeu_ps(bad, bad0);
    _mm256_storeu_ps(bad + 8, bad1);
    _mm256_storeu_ps(bad + 16, bad2);
    _mm256_zeroupper();
    return n;
}

bool hasAvx()
{
    static const bool avx = __builtin_cpu_supports("avx");
    return avx;
}
#endif

// The same box in one vectorisable pass: four points (12 floats) per step, each of the 12 lanes
// keeping its own extremes. Returns false when the fast pass cannot stand for the exact rule: a
// non-finite coordinate, or an extreme of zero whose sign depends on which point came first.
bool fastBox(const float* p, size_t count, Box& box)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    // Lane k keeps the extremes of axis k % 3.
    constexpr int lanes = 24;
    float lo[lanes], hi[lanes], bad[lanes];
    for (int k = 0; k < lanes; ++k) {
        lo[k] = inf;
        hi[k] = -inf;
        bad[k] = 0;
    }
    size_t n = 0;
#if defined(ENGINE_BOX_AVX)
    if (hasAvx()) {
        n = boxAvx(p, count, lo, hi, bad);
        p += 3 * n;
    }
#endif
#if defined(__SSE2__)
    // The lanes in registers: min/max keep the earlier value unless the new one is strictly beyond.
    // They go on from what the wider pass left in lanes 0..11.
    __m128 lo0 = _mm_loadu_ps(lo), lo1 = _mm_loadu_ps(lo + 4), lo2 = _mm_loadu_ps(lo + 8);
    __m128 hi0 = _mm_loadu_ps(hi), hi1 = _mm_loadu_ps(hi + 4), hi2 = _mm_loadu_ps(hi + 8);
    __m128 bad0 = _mm_loadu_ps(bad), bad1 = _mm_loadu_ps(bad + 4), bad2 = _mm_loadu_ps(bad + 8);
    for (; n + 4 <= count; n += 4, p += 12) {
        const __m128 v0 = _mm_loadu_ps(p), v1 = _mm_loadu_ps(p + 4), v2 = _mm_loadu_ps(p + 8);
        lo0 = _mm_min_ps(v0, lo0);
        lo1 = _mm_min_ps(v1, lo1);
        lo2 = _mm_min_ps(v2, lo2);
        hi0 = _mm_max_ps(v0, hi0);
        hi1 = _mm_max_ps(v1, hi1);
        hi2 = _mm_max_ps(v2, hi2);
        bad0 = _mm_add_ps(bad0, _mm_sub_ps(v0, v0));
        bad1 = _mm_add_ps(bad1, _mm_sub_ps(v1, v1));
        bad2 = _mm_add_ps(bad2, _mm_sub_ps(v2, v2));
    }
    _mm_storeu_ps(lo, lo0);
    _mm_storeu_ps(lo + 4, lo1);
    _mm_storeu_ps(lo + 8, lo2);
    _mm_storeu_ps(hi, hi0);
    _mm_storeu_ps(hi + 4, hi1);
    _mm_storeu_ps(hi + 8, hi2);
    _mm_storeu_ps(bad, bad0);
    _mm_storeu_ps(bad + 4, bad1);
    _mm_storeu_ps(bad + 8, bad2);
#else
    for (; n + 4 <= count; n += 4, p += 12) {
        for (int k = 0; k < 12; ++k) {
            const float v = p[k];
            lo[k] = v < lo[k] ? v : lo[k];
            hi[k] = hi[k] < v ? v : hi[k];
            bad[k] += v - v; // NaN for NaN or infinity
        }
    }
#endif
    for (; n < count; ++n, p += 3) {
        for (int k = 0; k < 3; ++k) {
            lo[k] = p[k] < lo[k] ? p[k] : lo[k];
            hi[k] = hi[k] < p[k] ? p[k] : hi[k];
            bad[k] += p[k] - p[k];
        }
    }
    float sum = 0;
    for (int k = 0; k < lanes; ++k)
        sum += bad[k];
    if (sum != 0)
        return false;
    for (int a = 0; a < 3; ++a) {
        float l = box.any ? box.lo[a] : inf, h = box.any ? box.hi[a] : -inf;
        for (int k = a; k < lanes; k += 3) {
            l = lo[k] < l ? lo[k] : l;
            h = h < hi[k] ? hi[k] : h;
        }
        if (l == 0 || h == 0)
            return false;
        if (count > 0) {
            box.lo[a] = l;
            box.hi[a] = h;
        }
    }
    box.any = box.any || count > 0;
    return true;
}

// False (after a message) when the offset file holds a value that is not a finite number: every
// point would be placed at NaN or infinity, so such a set is refused like any damaged file.
bool readOffsets(const std::string& path, PointCloud& cloud)
{
    File file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return true;
    double values[3] = { 0, 0, 0 };
    // Only whole values really read are used; a short file leaves the rest at 0.
    const size_t got = std::fread(values, sizeof(double), 3, file.get());
    fromLittleEndian(values, got);
    if (!std::all_of(values, values + got, [](double v) { return std::isfinite(v); })) {
        std::printf("Error, offset file %s holds a value that is not a finite number.\n", path.c_str());
        return false;
    }
    if (got > 0)
        cloud.offX = values[0];
    if (got > 1)
        cloud.offY = values[1];
    if (got > 2)
        cloud.offZ = values[2];
    return true;
}

} // namespace

int32_t cloudSize(const PointCloud& cloud)
{
    const size_t held = cloud.points.size() / 3;
    if (cloud.numPoints <= 0)
        return 0;
    return size_t(cloud.numPoints) < held ? cloud.numPoints : int32_t(held);
}

std::unique_ptr<PointCloud> loadBov(const std::string& path)
{
    if (path.find(".bov") == std::string::npos) {
        std::printf("Error, unrecognized file type.\n");
        return nullptr;
    }
    File file(std::fopen(path.c_str(), "rb"));
    struct stat info;
    if (!file || fstat(fileno(file.get()), &info) != 0 || !S_ISREG(info.st_mode)) {
        std::printf("Failed to open file %s\n", path.c_str());
        return nullptr;
    }
    const int64_t records = int64_t(info.st_size) / 12;
    if (records > maxBovPoints) {
        std::printf("Error, file %s holds %lld points, more than %lld.\n", path.c_str(),
            static_cast<long long>(records), static_cast<long long>(maxBovPoints));
        return nullptr;
    }

    auto cloud = std::make_unique<PointCloud>();
    try {
        cloud->points.reserve(size_t(records) * 3);
    } catch (const std::bad_alloc&) {
        std::printf("Error, not enough memory for %lld points of %s\n", static_cast<long long>(records),
            path.c_str());
        return nullptr;
    }
    cloud->numPoints = int32_t(records);

    // Grow the array a slice at a time and read each slice straight into it: the read and the box
    // then work on memory that is already in cache.
    constexpr size_t slicePoints = 1 << 14;
    Box box;
    bool exactBox = false;
    for (size_t done = 0; done < size_t(records);) {
        const size_t want = std::min(slicePoints, size_t(records) - done);
        cloud->points.resize((done + want) * 3); // not zeroed: the read below fills the slice
        float* dst = cloud->points.data() + done * 3;
        const size_t got = std::fread(dst, 12, want, file.get());
        if (got != want) {
            std::printf("Failed to read file %s\n", path.c_str());
            return nullptr;
        }
        fromLittleEndian(dst, want * 3);
        if (!exactBox && !fastBox(dst, want, box))
            exactBox = true;
        done += want;
    }
    file.reset();
    if (exactBox) {
        box = Box();
        box.addExact(cloud->points.data(), size_t(records));
    }
    cloud->minX = box.lo[0];
    cloud->minY = box.lo[1];
    cloud->minZ = box.lo[2];
    cloud->maxX = box.hi[0];
    cloud->maxY = box.hi[1];
    cloud->maxZ = box.hi[2];

    std::string offsetPath = path;
    offsetPath.back() = 'h';
    if (!readOffsets(offsetPath, *cloud))
        return nullptr;
    return cloud;
}

std::unique_ptr<PointCloud> copyCloud(const PointCloud& source)
{
    auto copy = std::make_unique<PointCloud>();
    copy->points = source.points;
    copy->numPoints = source.numPoints;
    copy->minX = source.minX;
    copy->minY = source.minY;
    copy->minZ = source.minZ;
    copy->maxX = source.maxX;
    copy->maxY = source.maxY;
    copy->maxZ = source.maxZ;
    copy->tx = source.tx;
    copy->ty = source.ty;
    copy->tz = source.tz;
    copy->pitch = source.pitch;
    copy->yaw = source.yaw;
    copy->roll = source.roll;
    copy->offX = source.offX;
    copy->offY = source.offY;
    copy->offZ = source.offZ;
    return copy;
}
