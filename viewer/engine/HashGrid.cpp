#include "engine/HashGrid.h"

#include "engine/GridSearch.h"
#include "engine/MemoryHints.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <new>
#include <stdexcept>
#include <tuple>

namespace {

// Cell index along one axis from the quotient (coordinate - min) / cellSize, computed in double.
// Truncation toward zero maps (-1, n) onto 0 .. n-1; anything else (NaN included) is outside.
// Range-checking the quotient before converting keeps the conversion defined.
inline bool axisCell(double q, int32_t n, int32_t& index)
{
    if (q > -1.0 && q < double(n)) {
        index = int32_t(q);
        return true;
    }
    return false;
}

// The same index without a division in the common case: the product with the reciprocal differs
// from the quotient by a few units in the last place, so it gives the same truncation unless it lies
// that close to a whole number; there the exact quotient decides.
inline bool axisCellFast(double rel, double s, double inv, int32_t n, int32_t& index)
{
    double q = rel * inv;
    if (!(q > -2.0 && q < double(n) + 1.0))
        return false; // outside whatever the rounding (NaN included)
    const double f = std::fabs(q - double(int64_t(q)));
    const double margin = 1e-9 * std::fabs(q);
    if (f < margin || 1.0 - f < margin)
        q = rel / s;
    return axisCell(q, n, index);
}

inline bool pointCell(
    const HashGrid& grid, double s, float x, float y, float z, int32_t& i, int32_t& j, int32_t& k)
{
    const double inv = 1.0 / s;
    return axisCellFast(double(x) - grid.minX, s, inv, grid.nx, i)
        && axisCellFast(double(y) - grid.minY, s, inv, grid.ny, j)
        && axisCellFast(double(z) - grid.minZ, s, inv, grid.nz, k);
}

// Truncation toward zero without a library call (std::trunc is one on plain x86-64).
inline double truncate(double x)
{
    return std::fabs(x) < 4.5e15 ? double(int64_t(x)) : x; // larger values are whole already; NaN stays
}

// Number of cells along one axis, in double so that a huge extent cannot overflow; <= 0 if invalid.
inline double axisCells(double lo, double hi, double s)
{
    return std::trunc((hi - lo) / s) + 1.0;
}

} // namespace

namespace {

constexpr uint32_t none = HashGrid::none;
// Cells with at least this many nodes get a finer index; smaller ones are walked as they are.
constexpr uint32_t crowdedMin = 32;

inline int bitsFor(uint64_t v)
{
    int b = 0;
    while (v) {
        ++b;
        v >>= 1;
    }
    return b;
}

// Stable LSD radix sort of the values by their bits [lowBit, highBit).
void radixSort(std::vector<uint64_t>& a, int lowBit, int highBit)
{
    if (highBit <= lowBit)
        return;
    std::vector<uint64_t> tmp(a.size());
    std::vector<size_t> count;
    for (int shift = lowBit; shift < highBit; shift += 11) {
        const int width = std::min(11, highBit - shift);
        const uint64_t mask = (uint64_t(1) << width) - 1;
        count.assign(size_t(mask) + 2, 0);
        for (uint64_t x : a)
            ++count[size_t((x >> shift) & mask) + 1];
        for (size_t d = 1; d < count.size(); ++d)
            count[d] += count[d - 1];
        for (uint64_t x : a)
            tmp[count[size_t((x >> shift) & mask)]++] = x;
        a.swap(tmp);
    }
}

inline float coord(const GridEntry& e, int a)
{
    return a == 0 ? e.x : a == 1 ? e.y : e.z;
}

struct TreeArrays
{
    std::vector<float> value;
    std::vector<uint8_t> axis;
    std::vector<uint32_t> rank;
    void reach(size_t h)
    {
        if (rank.size() <= h) {
            value.resize(h + 1, 0.0f);
            axis.resize(h + 1, 0);
            rank.resize(h + 1, 0);
        }
    }
};

// Splits on the longest side of the subtree's box, which narrows at each split value. Returns the
// lowest node number of the subtree.
uint32_t buildTree(GridEntry* e, uint32_t b, uint32_t end, size_t h, float lo[3], float hi[3], TreeArrays& t)
{
    t.reach(h);
    if (end - b <= SubGrid::leafSize) {
        uint32_t lowest = e[b].rank;
        for (uint32_t u = b + 1; u < end; ++u)
            lowest = std::min(lowest, e[u].rank);
        return t.rank[h] = lowest;
    }
    int a = 0;
    for (int c = 1; c < 3; ++c)
        if (double(hi[c]) - double(lo[c]) > double(hi[a]) - double(lo[a]))
            a = c;
    const uint32_t mid = b + (end - b) / 2;
    std::nth_element(e + b, e + mid, e + end,
        [a](const GridEntry& x, const GridEntry& y) { return coord(x, a) < coord(y, a); });
    const float split = coord(e[mid], a);
    t.value[h] = split;
    t.axis[h] = uint8_t(a);
    const float savedHi = hi[a], savedLo = lo[a];
    hi[a] = split;
    const uint32_t left = buildTree(e, b, mid, 2 * h, lo, hi, t);
    hi[a] = savedHi;
    lo[a] = split;
    const uint32_t right = buildTree(e, mid, end, 2 * h + 1, lo, hi, t);
    lo[a] = savedLo;
    return t.rank[h] = std::min(left, right);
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
    const float* pts = cloud.points.data();
    const uint64_t nyz = uint64_t(grid->ny) * uint64_t(grid->nz);
    try {
        // The points sorted by cell (in i, j, k order) and, within a cell, by cloud order.
        std::vector<uint32_t> order;
        std::vector<uint32_t>& cellBegin = grid->cellBegin;
        std::vector<int32_t>& cellKey = grid->cellKey;
        const double cells = cx * cy * cz;
        const int idxBits = n > 1 ? bitsFor(uint64_t(n - 1)) : 0;
        const int keyBits = cells < 9.2e18 ? bitsFor(uint64_t(cells) - 1) : 64;
        if (keyBits + idxBits <= 64) {
            // One 64-bit value per point: linear cell number above the point number.
            std::vector<uint64_t> keyed;
            keyed.reserve(n);
            for (size_t p = 0; p < n; ++p) {
                int32_t i, j, k;
                if (!pointCell(*grid, s, pts[3 * p], pts[3 * p + 1], pts[3 * p + 2], i, j, k)) {
                    std::printf("ERROR, point fell outside hash table\n");
                    continue;
                }
                const uint64_t key = uint64_t(i) * nyz + uint64_t(j) * uint64_t(grid->nz) + uint64_t(k);
                keyed.push_back((key << idxBits) | p);
            }
            radixSort(keyed, idxBits, idxBits + keyBits);
            order.reserve(keyed.size());
            const uint64_t idxMask = idxBits ? (uint64_t(-1) >> (64 - idxBits)) : 0;
            uint64_t previous = 0;
            for (size_t t = 0; t < keyed.size(); ++t) {
                const uint64_t key = idxBits < 64 ? keyed[t] >> idxBits : 0;
                if (t == 0 || key != previous) {
                    cellBegin.push_back(uint32_t(order.size()));
                    cellKey.insert(cellKey.end(),
                        { int32_t(key / nyz), int32_t((key % nyz) / uint64_t(grid->nz)),
                            int32_t(key % uint64_t(grid->nz)) });
                    previous = key;
                }
                order.push_back(uint32_t(keyed[t] & idxMask));
            }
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
                if (!pointCell(*grid, s, pts[3 * p], pts[3 * p + 1], pts[3 * p + 2], i, j, k)) {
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
        const size_t numCells = cellBegin.size() - 1;

        // Nodes: each cell's points in reverse cloud order, as pushes at the head of a list leave them.
        const size_t kept = order.size();
        grid->nodes.reset(new GridNode[kept]); // every node is written below
        grid->numNodes = kept;
        adviseHugePages(grid->nodes.get(), kept * sizeof(GridNode));
        GridNode* nodes = grid->nodes.get();
        for (size_t c = 0; c < numCells; ++c) {
            const uint32_t b = cellBegin[c], e = cellBegin[c + 1];
            for (uint32_t t = b; t < e; ++t) {
                const uint32_t p = order[size_t(e - 1 - (t - b))];
                nodes[t] = GridNode { pts[3 * size_t(p)], pts[3 * size_t(p) + 1], pts[3 * size_t(p) + 2],
                    t + 1 < e ? &nodes[t + 1] : nullptr };
            }
        }
        std::vector<uint32_t>().swap(order);

        // The table of occupied cells.
        size_t slotCount = 16;
        while (slotCount < 2 * numCells) // at most half full: most look-ups are for empty cells
            slotCount *= 2;
        grid->cellTable.reset(new HashGrid::Slot[slotCount]);
        grid->slotMask = slotCount - 1;
        for (size_t t = 0; t < slotCount; ++t)
            grid->cellTable[t].cell = none;
        for (size_t c = 0; c < numCells; ++c) {
            const int32_t* key = &cellKey[3 * c];
            size_t t = HashGrid::hashOf(key[0], key[1], key[2]) & grid->slotMask;
            while (grid->cellTable[t].cell != none)
                t = (t + 1) & grid->slotMask;
            grid->cellTable[t] = HashGrid::Slot { key[0], key[1], key[2], uint32_t(c) };
        }

        // Finer indices of the crowded cells.
        grid->cellSub.assign(numCells, none);
        size_t totalEntries = 0;
        for (size_t c = 0; c < numCells; ++c) {
            const uint32_t count = cellBegin[c + 1] - cellBegin[c];
            if (count < crowdedMin)
                continue;
            SubGrid sg;
            sg.entryBegin = uint32_t(totalEntries);
            sg.count = count;
            totalEntries += count;
            grid->cellSub[c] = uint32_t(grid->subs.size());
            grid->subs.push_back(sg);
        }
        grid->nodeRank.reset(new uint32_t[totalEntries]);
        TreeArrays arrays;
        std::vector<GridEntry> entries;
        std::vector<uint32_t> placeOf;
        for (size_t c = 0; c < numCells; ++c) {
            if (grid->cellSub[c] == none)
                continue;
            SubGrid& sg = grid->subs[grid->cellSub[c]];
            const uint32_t b = cellBegin[c];
            entries.resize(sg.count);
            for (uint32_t t = 0; t < sg.count; ++t)
                entries[t] = GridEntry { nodes[b + t].x, nodes[b + t].y, nodes[b + t].z, b + t };
            for (int a = 0; a < 3; ++a)
                sg.lo[a] = sg.hi[a] = coord(entries[0], a);
            for (uint32_t t = 1; t < sg.count; ++t)
                for (int a = 0; a < 3; ++a) {
                    sg.lo[a] = std::min(sg.lo[a], coord(entries[t], a));
                    sg.hi[a] = std::max(sg.hi[a], coord(entries[t], a));
                }
            arrays.value.clear();
            arrays.axis.clear();
            arrays.rank.clear();
            float lo[3] = { sg.lo[0], sg.lo[1], sg.lo[2] }, hi[3] = { sg.hi[0], sg.hi[1], sg.hi[2] };
            buildTree(entries.data(), 0, sg.count, 1, lo, hi, arrays);
            sg.treeBegin = uint32_t(grid->splitValue.size());
            grid->splitValue.insert(grid->splitValue.end(), arrays.value.begin(), arrays.value.end());
            grid->splitAxis.insert(grid->splitAxis.end(), arrays.axis.begin(), arrays.axis.end());
            grid->subtreeRank.insert(grid->subtreeRank.end(), arrays.rank.begin(), arrays.rank.end());
            // The cell's nodes now stand in tree order; their links keep the list order.
            placeOf.resize(sg.count);
            for (uint32_t u = 0; u < sg.count; ++u) {
                grid->nodeRank[sg.entryBegin + u] = entries[u].rank;
                placeOf[entries[u].rank - b] = u;
            }
            for (uint32_t u = 0; u < sg.count; ++u) {
                const uint32_t next = entries[u].rank - b + 1;
                nodes[b + u] = GridNode { entries[u].x, entries[u].y, entries[u].z,
                    next < sg.count ? &nodes[b + placeOf[next]] : nullptr };
            }
            sg.head = b + placeOf[0];
        }
    } catch (const std::bad_alloc&) {
        std::printf("ERROR, not enough memory for the hash table (%zu points)\n", n);
        return nullptr;
    } catch (const std::length_error&) {
        std::printf("ERROR, not enough memory for the hash table (%zu points)\n", n);
        return nullptr;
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

inline double dist2(const float* c, const double p[3])
{
    const double dx = double(c[0]) - p[0];
    const double dy = double(c[1]) - p[1];
    const double dz = double(c[2]) - p[2];
    return dx * dx + dy * dy + dz * dz;
}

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

// Nearest node of a crowded cell that beats the best so far: nearer than `d`, or as near with a
// lower number once a node of this cell holds the place (`own`).
struct Local
{
    double d;
    uint32_t rank = 0, at = 0; // list number and block position of the node
    bool own = false;
};

// A crowded cell's nodes in tree order from block position `base`, their list numbers, the split
// planes and the lowest list number of every subtree.
struct Tree
{
    const GridNode* e;
    uint32_t base;
    const uint32_t* rank;
    const float* value;
    const uint8_t* axis;
    const uint32_t* low;
};

// Node u of the tree becomes the best when it is strictly nearer, or as near and earlier in list
// order than a best of this cell.
inline void offer(const Tree& t, uint32_t u, double d, Local& best)
{
    if (d < best.d || (d == best.d && best.own && t.rank[u] < best.rank)) {
        best.d = d;
        best.rank = t.rank[u];
        best.at = t.base + u;
        best.own = true;
    }
}

// Squared distance from p to the far side of the plane on axis a (diff away), given the offsets to
// the subtree's box met so far; summed afresh, so no rounding piles up along the path.
inline double farSideDistance2(const double off[3], int a, double diff)
{
    return (a == 0 ? diff * diff : off[0] * off[0]) + (a == 1 ? diff * diff : off[1] * off[1])
        + (a == 2 ? diff * diff : off[2] * off[2]);
}

// The planes are compared with a margin far beyond rounding, so no node that could win is cut off.
void nearestIn(
    const Tree& t, uint32_t b, uint32_t end, size_t h, const double p[3], Local& best, double off[3])
{
    if (end - b <= SubGrid::leafSize) {
        for (uint32_t u = b; u < end; ++u) {
            const double d = dist2(&t.e[u].x, p);
            offer(t, u, d, best);
        }
        return;
    }
    // off: distance from p to the box of this subtree on each axis, as far as the planes met so far tell.
    const uint32_t mid = b + (end - b) / 2;
    const int a = t.axis[h];
    const double diff = p[a] - double(t.value[h]);
    const bool left = diff < 0;
    nearestIn(t, left ? b : mid, left ? mid : end, left ? 2 * h : 2 * h + 1, p, best, off);
    const double saved = off[a];
    const double farRd = farSideDistance2(off, a, diff);
    if (farRd * (1 - 1e-9) <= best.d) {
        off[a] = diff;
        nearestIn(t, left ? mid : b, left ? end : mid, left ? 2 * h + 1 : 2 * h, p, best, off);
        off[a] = saved;
    }
}

// Lowest node number closer than sqrt(minSq); subtrees that hold only higher numbers, or lie
// beyond the ball, are left out.
void belowIn(const Tree& t, uint32_t b, uint32_t end, size_t h, const double p[3], double minSq,
    uint32_t& lowest, uint32_t& lowestAt, double& lowestD, double off[3], Local& best)
{
    if (t.low[h] >= lowest)
        return;
    if (end - b <= SubGrid::leafSize) {
        // The nodes met here also bound the nearest-node search that follows when none is below.
        for (uint32_t u = b; u < end; ++u) {
            const double d = dist2(&t.e[u].x, p);
            if (d < minSq && t.rank[u] < lowest) {
                lowest = t.rank[u];
                lowestAt = t.base + u;
                lowestD = d;
            }
            offer(t, u, d, best);
        }
        return;
    }
    const uint32_t mid = b + (end - b) / 2;
    const int a = t.axis[h];
    const double diff = p[a] - double(t.value[h]);
    const bool left = diff < 0;
    const double saved = off[a];
    const double farRd = farSideDistance2(off, a, diff);
    const bool farToo = farRd * (1 - 1e-9) < minSq;
    // The side with the lower numbers first, so the other one is often left out.
    const size_t nearH = left ? 2 * h : 2 * h + 1, farH = left ? 2 * h + 1 : 2 * h;
    auto goNear = [&] {
        belowIn(t, left ? b : mid, left ? mid : end, nearH, p, minSq, lowest, lowestAt, lowestD, off, best);
    };
    auto goFar = [&] {
        off[a] = diff;
        belowIn(t, left ? mid : b, left ? end : mid, farH, p, minSq, lowest, lowestAt, lowestD, off, best);
        off[a] = saved;
    };
    if (farToo && t.low[farH] < t.low[nearH]) {
        goFar();
        goNear();
    } else {
        goNear();
        if (farToo)
            goFar();
    }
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
    const Tree t { grid.nodes.get() + b, b, grid.nodeRank.get() + sg.entryBegin,
        grid.splitValue.data() + sg.treeBegin, grid.splitAxis.data() + sg.treeBegin,
        grid.subtreeRank.data() + sg.treeBegin };
    Local local { best.node != none ? best.d2 : std::numeric_limits<double>::infinity() };
    // The gap to the nodes' box on each axis starts the bound of every subtree (it is 0 inside).
    double gap[3];
    for (int a = 0; a < 3; ++a)
        gap[a] = std::max({ 0.0, double(sg.lo[a]) - p[a], p[a] - double(sg.hi[a]) });
    if (g2 < minSq) {
        uint32_t lowest = none, lowestAt = none;
        double lowestD = 0;
        double off[3] = { gap[0], gap[1], gap[2] };
        belowIn(t, 0, sg.count, 1, p, minSq, lowest, lowestAt, lowestD, off, local);
        if (lowest != none) {
            best = Best { lowestAt, lowestD };
            return true;
        }
    }
    double off[3] = { gap[0], gap[1], gap[2] };
    nearestIn(t, 0, sg.count, 1, p, local, off);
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

bool GridSearch::worthwhile(const HashGrid&, size_t)
{
    return true;
}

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

void computeChange(PointCloud& cloud, const HashGrid& grid, float min, float max, float cellSize)
{
    const int32_t n = cloudSize(cloud);
    if (cloud.dist.size() != size_t(n))
        cloud.dist.assign(size_t(n), noDistance);
    if (cloud.cls.size() != size_t(n))
        cloud.cls.assign(size_t(n), classNoMatch);
    const float minSq = min * min;
    const float* pts = cloud.points.data();
    const GridSearch search(grid, cellSize, true);
    auto one = [&](size_t p) {
        int status;
        float best;
        search.find(pts + 3 * p, minSq, max, status, best);
        const float d = best == noDistance ? noDistance : float(std::sqrt(double(best)));
        cloud.dist[p] = d;
        cloud.cls[p] = classifyDistance(status, min, max, d);
    };

    // The points in cell order, a large slice at a time: neighbouring searches then share the cells
    // and trees they read, whatever the order of the cloud. Each result goes to its own point, so
    // nothing else changes.
    const double cells = double(grid.nx) * double(grid.ny) * double(grid.nz);
    constexpr size_t slice = size_t(1) << 19;
    const size_t total = size_t(n);
    const int idxBits = bitsFor(uint64_t(std::min(total, slice)));
    const int keyBits = cells < 9.2e18 ? bitsFor(uint64_t(cells)) : 64;
    const double s = cellSize;
    if (total >= 4096 && keyBits + idxBits <= 64 && std::isfinite(s) && s > 0) {
        std::vector<uint64_t> keyed;
        try {
            keyed.reserve(std::min(total, slice));
        } catch (const std::bad_alloc&) {
        }
        if (keyed.capacity() >= std::min(total, slice)) {
            const uint64_t nyz = uint64_t(grid.ny) * uint64_t(grid.nz);
            const uint64_t mask = (uint64_t(1) << idxBits) - 1;
            size_t done = 0;
            try {
                for (; done < total; done += slice) {
                    const size_t end = std::min(total, done + slice);
                    keyed.clear();
                    for (size_t p = done; p < end; ++p) {
                        int32_t i, j, k;
                        const uint64_t key
                            = pointCell(grid, s, pts[3 * p], pts[3 * p + 1], pts[3 * p + 2], i, j, k)
                            ? uint64_t(i) * nyz + uint64_t(j) * uint64_t(grid.nz) + uint64_t(k)
                            : uint64_t(cells); // outside: last
                        keyed.push_back((key << idxBits) | (p - done));
                    }
                    radixSort(keyed, idxBits, idxBits + keyBits);
                    for (uint64_t x : keyed)
                        one(done + size_t(x & mask));
                }
                return;
            } catch (const std::bad_alloc&) {
                // No room to sort: the rest in cloud order (a slice is searched whole or not at all).
                for (size_t p = done; p < total; ++p)
                    one(p);
                return;
            }
        }
    }
    for (size_t p = 0; p < size_t(n); ++p)
        one(p);
}
