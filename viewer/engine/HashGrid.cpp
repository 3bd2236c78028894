#include "engine/HashGrid.h"

#include "engine/CellTree.h"
#include "engine/EngineThreads.h"
#include "engine/GridCell.h"
#include "engine/GridSearch.h"
#include "engine/MemoryHints.h"
#include "engine/Parallel.h"
#include "engine/RadixSort.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <tuple>

using namespace gridcell;

namespace {

// Cells with at least this many nodes get a finer index; smaller ones are walked as they are.
constexpr uint32_t crowdedMin = 32;
// Below this many base points the grid is built on one thread: starting the others would cost more.
constexpr size_t parallelBuildMinPoints = 50000;
// Work items of the parallel steps: points per item, occupied cells per item.
constexpr size_t pointChunk = 16384, cellChunk = 4096;

// The points of the cloud in (i, j, k) cell order and, within a cell, in cloud order; fills the
// grid's cellBegin and cellKey. Points outside the grid are left out, one message each.
std::vector<uint32_t> sortByCell(HashGrid& grid, const PointCloud& cloud, double s, int threads)
{
    const size_t n = size_t(cloudSize(cloud));
    const float* pts = cloud.points.data();
    const uint64_t nyz = uint64_t(grid.ny) * uint64_t(grid.nz);
    std::vector<uint32_t> order;
    std::vector<uint32_t>& cellBegin = grid.cellBegin;
    std::vector<int32_t>& cellKey = grid.cellKey;
    int keyBits = 0, idxBits = 0;
    if (sortKeyBits(grid, n, 0, keyBits, idxBits)) {
        // One 64-bit value per point: linear cell number above the point number. Each run of points
        // keeps its own at the run's start; the runs then close up (they only move when points were
        // left out).
        SortKeys keyed(n);
        const size_t runs = chunksOf(n, pointChunk);
        std::vector<size_t> keptIn(runs);
        parallelForChunks(n, pointChunk, threads, [&](size_t r, size_t begin, size_t end) {
            size_t kept = begin;
            for (size_t p = begin; p < end; ++p) {
                int32_t i, j, k;
                if (!pointCell(grid, s, pts[3 * p], pts[3 * p + 1], pts[3 * p + 2], i, j, k))
                    continue;
                keyed[kept++] = (cellNumber(grid, i, j, k) << idxBits) | p;
            }
            keptIn[r] = kept - begin;
        });
        size_t kept = 0;
        for (size_t r = 0; r < runs; ++r) {
            const size_t begin = r * pointChunk;
            if (kept != begin)
                std::memmove(&keyed[kept], &keyed[begin], keptIn[r] * sizeof(uint64_t));
            kept += keptIn[r];
        }
        for (size_t p = kept; p < n; ++p)
            std::printf("ERROR, point fell outside hash table\n");
        keyed.resize(kept);
        radixSort(keyed, idxBits, idxBits + keyBits, threads);

        // Cells start where the key changes: each run counts its starts, then writes them at its
        // place among all of them.
        const uint64_t idxMask = idxBits ? (uint64_t(-1) >> (64 - idxBits)) : 0;
        auto keyAt = [&](size_t t) { return idxBits < 64 ? keyed[t] >> idxBits : 0; };
        const size_t sortedRuns = chunksOf(kept, pointChunk);
        std::vector<size_t> cellsBefore(sortedRuns + 1, 0);
        order.resize(kept);
        parallelForChunks(kept, pointChunk, threads, [&](size_t r, size_t begin, size_t end) {
            size_t starts = 0;
            for (size_t t = begin; t < end; ++t) {
                starts += t == 0 || keyAt(t) != keyAt(t - 1);
                order[t] = uint32_t(keyed[t] & idxMask);
            }
            cellsBefore[r + 1] = starts;
        });
        for (size_t r = 0; r < sortedRuns; ++r)
            cellsBefore[r + 1] += cellsBefore[r];
        cellBegin.resize(cellsBefore[sortedRuns]);
        cellKey.resize(3 * cellBegin.size());
        parallelForChunks(kept, pointChunk, threads, [&](size_t r, size_t begin, size_t end) {
            size_t c = cellsBefore[r];
            for (size_t t = begin; t < end; ++t) {
                const uint64_t key = keyAt(t);
                if (t == 0 || key != keyAt(t - 1)) {
                    cellBegin[c] = uint32_t(t);
                    cellKey[3 * c] = int32_t(key / nyz);
                    cellKey[3 * c + 1] = int32_t((key % nyz) / uint64_t(grid.nz));
                    cellKey[3 * c + 2] = int32_t(key % uint64_t(grid.nz));
                    ++c;
                }
            }
        });
    } else {
        struct Keyed
        {
            int32_t i, j, k;
            uint32_t p;
        };
        std::vector<Keyed> keyed;
        keyed.reserve(n);
        for (size_t p = 0; p < n; ++p) {
            int32_t i, j, k;
            if (!pointCell(grid, s, pts[3 * p], pts[3 * p + 1], pts[3 * p + 2], i, j, k)) {
                std::printf("ERROR, point fell outside hash table\n");
                continue;
            }
            keyed.push_back({ i, j, k, uint32_t(p) });
        }
        std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
            return std::tie(a.i, a.j, a.k, a.p) < std::tie(b.i, b.j, b.k, b.p);
        });
        order.reserve(keyed.size());
        for (size_t t = 0; t < keyed.size(); ++t) {
            const Keyed& e = keyed[t];
            if (t == 0 || e.i != keyed[t - 1].i || e.j != keyed[t - 1].j || e.k != keyed[t - 1].k) {
                cellBegin.push_back(uint32_t(order.size()));
                cellKey.insert(cellKey.end(), { e.i, e.j, e.k });
            }
            order.push_back(e.p);
        }
    }
    cellBegin.push_back(uint32_t(order.size()));
    return order;
}

// The table of occupied cells.
void fillCellTable(HashGrid& grid, int threads)
{
    const size_t numCells = grid.numCells();
    size_t slotCount = 16;
    while (slotCount < 2 * numCells) // at most half full: most look-ups are for empty cells
        slotCount *= 2;
    grid.cellTable.reset(new HashGrid::Slot[slotCount]);
    grid.slotMask = slotCount - 1;
    HashGrid::Slot* table = grid.cellTable.get();
    parallelForChunks(slotCount, pointChunk, threads, [&](size_t, size_t begin, size_t end) {
        for (size_t t = begin; t < end; ++t)
            table[t].cell = none;
    });
    for (size_t c = 0; c < numCells; ++c) {
        const int32_t* key = &grid.cellKey[3 * c];
        size_t t = HashGrid::hashOf(key[0], key[1], key[2]) & grid.slotMask;
        while (grid.cellTable[t].cell != none)
            t = (t + 1) & grid.slotMask;
        grid.cellTable[t] = HashGrid::Slot { key[0], key[1], key[2], uint32_t(c) };
    }
}

// Finer indices of the crowded cells. Each tree's place in the shared arrays follows from the node
// counts alone, so the trees are built side by side, each into its own slots.
void buildCrowdedCells(HashGrid& grid, int threads)
{
    const size_t numCells = grid.numCells();
    const std::vector<uint32_t>& cellBegin = grid.cellBegin;
    grid.cellSub.assign(numCells, none);
    size_t totalEntries = 0, totalSlots = 0;
    std::vector<uint32_t> crowded;
    for (size_t c = 0; c < numCells; ++c) {
        const uint32_t count = cellBegin[c + 1] - cellBegin[c];
        if (count < crowdedMin)
            continue;
        SubGrid sg;
        sg.entryBegin = uint32_t(totalEntries);
        sg.count = count;
        sg.treeBegin = uint32_t(totalSlots);
        totalEntries += count;
        totalSlots += cellTreeSlots(count);
        grid.cellSub[c] = uint32_t(grid.subs.size());
        grid.subs.push_back(sg);
        crowded.push_back(uint32_t(c));
    }
    grid.nodeRank.reset(new uint32_t[totalEntries]);
    grid.splitValue.assign(totalSlots, 0.0f);
    grid.splitAxis.assign(totalSlots, 0);
    grid.subtreeRank.assign(totalSlots, 0);

    GridNode* nodes = grid.nodes.get();
    // Cells are handed out a few at a time: a crowded cell takes from microseconds to (all points in
    // one cell) the whole build, so an even split would leave threads idle.
    constexpr size_t cellsPerItem = 8;
    parallelForChunks(crowded.size(), cellsPerItem, threads, [&](size_t, size_t begin, size_t end) {
        for (size_t q = begin; q < end; ++q) {
            const uint32_t c = crowded[q];
            SubGrid& sg = grid.subs[grid.cellSub[c]];
            const uint32_t b = cellBegin[c];
            // The tree is built in place: each node carries its list place in `next` meanwhile.
            GridNode* cell = nodes + b;
            for (uint32_t t = 0; t < sg.count; ++t)
                cell[t].next = cell + t;
            sg.lo[0] = sg.hi[0] = cell[0].x;
            sg.lo[1] = sg.hi[1] = cell[0].y;
            sg.lo[2] = sg.hi[2] = cell[0].z;
            for (uint32_t t = 1; t < sg.count; ++t) {
                const float v[3] = { cell[t].x, cell[t].y, cell[t].z };
                for (int a = 0; a < 3; ++a) {
                    sg.lo[a] = std::min(sg.lo[a], v[a]);
                    sg.hi[a] = std::max(sg.hi[a], v[a]);
                }
            }
            buildCellTree(cell, sg.count, nodes, sg.lo, sg.hi, grid.splitValue.data() + sg.treeBegin,
                grid.splitAxis.data() + sg.treeBegin, grid.subtreeRank.data() + sg.treeBegin);
            // The cell's nodes now stand in tree order; their links go back to the list order.
            // The cell's part of nodeRank first holds the place of each list number, then, read
            // along the new links, the list number of each place: no other memory is needed.
            uint32_t* rank = grid.nodeRank.get() + sg.entryBegin;
            for (uint32_t u = 0; u < sg.count; ++u)
                rank[cell[u].next - nodes - b] = u;
            const uint32_t head = rank[0];
            for (uint32_t u = 0; u < sg.count; ++u) {
                const size_t next = size_t(cell[u].next - nodes - b) + 1;
                cell[u].next = next < sg.count ? &cell[rank[next]] : nullptr;
            }
            uint32_t number = b;
            for (const GridNode* n = &cell[head]; n; n = n->next)
                rank[n - cell] = number++;
            sg.head = b + head;
        }
    });
}

std::unique_ptr<HashGrid> noMemoryFor(size_t points)
{
    std::printf("ERROR, not enough memory for the hash table (%zu points)\n", points);
    return nullptr;
}

} // namespace

std::unique_ptr<HashGrid> buildHashGrid(const PointCloud& cloud, float cellSize)
{
    if (!(std::isfinite(cellSize) && cellSize > 0.0f)) {
        std::printf("ERROR, hash table cell size must be a finite number greater than 0\n");
        return nullptr;
    }
    const double s = cellSize;
    if (!(std::isfinite(cloud.minX) && std::isfinite(cloud.minY) && std::isfinite(cloud.minZ)
            && std::isfinite(cloud.maxX) && std::isfinite(cloud.maxY) && std::isfinite(cloud.maxZ))) {
        std::printf("ERROR, hash table bounding box is not finite\n");
        return nullptr;
    }
    const double cx = axisCells(cloud.minX, cloud.maxX, s);
    const double cy = axisCells(cloud.minY, cloud.maxY, s);
    const double cz = axisCells(cloud.minZ, cloud.maxZ, s);
    if (!(cx >= 1.0 && cy >= 1.0 && cz >= 1.0)) {
        std::printf("ERROR, hash table bounding box is empty (minimum above maximum)\n");
        return nullptr;
    }
    const double axisLimit = double(std::numeric_limits<int32_t>::max());
    if (cx > axisLimit || cy > axisLimit || cz > axisLimit) {
        std::printf("ERROR, hash table would need %.0f cells along one axis, more than %.0f; use a larger "
                    "cell size\n",
            std::max({ cx, cy, cz }), axisLimit);
        return nullptr;
    }

    auto grid = std::make_unique<HashGrid>();
    grid->nx = int32_t(cx);
    grid->ny = int32_t(cy);
    grid->nz = int32_t(cz);
    grid->maxX = cloud.maxX;
    grid->maxY = cloud.maxY;
    grid->maxZ = cloud.maxZ;
    grid->minX = cloud.minX;
    grid->minY = cloud.minY;
    grid->minZ = cloud.minZ;
    grid->cloud = &cloud;
    grid->builtCellSize = cellSize;

    const size_t n = size_t(cloudSize(cloud));
    const int threads = n < parallelBuildMinPoints ? 1 : engineThreads();
    const float* pts = cloud.points.data();
    try {
        std::vector<uint32_t> order = sortByCell(*grid, cloud, s, threads);
        const std::vector<uint32_t>& cellBegin = grid->cellBegin;
        const size_t numCells = grid->numCells();

        // Nodes: each cell's points in reverse cloud order, as pushes at the head of a list leave them.
        const size_t kept = order.size();
        grid->nodes.reset(new GridNode[kept]); // every node is written below
        grid->numNodes = kept;
        adviseHugePages(grid->nodes.get(), kept * sizeof(GridNode));
        GridNode* nodes = grid->nodes.get();
        parallelForChunks(numCells, cellChunk, threads, [&](size_t, size_t begin, size_t end) {
            for (size_t c = begin; c < end; ++c) {
                const uint32_t b = cellBegin[c], e = cellBegin[c + 1];
                for (uint32_t t = b; t < e; ++t) {
                    const uint32_t p = order[size_t(e - 1 - (t - b))];
                    nodes[t] = GridNode { pts[3 * size_t(p)], pts[3 * size_t(p) + 1], pts[3 * size_t(p) + 2],
                        t + 1 < e ? &nodes[t + 1] : nullptr };
                }
            }
        });
        std::vector<uint32_t>().swap(order);

        fillCellTable(*grid, threads);
        buildCrowdedCells(*grid, threads);
    } catch (const std::bad_alloc&) {
        return noMemoryFor(n);
    } catch (const std::length_error&) {
        return noMemoryFor(n);
    }
    return grid;
}

void freeHashGrid(std::unique_ptr<HashGrid>& grid)
{
    grid.reset();
}

const GridNode* findNearest(const float point[3], const HashGrid& grid, float minSq, float max,
    float cellSize, int& status, float& bestSq)
{
    return GridSearch(grid, cellSize, true).find(point, minSq, max, status, bestSq);
}

namespace {

struct Best
{
    uint32_t node = none;
    double d2 = noDistance;
};

// Walks a cell's list with the search's replacement rule; true when the early return applies.
inline bool walkList(const GridNode* block, const GridNode* node, const double p[3], double minSq, Best& best)
{
    for (; node; node = node->next) {
        const double d = dist2(&node->x, p);
        if (best.node == none || d < best.d2) {
            best.node = uint32_t(node - block);
            best.d2 = d;
        }
        if (minSq > best.d2)
            return true;
    }
    return false;
}

// The same over a cell's nodes in their block, which hold the list in order.
inline bool walkRun(
    const GridNode* block, uint32_t b, uint32_t e, const double p[3], double minSq, Best& best)
{
    for (uint32_t t = b; t < e; ++t) {
        const double d = dist2(&block[t].x, p);
        if (best.node == none || d < best.d2) {
            best.node = t;
            best.d2 = d;
        }
        if (minSq > best.d2)
            return true;
    }
    return false;
}

// Squared gap between p and a box, a little short of the true one.
inline double gapSq(const float lo[3], const float hi[3], const double p[3])
{
    double g2 = 0;
    for (int a = 0; a < 3; ++a) {
        const double g = std::max({ 0.0, double(lo[a]) - p[a], p[a] - double(hi[a]) });
        g2 += g * g;
    }
    return g2 * (1 - 1e-9);
}

// Visits one occupied cell with the result of walking its list; true when the early return applies.
bool visitFast(const HashGrid& grid, uint32_t c, const double p[3], double minSq, Best& best)
{
    const uint32_t b = grid.cellBegin[c], e = grid.cellBegin[size_t(c) + 1];
    const uint32_t sub = grid.cellSub[c];
    if (sub == none)
        return walkRun(grid.nodes.get(), b, e, p, minSq, best);
    const SubGrid& sg = grid.subs[sub];
    const double g2 = gapSq(sg.lo, sg.hi, p);
    // While searching on, best >= minSq: only nodes nearer than the best matter.
    if (best.node != none && g2 > best.d2)
        return false;
    const CellTree t { grid.nodes.get() + b, b, sg.count, grid.nodeRank.get() + sg.entryBegin,
        grid.splitValue.data() + sg.treeBegin, grid.splitAxis.data() + sg.treeBegin,
        grid.subtreeRank.data() + sg.treeBegin };
    TreeBest local { best.node != none ? best.d2 : std::numeric_limits<double>::infinity() };
    // The gap to the nodes' box on each axis starts the bound of every subtree (it is 0 inside).
    double gap[3];
    for (int a = 0; a < 3; ++a)
        gap[a] = std::max({ 0.0, double(sg.lo[a]) - p[a], p[a] - double(sg.hi[a]) });
    if (g2 < minSq) {
        uint32_t at;
        double d2;
        if (lowestBelow(t, p, minSq, gap, at, d2, local)) {
            best = Best { at, d2 };
            return true;
        }
    }
    nearestInTree(t, p, gap, local);
    if (local.own)
        best = Best { local.at, local.d };
    return false;
}

// True when every node of cell (i, j, k) lies strictly farther from p than sqrt(d2). A node's cell
// index is its truncated quotient, so it lies in [lo, lo + s) of its cell on each axis (index 0 also
// takes up to one cell below); the gap is shrunk by far more than any rounding.
bool beyond(const HashGrid& grid, double s, int32_t i, int32_t j, int32_t k, const double p[3], double d2)
{
    const int32_t idx[3] = { i, j, k };
    const double org[3] = { grid.minX, grid.minY, grid.minZ };
    double gap2 = 0;
    for (int a = 0; a < 3; ++a) {
        const double x = p[a];
        const double lo = org[a] + double(idx[a]) * s - (idx[a] == 0 ? s : 0.0);
        const double hi = org[a] + double(idx[a] + 1) * s;
        double g = std::max(lo - x, x - hi);
        if (g <= 0)
            continue;
        g -= 1e-9 * (std::fabs(x) + std::fabs(org[a]) + s);
        if (g > 0)
            gap2 += g * g;
    }
    return gap2 > d2;
}

template <bool fast>
const GridNode* search(const HashGrid& grid, float cellSize, const float point[3], float minSqF, float max,
    int& status, float& bestSq)
{
    status = statusNone;
    bestSq = noDistance;
    const double s = cellSize;
    int32_t i, j, k;
    if (!pointCell(grid, s, point[0], point[1], point[2], i, j, k)) {
        status = statusOutside;
        return nullptr;
    }
    const double p[3] = { point[0], point[1], point[2] };
    const double minSq = minSqF;
    const GridNode* block = grid.nodes.get();
    Best best;
    auto found = [&]() {
        status = statusFound;
        bestSq = float(best.d2);
        return block + best.node;
    };
    auto visit = [&](uint32_t c) {
        if (fast)
            return visitFast(grid, c, p, minSq, best);
        return walkList(block, grid.headOf(c), p, minSq, best);
    };

    const uint32_t own = grid.findCell(i, j, k);
    int32_t i0, i1, j0, j1, k0, k1;
    if (own != none) {
        if (visit(own))
            return found();
        // One neighbour layer, only on the sides the sphere of radius r reaches into.
        const double r = float(std::sqrt(best.d2));
        auto reach = [r, s](double rel, int32_t c, int32_t n, int32_t& lo, int32_t& hi) {
            lo = (truncate((rel - r) / s) < double(c) && c > 0) ? c - 1 : c;
            hi = (truncate((rel + r) / s) > double(c) && c + 1 < n) ? c + 1 : c;
        };
        reach(p[0] - grid.minX, i, grid.nx, i0, i1);
        reach(p[1] - grid.minY, j, grid.ny, j0, j1);
        reach(p[2] - grid.minZ, k, grid.nz, k0, k1);
    } else {
        // R = ceil(max / s) cells on every side; cells beyond the grid are skipped, so R is capped at
        // the grid's extent (which also keeps the conversion defined for huge or infinite quotients).
        const double q = std::ceil(double(max / cellSize));
        const double extent = double(std::max(grid.nx, std::max(grid.ny, grid.nz)));
        const int32_t R = q >= 0.0 ? int32_t(std::min(q, extent)) : 0;
        i0 = std::max(i - R, 0);
        i1 = int32_t(std::min(int64_t(i) + R, int64_t(grid.nx) - 1));
        j0 = std::max(j - R, 0);
        j1 = int32_t(std::min(int64_t(j) + R, int64_t(grid.ny) - 1));
        k0 = std::max(k - R, 0);
        k1 = int32_t(std::min(int64_t(k) + R, int64_t(grid.nz) - 1));
    }

    // The range in i, j, k order, each ascending, without the own cell. A range with more cells than
    // the grid has occupied ones is taken from the occupied cells, which are kept in that order.
    const double rangeCells = double(i1 - i0 + 1) * double(j1 - j0 + 1) * double(k1 - k0 + 1);
    if (rangeCells > double(grid.numCells())) {
        const size_t cells = grid.numCells();
        for (size_t c = 0; c < cells; ++c) {
            const int32_t* key = &grid.cellKey[3 * c];
            if (c == own || key[0] < i0 || key[0] > i1 || key[1] < j0 || key[1] > j1 || key[2] < k0
                || key[2] > k1)
                continue;
            if (fast && best.node != none && beyond(grid, s, key[0], key[1], key[2], p, best.d2))
                continue;
            if (visit(uint32_t(c)))
                return found();
        }
    } else {
        for (int32_t ii = i0; ii <= i1; ++ii)
            for (int32_t jj = j0; jj <= j1; ++jj)
                for (int32_t kk = k0; kk <= k1; ++kk) {
                    if (ii == i && jj == j && kk == k)
                        continue;
                    // No node there could replace the best or end the search.
                    if (fast && best.node != none && beyond(grid, s, ii, jj, kk, p, best.d2))
                        continue;
                    const uint32_t c = grid.findCell(ii, jj, kk);
                    if (c != none && visit(c))
                        return found();
                }
    }
    if (best.node != none)
        return found();
    return nullptr;
}

} // namespace

GridSearch::GridSearch(const HashGrid& grid, float cellSize, bool accelerate)
    : grid_(grid)
    , cellSize_(cellSize)
    // The finer indices and the skipping of far cells hold for the cell size the grid was built with.
    , accelerated_(accelerate && cellSize == grid.builtCellSize)
{
}

const GridNode* GridSearch::find(
    const float point[3], float minSq, float max, int& status, float& bestSq) const
{
    if (accelerated_)
        return search<true>(grid_, cellSize_, point, minSq, max, status, bestSq);
    return search<false>(grid_, cellSize_, point, minSq, max, status, bestSq);
}

int classifyDistance(int status, float min, float max, float distance)
{
    if (status == statusOutside)
        return classOutOfBounds;
    if (status == statusNone)
        return classNoMatch;
    if (min < distance && distance < max) {
        const double q = 256.0 * (double(distance) - double(min)) / (double(max) - double(min));
        // Limit before converting: with infinite thresholds the quotient can be NaN or huge.
        if (q >= 255.0)
            return 255;
        return q > 0.0 ? int(q) : 0;
    }
    if (distance <= min)
        return classBelow;
    return classAbove;
}
