#include "engine/HashGrid.h"

#include "engine/MemoryHints.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

namespace {

constexpr uint32_t noCell = 0xffffffffu;
// Flag on a cell or point number (cells stay below 2^28, points below 2^31): the point is the first of
// its cell in cloud order, so its node ends the cell's list.
constexpr uint32_t lastInList = 0x80000000u;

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

// Walks nodes [first, last) of the block in order with the search's replacement rule; true when the
// early return below the minimum threshold applies.
inline bool walk(const GridNode* first, const GridNode* last, const float p[3], float minSq,
    const GridNode*& best, double& bestSq)
{
    const double px = p[0], py = p[1], pz = p[2];
    for (const GridNode* node = first; node != last; ++node) {
        const double dx = double(node->x) - px;
        const double dy = double(node->y) - py;
        const double dz = double(node->z) - pz;
        const double d = dx * dx + dy * dy + dz * dz;
        if (!best || d < bestSq) {
            best = node;
            bestSq = d;
        }
        if (double(minSq) > bestSq)
            return true;
    }
    return false;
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
    const double cells = cx * cy * cz;
    if (cells > double(maxGridCells)) {
        std::printf("ERROR, hash table would need %.0f cells, more than the limit of %lld; use a larger "
                    "cell size\n",
            cells, static_cast<long long>(maxGridCells));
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

    const size_t numCells = size_t(cells);
    const size_t n = size_t(cloudSize(cloud));
    const float* pts = cloud.points.data();
    try {
        // Every entry of these two is written before it is read.
        std::unique_ptr<uint32_t[]> cellOf(new uint32_t[n]);
        adviseHugePages(cellOf.get(), n * sizeof(uint32_t));
        grid->cellStart.assign(numCells + 1, 0);
        uint32_t* start = grid->cellStart.data();

        // Pass 1: cell of every point, and the number of points per cell. The first point of each
        // cell is marked: it will be the last node of the cell's list.
        size_t kept = 0;
        for (size_t p = 0; p < n; ++p) {
            int32_t i, j, k;
            if (!pointCell(*grid, s, pts[3 * p], pts[3 * p + 1], pts[3 * p + 2], i, j, k)) {
                std::printf("ERROR, point fell outside hash table\n");
                cellOf[p] = noCell;
                continue;
            }
            const uint32_t c
                = uint32_t((size_t(i) * size_t(grid->ny) + size_t(j)) * size_t(grid->nz) + size_t(k));
            cellOf[p] = start[c]++ == 0 ? c | lastInList : c;
            ++kept;
        }
        // Running sums: start[c] becomes the end of cell c in the block.
        uint32_t sum = 0;
        for (size_t c = 0; c < numCells; ++c) {
            sum += start[c];
            start[c] = sum;
        }
        start[numCells] = sum;

        // Pass 2: fill each cell from its end backwards in cloud order, which leaves every cell in
        // reverse cloud order, as a list with pushes at the head would hold it, each node followed by
        // the one filled before it. Afterwards start[c] is the first node of cell c.
        grid->nodes.reset(new GridNode[kept]); // every node is written below
        grid->numNodes = kept;
        adviseHugePages(grid->nodes.get(), kept * sizeof(GridNode));
        GridNode* nodes = grid->nodes.get();
        for (size_t p = 0; p < n; ++p) {
            const uint32_t mark = cellOf[p];
            if (mark == noCell)
                continue;
            const uint32_t slot = --start[mark & ~lastInList];
            nodes[slot] = GridNode { pts[3 * p], pts[3 * p + 1], pts[3 * p + 2],
                (mark & lastInList) ? nullptr : &nodes[slot + 1] };
        }
    } catch (const std::bad_alloc&) {
        std::printf("ERROR, not enough memory for the hash table (%.0f cells, %zu points)\n", cells, n);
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
    status = statusNone;
    bestSq = noDistance;
    const double s = cellSize;
    int32_t i, j, k;
    if (grid.cellStart.empty() || !pointCell(grid, s, point[0], point[1], point[2], i, j, k)) {
        status = statusOutside;
        return nullptr;
    }

    const GridNode* block = grid.nodes.get();
    const uint32_t* start = grid.cellStart.data();
    const size_t ny = size_t(grid.ny), nz = size_t(grid.nz);
    const size_t own = (size_t(i) * ny + size_t(j)) * nz + size_t(k);

    const GridNode* best = nullptr;
    double best2 = noDistance;
    auto found = [&](const GridNode* node) {
        status = statusFound;
        bestSq = float(best2);
        return node;
    };

    int32_t i0, i1, j0, j1, k0, k1;
    if (start[own] != start[own + 1]) {
        if (walk(block + start[own], block + start[own + 1], point, minSq, best, best2))
            return found(best);
        // One neighbour layer, only on the sides the sphere of radius r reaches into.
        const double r = float(std::sqrt(best2));
        auto reach = [r, s](double rel, int32_t c, int32_t n, int32_t& lo, int32_t& hi) {
            lo = (truncate((rel - r) / s) < double(c) && c > 0) ? c - 1 : c;
            hi = (truncate((rel + r) / s) > double(c) && c + 1 < n) ? c + 1 : c;
        };
        reach(double(point[0]) - grid.minX, i, grid.nx, i0, i1);
        reach(double(point[1]) - grid.minY, j, grid.ny, j0, j1);
        reach(double(point[2]) - grid.minZ, k, grid.nz, k0, k1);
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

    // Cells k0..k1 of one (ii, jj) column are consecutive in the block, so each column is walked as
    // one run of nodes (cells ascending, each in list order), split around the own cell.
    for (int32_t ii = i0; ii <= i1; ++ii) {
        for (int32_t jj = j0; jj <= j1; ++jj) {
            const size_t base = (size_t(ii) * ny + size_t(jj)) * nz;
            const size_t c0 = base + size_t(k0), c1 = base + size_t(k1) + 1;
            if (own >= c0 && own < c1) {
                if (walk(block + start[c0], block + start[own], point, minSq, best, best2)
                    || walk(block + start[own + 1], block + start[c1], point, minSq, best, best2))
                    return found(best);
            } else if (walk(block + start[c0], block + start[c1], point, minSq, best, best2)) {
                return found(best);
            }
        }
    }
    if (best)
        return found(best);
    return nullptr;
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
    for (int32_t p = 0; p < n; ++p) {
        int status;
        float best;
        findNearest(pts + 3 * size_t(p), grid, minSq, max, cellSize, status, best);
        const float d = best == noDistance ? noDistance : float(std::sqrt(double(best)));
        cloud.dist[size_t(p)] = d;
        cloud.cls[size_t(p)] = classifyDistance(status, min, max, d);
    }
}
