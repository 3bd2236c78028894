#pragma once

#include "engine/UninitAllocator.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

// The point array: floats left unset when sized (the loader overwrites them with the file at once),
// converting to and from std::vector<float>.
class PointArray : public std::vector<float, UninitAllocator<float>>
{
    using Base = std::vector<float, UninitAllocator<float>>;

public:
    using Base::Base;
    using Base::operator=;
    PointArray() = default;
    PointArray(const std::vector<float>& v)
        : Base(v.begin(), v.end())
    {
    }
    PointArray& operator=(const std::vector<float>& v)
    {
        assign(v.begin(), v.end());
        return *this;
    }
    operator std::vector<float>() const { return std::vector<float>(begin(), end()); }
    friend bool operator==(const PointArray& a, const PointArray& b)
    {
        return static_cast<const Base&>(a) == static_cast<const Base&>(b);
    }
    friend bool operator!=(const PointArray& a, const PointArray& b) { return !(a == b); }
    friend bool operator==(const PointArray& a, const std::vector<float>& b)
    {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
    }
    friend bool operator==(const std::vector<float>& a, const PointArray& b) { return b == a; }
    friend bool operator!=(const PointArray& a, const std::vector<float>& b) { return !(a == b); }
    friend bool operator!=(const std::vector<float>& a, const PointArray& b) { return !(b == a); }
};

// One point set of the viewer: the base, a loaded scan or the placed copy of a scan.
// The record owns its arrays; an empty `dist` or `cls` means "none".
struct PointCloud
{
    PointArray points; // numPoints x (x, y, z) in metres, file order
    std::vector<float> dist; // empty = none; else numPoints distances in metres (9999 = none found)
    std::vector<int32_t> cls; // empty = none; else numPoints colour classes 0..259
    int32_t numPoints = 0;
    // Box of the points whose three coordinates are all finite. With none, loadBov leaves it all zero
    // and transformCloud at minimum 1e21, maximum -1e21 (which no grid accepts).
    double minX = 0, minY = 0, minZ = 0, maxX = 0, maxY = 0, maxZ = 0;
    double tx = 0, ty = 0, tz = 0; // placement translation, metres
    double pitch = 0, yaw = 0, roll = 0; // radians
    double offX = 0, offY = 0, offZ = 0; // offset read from the offset file, metres
    bool isBase = false;
};

// Largest number of records a point file may hold (numPoints is a 32-bit signed count).
constexpr int64_t maxBovPoints = 2147483647;

// Loads a binary point file (12-byte little-endian float32 records) and its offset file (the path
// with its last character replaced by 'h'). Returns null on failure after printing the reason on
// standard output. The caller owns the result.
std::unique_ptr<PointCloud> loadBov(const std::string& path);

// Deep copy of points, count, box, pose and offsets; the copy has no dist/cls and isBase false.
std::unique_ptr<PointCloud> copyCloud(const PointCloud& source);

// Number of whole points actually held: numPoints, limited to what `points` really stores.
int32_t cloudSize(const PointCloud& cloud);
