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

// Finer index of a crowded cell: its nodes stand in the block as a balanced k-d tree (median splits,
// leaves of at most leafSize nodes), their `next` links still in list order; internal node h (root 1,
// children 2h and 2h + 1) splits on axis splitAxis[treeBegin + h] at splitValue[treeBegin + h];
// subtreeRank[treeBegin + h] is the lowest node number in subtree h (leaves included).
struct SubGrid
{
    static constexpr uint32_t leafSize = 16;
    uint32_t entryBegin = 0, count = 0, treeBegin = 0; // entryBegin: first of the cell's list numbers
    uint32_t head = 0; // block position of the first node of the cell's list
    float lo[3] = { 0, 0, 0 }, hi[3] = { 0, 0, 0 }; // box of the cell's nodes
};

// Uniform grid of cubic cells over a base cloud. The cell size is not part of the record: every search
// must be given the size the grid was built with. Cell (i, j, k) lists its base points in reverse cloud
// order. Only occupied cells take memory: they are found through a hash table.
struct HashGrid
{
    int32_t nx = 0, ny = 0, nz = 0;
    double maxX = 0, maxY = 0, maxZ = 0, minX = 0, minY = 0, minZ = 0;
    const PointCloud* cloud = nullptr; // the base set, not owned

    static constexpr uint32_t none = 0xffffffffu;
    struct Slot
    {
        int32_t i, j, k;
        uint32_t cell; // none: the slot is free
    };

    float builtCellSize = 0; // the size the finer indices were made for
    // All nodes in one block: the occupied cells in (i, j, k) order, each cell's nodes together, in list
    // order (so a node's place is its list number: its place in the visiting order of a search) except
    // in crowded cells, whose nodes stand in tree order with their list numbers in nodeRank.
    std::unique_ptr<GridNode[]> nodes;
    size_t numNodes = 0;
    // Occupied cell c holds nodes [cellBegin[c], cellBegin[c + 1]); cellSub[c] is its finer index or none.
    std::vector<uint32_t> cellBegin, cellSub;
    std::vector<int32_t> cellKey; // i, j, k of each occupied cell
    std::unique_ptr<Slot[]> cellTable; // open addressing, a power of two, at most half full
    size_t slotMask = 0;
    std::vector<SubGrid> subs;
    std::unique_ptr<uint32_t[]> nodeRank; // list number of each crowded cell's node, from entryBegin
    std::vector<float> splitValue;
    std::vector<uint8_t> splitAxis;
    std::vector<uint32_t> subtreeRank;

    size_t numCells() const { return cellBegin.empty() ? 0 : cellBegin.size() - 1; }
    static size_t hashOf(int32_t i, int32_t j, int32_t k)
    {
        uint64_t h = (uint64_t(uint32_t(i)) * 0x9E3779B97F4A7C15ull)
            ^ (uint64_t(uint32_t(j)) * 0xC2B2AE3D27D4EB4Full)
            ^ (uint64_t(uint32_t(k)) * 0x165667B19E3779F9ull);
        h ^= h >> 31;
        h *= 0xD6E8FEB86659FD93ull;
        return size_t(h ^ (h >> 32));
    }
    // Occupied cell number of (i, j, k), or none.
    uint32_t findCell(int32_t i, int32_t j, int32_t k) const
    {
        if (!cellTable)
            return none;
        for (size_t s = hashOf(i, j, k) & slotMask;; s = (s + 1) & slotMask) {
            const Slot& e = cellTable[s];
            if (e.cell == none)
                return none;
            if (e.i == i && e.j == j && e.k == k)
                return e.cell;
        }
    }
    // First node of the list of occupied cell c.
    const GridNode* headOf(uint32_t c) const
    {
        return &nodes[cellSub[c] == none ? cellBegin[c] : subs[cellSub[c]].head];
    }
    // Head of the list of cell (i, j, k), null when empty.
    const GridNode* head(int32_t i, int32_t j, int32_t k) const
    {
        const uint32_t c = findCell(i, j, k);
        return c == none ? nullptr : headOf(c);
    }
};

// Builds a grid over the cloud's current box and points with cubic cells of `cellSize` metres.
// Returns null ("no grid") after a message on standard output when the cell size is not a finite
// number > 0, the box is not finite, a cell index would not fit in 32 bits, or memory runs out.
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
