#pragma once

#include "engine/PointCloud.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Generated terrestrial-scan-like point sets for benchmarks: a gently rolling terrain with
// buildings, cars, walls and poles, seen by a scanner that sweeps column by column (azimuth outer,
// elevation inner), so density falls with the distance from the scanner and points come in sweep
// order, with a few millimetres of range noise.
namespace terrestrial {

struct ScanSettings
{
    size_t points = 2000000; // exact number of points delivered
    double scannerX = 0, scannerY = 0, scannerZ = 1.6; // scanner position in the scene, metres
    double maxRange = 100; // metres; farther surfaces give no return
    bool moveObjects = false; // move four objects (two cars, a wall, a pole)
    uint32_t seed = 1; // noise and angular phase
};

// Offsets the moved objects got when moveObjects is set, metres (0.05 to 0.5).
std::vector<double> movedBy();

// x, y, z triples in the scene's coordinates, in sweep order.
std::vector<float> generate(const ScanSettings& settings);

// A point set over the given triples with its box, as the loader would give it.
PointCloud toCloud(std::vector<float> xyz);

// Writes the triples as a binary point file (no offset file); false when the file could not be written.
bool writeBov(const std::string& path, const std::vector<float>& xyz);

} // namespace terrestrial
