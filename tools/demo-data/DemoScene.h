#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The demo scene: one site surveyed twice. The base is a survey on the site's grid (coordinates
// around (1045, 2050, 301) metres, so the converter writes an offset file for it); the new scan is
// what the scanner delivers: its own frame, the scanner at the origin, turned by the station's yaw
// against the grid. Between the two surveys a pallet of bricks was set down, a boulder rolled 2 m,
// a spoil heap grew by 40 cm and a patch of ground sank by 30 cm; the rest of the ground, a garage,
// a shed, a wall and the trees stayed. The same points on every run.
namespace demodata {

struct Point
{
    double x, y, z; // metres
};

// Where the new scan was taken from: the scanner's position on the survey grid (metres) and its
// yaw (degrees, anticlockwise seen from above: the scan's x axis points that far left of grid east).
struct Station
{
    double x, y, z;
    double yawDegrees;
};

constexpr Station station { 1043.250, 2046.800, 302.350, 3.7 };

// Scan points [first, end) show one change.
struct Change
{
    std::string name;
    std::size_t first, end;
};

struct Demo
{
    std::vector<Point> base; // survey grid
    std::vector<Point> scan; // the scanner's own frame
    std::vector<Change> changes; // every other scan point lies on something unchanged
};

Demo makeDemo();

// Writes the points as "x y z" lines in millimetres' precision; false (and a message on the error
// stream) when the file cannot be written completely.
bool writePoints(const std::string& path, const std::vector<Point>& points);

} // namespace demodata
