// A large sparse site: 10,000,000 points over 1 km x 1 km x 100 m, a grid at a 0.1 m cell, a change
// analysis of a second survey against it; prints the build and search times and the peak memory.
// The optional argument is the number of threads (default: every core).
#include "PassiveWait.h"
#include "TerrestrialScene.h"
#include "engine/EngineThreads.h"
#include "engine/HashGrid.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sys/resource.h>

namespace {

double peakMiB()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// Rolling ground from 0 to 100 m high, with a few millimetres of noise.
std::vector<float> survey(size_t points, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0, 1000);
    std::normal_distribution<double> noise(0, 0.003);
    std::vector<float> xyz;
    xyz.reserve(3 * points);
    for (size_t p = 0; p < points; ++p) {
        const double x = u(rng), y = u(rng);
        const double z
            = 50 + 45 * std::sin(x / 160.0) * std::cos(y / 210.0) + 4 * std::sin(x / 7.0 + y / 11.0);
        xyz.insert(xyz.end(), { float(x), float(y), float(z + noise(rng)) });
    }
    return xyz;
}

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

} // namespace

int main(int argc, char** argv)
{
    restartWithPassiveWait(argv);
    if (argc > 2 || (argc == 2 && std::atoi(argv[1]) < 1)) {
        std::fprintf(stderr, "usage: %s [threads >= 1]\n", argv[0]);
        return 2;
    }
    if (argc == 2)
        setEngineThreads(std::atoi(argv[1]));
    constexpr size_t points = 10000000;
    const PointCloud base = terrestrial::toCloud(survey(points, 1));
    PointCloud scan = terrestrial::toCloud(survey(points, 2));
    scan.dist.assign(points, 0);
    scan.cls.assign(points, 0);
    const double before = peakMiB();
    std::printf("box %.1f x %.1f x %.1f m, %zu + %zu points, %d threads, peak before the grid %.0f MiB\n",
        base.maxX - base.minX, base.maxY - base.minY, base.maxZ - base.minZ, points, points, engineThreads(),
        before);
    auto start = std::chrono::steady_clock::now();
    auto grid = buildHashGrid(base, 0.1f);
    if (!grid)
        return 1;
    const double build = seconds(start);
    std::printf("grid %d x %d x %d cells (%.3g), %zu occupied; build %.2f s\n", grid->nx, grid->ny, grid->nz,
        double(grid->nx) * grid->ny * grid->nz, grid->numCells(), build);
    start = std::chrono::steady_clock::now();
    computeChange(scan, *grid, 0.01f, 0.1f, 0.1f);
    const double search = seconds(start);
    size_t found = 0;
    for (int32_t c : scan.cls)
        found += c <= classAbove;
    std::printf("search %.2f s, %.1f%% found; peak %.0f MiB (%.0f MiB above the two point sets)\n", search,
        100.0 * double(found) / double(points), peakMiB(), peakMiB() - before);
    return 0;
}
