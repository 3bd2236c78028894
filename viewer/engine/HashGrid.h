#pragma once

#include "engine/PointCloud.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

// A copy of one base point in its cell's list; `next` is the next node of the same cell or null.
struct GridNode
{
    float x, y, z;
    const GridNode* next;
};

// Search status of findNearest.
constexpr int statusOutside = -1, statusNone = 0, statusFound = 1;
// Colour classes beyond the 0..255 gradient.
constexpr int classBelow = 256, classAbove = 257, classOutOfBounds = 258, classNoMatch = 259;
// Best squared distance of a search that found nothing, and the distance stored for such a point.
constexpr float noDistance = 9999.0f;

// Largest number of cells (nx * ny * nz) a grid may have: 2^28, i.e. 1 GiB of list heads.
constexpr int64_t maxGridCells = int64_t(1) << 28;

struct FreeDeleter
{
    void operator()(void* p) const { std::free(p); }
};

// Uniform grid of cubic cells over a base cloud. The cell size is not stored: every search must be
// given the size the grid was built with. Cell (i, j, k) lists its base points in reverse cloud order.
struct HashGrid
{
    int32_t nx = 0, ny = 0, nz = 0;
    double maxX = 0, maxY = 0, maxZ = 0, minX = 0, minY = 0, minZ = 0;
    const PointCloud* cloud = nullptr; // the base set, not owned

    // All nodes in one block ordered by cell, each cell's nodes together in list order.
    std::unique_ptr<GridNode[]> nodes;
    size_t numNodes = 0;
    // Per cell c = (i * ny + j) * nz + k: 0 when empty, else 1 + the number of its first node. The
    // array comes zeroed from the system, so the empty part of a large grid is never written.
    std::unique_ptr<uint32_t[], FreeDeleter> cellFirst;
    // Number of nodes of each non-empty cell, kept at the number of its first node.
    std::unique_ptr<uint32_t[]> cellLength;

    size_t cellIndex(int32_t i, int32_t j, int32_t k) const
    {
        return (size_t(i) * size_t(ny) + size_t(j)) * size_t(nz) + size_t(k);
    }
    // Nodes [begin, end) of cell c (in range); begin == end when it is empty.
    void cellRange(size_t c, uint32_t& begin, uint32_t& end) const
    {
        const uint32_t f = cellFirst[c];
        begin = f ? f - 1 : 0;
        end = f ? begin + cellLength[begin] : 0;
    }
    // Head of the list of cell (i, j, k), null when empty. Indices must be in range.
    const GridNode* head(int32_t i, int32_t j, int32_t k) const
    {
        const uint32_t f = cellFirst[cellIndex(i, j, k)];
        return f ? &nodes[f - 1] : nullptr;
    }
};

// Builds a grid over the cloud's current box and points with cubic cells of `cellSize` metres.
// Returns null ("no grid") after a message on standard output when the cell size is not a finite
// number > 0, the box is not finite, or the cell count exceeds maxGridCells or memory.
std::unique_ptr<HashGrid> buildHashGrid(const PointCloud& cloud, float cellSize);

// Releases the grid and all its storage; a null grid is left alone.
void freeHashGrid(std::unique_ptr<HashGrid>& grid);

// Nearest base point to `point` found in its own cell and the cells around it, or null.
// status: statusOutside, statusNone or statusFound; bestSq: squared distance of the result in m^2
// (noDistance when nothing was found). Returns early with the first point closer than sqrt(minSq).
const GridNode* findNearest(const float point[3], const HashGrid& grid, float minSq, float max,
    float cellSize, int& status, float& bestSq);

// Colour class 0..259 of a search outcome: 258 outside, 259 none, 256 at or below min,
// 257 at or above max, else 256 equal steps between min and max.
int classifyDistance(int status, float min, float max, float distance);

// Writes dist and cls for every point of the cloud (sized to numPoints first if they are not).
void computeChange(PointCloud& cloud, const HashGrid& grid, float min, float max, float cellSize);
