#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One point set of the viewer: the base, a loaded scan or the placed copy of a scan.
// The record owns its arrays; an empty `dist` or `cls` means "none".
struct PointCloud
{
    std::vector<float> points; // numPoints x (x, y, z) in metres, file order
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
