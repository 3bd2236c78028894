#include "engine/PointCloud.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <sys/stat.h>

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
// cannot turn the whole box (and every grid over it) into NaN or infinity.
struct Box
{
    float lo[3] = { 0, 0, 0 }, hi[3] = { 0, 0, 0 };
    bool any = false;

    void add(const float* p, size_t count)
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

void readOffsets(const std::string& path, PointCloud& cloud)
{
    File file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return;
    double values[3] = { 0, 0, 0 };
    // Only whole values really read are used; a short file leaves the rest at 0.
    const size_t got = std::fread(values, sizeof(double), 3, file.get());
    fromLittleEndian(values, got);
    if (got > 0)
        cloud.offX = values[0];
    if (got > 1)
        cloud.offY = values[1];
    if (got > 2)
        cloud.offZ = values[2];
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
        cloud->points.resize(size_t(records) * 3);
    } catch (const std::bad_alloc&) {
        std::printf("Error, not enough memory for %lld points of %s\n", static_cast<long long>(records),
            path.c_str());
        return nullptr;
    }
    cloud->numPoints = int32_t(records);

    // Read in slices and take the box of each slice while it is still in cache.
    constexpr size_t slicePoints = 1 << 16;
    Box box;
    for (size_t done = 0; done < size_t(records);) {
        const size_t want = std::min(slicePoints, size_t(records) - done);
        float* dst = cloud->points.data() + done * 3;
        const size_t got = std::fread(dst, 12, want, file.get());
        if (got != want) {
            std::printf("Failed to read file %s\n", path.c_str());
            return nullptr;
        }
        fromLittleEndian(dst, want * 3);
        box.add(dst, want);
        done += want;
    }
    file.reset();
    cloud->minX = box.lo[0];
    cloud->minY = box.lo[1];
    cloud->minZ = box.lo[2];
    cloud->maxX = box.hi[0];
    cloud->maxY = box.hi[1];
    cloud->maxZ = box.hi[2];

    std::string offsetPath = path;
    offsetPath.back() = 'h';
    readOffsets(offsetPath, *cloud);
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
