#include "engine/HashGrid.h"

#include "engine/GridSearch.h"
#include "engine/MemoryHints.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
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

inline int lowestBit(uint64_t bits)
{
#if defined(__GNUC__) || defined(__clang__)
    return __builtin_ctzll(bits);
#else
    int n = 0;
    while (!(bits & 1)) {
        bits >>= 1;
        ++n;
    }
    return n;
#endif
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
        // Every entry of cellOf is written before it is read.
        std::unique_ptr<uint32_t[]> cellOf(new uint32_t[n]);
        adviseHugePages(cellOf.get(), n * sizeof(uint32_t));
        grid->cellFirst.reset(static_cast<uint32_t*>(std::calloc(numCells, sizeof(uint32_t))));
        if (!grid->cellFirst)
            throw std::bad_alloc();
        uint32_t* first = grid->cellFirst.get();
        std::vector<uint64_t> used((numCells + 63) / 64, 0);

        // Pass 1: cell of every point, and the number of points per cell (counted in cellFirst). The
        // first point of each cell is marked: it will be the last node of the cell's list.
        size_t kept = 0;
        for (size_t p = 0; p < n; ++p) {
            int32_t i, j, k;
            if (!pointCell(*grid, s, pts[3 * p], pts[3 * p + 1], pts[3 * p + 2], i, j, k)) {
                std::printf("ERROR, point fell outside hash table\n");
                cellOf[p] = noCell;
                continue;
            }
            const uint32_t c = uint32_t(grid->cellIndex(i, j, k));
            if (first[c]++ == 0) {
                cellOf[p] = c | lastInList;
                used[c / 64] |= uint64_t(1) << (c % 64);
            } else {
                cellOf[p] = c;
            }
            ++kept;
        }

        // The non-empty cells in order: each gets its run of the block; first[c] becomes 1 + the
        // end of the run, and the run's length is kept at its start.
        grid->cellLength.reset(new uint32_t[kept]); // written at every run's start below
        uint32_t end = 0;
        for (size_t w = 0; w < used.size(); ++w) {
            for (uint64_t bits = used[w]; bits; bits &= bits - 1) {
                const size_t c = w * 64 + size_t(lowestBit(bits));
                const uint32_t length = first[c];
                grid->cellLength[end] = length;
                end += length;
                first[c] = end + 1;
            }
        }

        // Pass 2: fill each run from its end backwards in cloud order, which leaves every cell in
        // reverse cloud order, as a list with pushes at the head would hold it, each node followed by
        // the one filled before it. Afterwards first[c] is 1 + the first node of cell c.
        grid->nodes.reset(new GridNode[kept]); // every node is written below
        grid->numNodes = kept;
        adviseHugePages(grid->nodes.get(), kept * sizeof(GridNode));
        GridNode* nodes = grid->nodes.get();
        for (size_t p = 0; p < n; ++p) {
            const uint32_t mark = cellOf[p];
            if (mark == noCell)
                continue;
            const uint32_t slot = --first[mark & ~lastInList] - 1;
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
    return GridSearch(grid, cellSize, false).find(point, minSq, max, status, bestSq);
}

namespace {

// Cells this large get a finer grid of m^3 sub-cells, m the largest with m^3 + 1 <= subPerNode *
// count, so the sub-cell starts fit in the cell's own slice of offs_ (a few nodes per sub-cell on a
// surface crossing the cell).
constexpr uint32_t minBig = 48;
constexpr size_t subPerNode = 4;

inline int32_t subCount(uint32_t count)
{
    const int64_t room = int64_t(subPerNode) * count - 1; // the slice also keeps m
    int32_t m = int32_t(std::cbrt(double(room - 1)));
    while (int64_t(m + 1) * (m + 1) * (m + 1) + 1 <= room)
        ++m;
    while (m > 1 && int64_t(m) * m * m + 1 > room)
        --m;
    return m;
}

// Sub-cell index along one axis: any monotonic map of the coordinate will do, because the sub-grid
// only selects candidates and every candidate's distance is computed exactly.
inline int32_t subIndex(double x, double lo, double scale, int32_t m)
{
    const double q = (x - lo) * scale;
    if (!(q > 0.0)) // NaN cannot occur: nodes and queries are finite
        return 0;
    return q < double(m - 1) ? int32_t(q) : m - 1;
}

} // namespace

struct GridSearch::Best
{
    const GridNode* node = nullptr;
    double d2 = noDistance;
};

struct GridSearch::Sub
{
    uint32_t base = 0, count = 0;
    int32_t m = 0;
    double lo[3] = { 0, 0, 0 };
    double scale = 0;
};

bool GridSearch::worthwhile(const HashGrid& grid, size_t queries)
{
    // Building the sub-grids costs about as much as a hundred node visits per node.
    return queries >= 256 && queries >= grid.numNodes / 100;
}

GridSearch::GridSearch(const HashGrid& grid, float cellSize, bool accelerate)
    : grid_(grid)
    , cellSize_(cellSize)
    , s_(cellSize)
{
    if (!accelerate || grid.numNodes == 0 || !grid.cellFirst || !(std::isfinite(s_) && s_ > 0))
        return;
    const size_t n = grid.numNodes;
    const GridNode* nodes = grid.nodes.get();
    try {
        order_.reset(new uint32_t[n]);
        offs_.reset(new uint32_t[n * subPerNode]);
        xyz_.reset(new float[3 * n]);
        std::vector<uint32_t> keys;
        for (size_t b = 0; b < n;) {
            // The cell of a run of nodes is the cell of its first node; a search with another cell
            // size than the grid's would not find the runs where they are: then stay with the lists.
            int32_t i, j, k;
            if (!pointCell(grid, s_, nodes[b].x, nodes[b].y, nodes[b].z, i, j, k))
                return;
            const size_t c = grid.cellIndex(i, j, k);
            if (grid.cellFirst[c] != b + 1)
                return;
            const uint32_t count = grid.cellLength[b];
            if (count >= minBig) {
                const int32_t m = subCount(count);
                offs_[b * subPerNode] = uint32_t(m);
                Sub sub;
                subOf(c, i, j, k, sub);
                const size_t q3 = size_t(m) * size_t(m) * size_t(m);
                uint32_t* off = offs_.get() + b * subPerNode + 1;
                std::fill(off, off + q3 + 1, 0u);
                keys.resize(count);
                for (uint32_t t = 0; t < count; ++t) {
                    const GridNode& node = nodes[b + t];
                    const uint32_t key
                        = uint32_t((size_t(subIndex(node.x, sub.lo[0], sub.scale, m)) * size_t(m)
                                       + size_t(subIndex(node.y, sub.lo[1], sub.scale, m)))
                                * size_t(m)
                            + size_t(subIndex(node.z, sub.lo[2], sub.scale, m)));
                    keys[t] = key;
                    ++off[key + 1];
                }
                for (size_t q = 1; q <= q3; ++q)
                    off[q] += off[q - 1];
                // Stable placement keeps list order inside every sub-cell; it leaves off[q] at the
                // start of sub-cell q + 1, which the shift below puts back.
                for (uint32_t t = 0; t < count; ++t) {
                    const size_t u = b + off[keys[t]]++;
                    order_[u] = uint32_t(b) + t;
                    xyz_[3 * u] = nodes[b + t].x;
                    xyz_[3 * u + 1] = nodes[b + t].y;
                    xyz_[3 * u + 2] = nodes[b + t].z;
                }
                for (size_t q = q3; q > 0; --q)
                    off[q] = off[q - 1];
                off[0] = 0;
            }
            b += count;
        }
        accelerated_ = true;
    } catch (const std::bad_alloc&) {
        // Without the memory for the sub-grids the lists are walked as they are.
    }
}

// Sub-grid of a large cell; false for a cell walked as a list.
bool GridSearch::subOf(size_t cell, int32_t i, int32_t j, int32_t k, Sub& sub) const
{
    uint32_t begin, end;
    grid_.cellRange(cell, begin, end);
    sub.base = begin;
    sub.count = end - begin;
    if (sub.count < minBig)
        return false;
    sub.m = int32_t(offs_[size_t(begin) * subPerNode]);
    sub.lo[0] = grid_.minX + double(i) * s_;
    sub.lo[1] = grid_.minY + double(j) * s_;
    sub.lo[2] = grid_.minZ + double(k) * s_;
    sub.scale = double(sub.m) / s_;
    return true;
}

// True when every node of cell (i, j, k) lies strictly farther from p than sqrt(d2). A node's cell
// index is its truncated quotient, so it lies in [lo, lo + s) of its cell on each axis (index 0 also
// takes up to one cell below); the gap is shrunk by far more than any rounding.
bool GridSearch::beyond(int32_t i, int32_t j, int32_t k, const float p[3], double d2) const
{
    const int32_t idx[3] = { i, j, k };
    const double org[3] = { grid_.minX, grid_.minY, grid_.minZ };
    double gap2 = 0;
    for (int a = 0; a < 3; ++a) {
        const double x = p[a];
        const double lo = org[a] + double(idx[a]) * s_ - (idx[a] == 0 ? s_ : 0.0);
        const double hi = org[a] + double(idx[a] + 1) * s_;
        double g = std::max(lo - x, x - hi);
        if (g <= 0)
            continue;
        g -= 1e-9 * (std::fabs(x) + std::fabs(org[a]) + s_);
        if (g > 0)
            gap2 += g * g;
    }
    return gap2 > d2;
}

// Visits one cell: true when the early return below the minimum applies (best holds the result).
bool GridSearch::visitCell(
    size_t cell, int32_t i, int32_t j, int32_t k, const float p[3], float minSq, Best& best) const
{
    const GridNode* block = grid_.nodes.get();
    Sub sub;
    if (!accelerated_ || !subOf(cell, i, j, k, sub)) {
        uint32_t begin, end;
        grid_.cellRange(cell, begin, end);
        return walk(block + begin, block + end, p, minSq, best.node, best.d2);
    }
    return visitBig(sub, p, minSq, best);
}

// A large cell, with the outcome of walking its list in order: the first node below the minimum
// ends the search; otherwise the nearest node replaces the best when strictly nearer, the first of
// equally near ones in list order (the lowest node number) winning.
bool GridSearch::visitBig(const Sub& sub, const float p[3], float minSq, Best& best) const
{
    const GridNode* block = grid_.nodes.get();
    const double px = p[0], py = p[1], pz = p[2];
    const int32_t m = sub.m;
    const uint32_t* off = offs_.get() + size_t(sub.base) * subPerNode + 1;
    const uint32_t* ord = order_.get() + sub.base;
    const float* xyz = xyz_.get() + 3 * size_t(sub.base);
    const double minSqD = minSq;

    // Scans the candidates within `radius` of p (a box of sub-cells, or the whole cell when that box
    // is large) for the lowest node number below the minimum and the nearest node below `bound`.
    struct Scan
    {
        uint32_t below = UINT32_MAX; // lowest node number with d2 < minSq
        uint32_t near = UINT32_MAX; // lexicographic minimum of (d2, node number) with d2 < bound
        double nearD2 = 0, belowD2 = 0;
        bool whole = false;
    };
    auto scan = [&](double radius, double bound, bool wantBelow) {
        Scan r;
        // Candidates u0 .. u1 - 1 of the cell's sorted copy; node numbers are looked up only when
        // they matter.
        auto consider = [&](uint32_t u0, uint32_t u1) {
            for (uint32_t u = u0; u < u1; ++u) {
                const float* c = xyz + 3 * size_t(u);
                const double dx = double(c[0]) - px, dy = double(c[1]) - py, dz = double(c[2]) - pz;
                const double d = dx * dx + dy * dy + dz * dz;
                if (wantBelow && d < minSqD && ord[u] < r.below) {
                    r.below = ord[u];
                    r.belowD2 = d;
                }
                if (d < bound && (r.near == UINT32_MAX || d <= r.nearD2)) {
                    const uint32_t t = ord[u];
                    if (r.near == UINT32_MAX || d < r.nearD2 || t < r.near) {
                        r.near = t;
                        r.nearD2 = d;
                    }
                }
            }
        };
        int32_t from[3], to[3];
        const double q[3] = { px, py, pz };
        for (int a = 0; a < 3; ++a) {
            // Widened a little so that rounding can never drop a node that lies within the radius.
            const double w = radius * (1 + 1e-9) + 1e-12 * (std::fabs(q[a]) + std::fabs(sub.lo[a]) + s_);
            from[a] = subIndex(q[a] - w, sub.lo[a], sub.scale, m);
            to[a] = subIndex(q[a] + w, sub.lo[a], sub.scale, m);
        }
        // Each row of sub-cells along z is one run of candidates: the box costs its rows plus the
        // candidates in it, so it is scanned unless its rows alone come near the cell's node count.
        const int64_t rows = int64_t(to[0] - from[0] + 1) * int64_t(to[1] - from[1] + 1);
        if (rows * 2 > int64_t(sub.count)) {
            r.whole = true;
            consider(0, sub.count);
            return r;
        }
        for (int32_t a = from[0]; a <= to[0]; ++a)
            for (int32_t b = from[1]; b <= to[1]; ++b) {
                const size_t row = (size_t(a) * size_t(m) + size_t(b)) * size_t(m);
                consider(off[row + size_t(from[2])], off[row + size_t(to[2]) + 1]);
            }
        return r;
    };
    auto take = [&](uint32_t t, double d2) {
        best.node = block + t;
        best.d2 = d2;
    };

    // While searching, best >= minSq: nodes below the minimum are looked for in their own small ball.
    if (minSqD > 0) {
        const Scan r = scan(std::sqrt(minSqD), 0, true);
        if (r.below != UINT32_MAX) {
            take(r.below, r.belowD2);
            return true;
        }
    }
    // The cell's nearest node, if nearer than the best so far: widen the ball until it holds a node
    // no farther than its radius (nodes outside it are then strictly farther), or until it holds
    // every node nearer than the best.
    const double inf = std::numeric_limits<double>::infinity();
    const double cap2 = best.node ? best.d2 : inf;
    const double capR = best.node ? std::sqrt(best.d2) * (1 + 1e-6) : inf;
    double gap2 = 0;
    for (int a = 0; a < 3; ++a) {
        const double q = a == 0 ? px : a == 1 ? py : pz;
        const double g = std::max({ 0.0, sub.lo[a] - q, q - (sub.lo[a] + s_) });
        gap2 += g * g;
    }
    double radius = std::min(std::sqrt(gap2) + 0.25 * s_ / double(m), capR);
    for (;;) {
        const Scan r = scan(radius, cap2, false);
        const bool complete = r.whole || radius >= capR;
        if (r.near != UINT32_MAX && (complete || r.nearD2 <= radius * radius * (1 - 1e-9))) {
            take(r.near, r.nearD2);
            return false;
        }
        if (complete)
            return false; // nothing nearer than the best
        // A node found beyond the radius bounds the answer: the ball through it holds the nearest.
        radius = std::min(r.near != UINT32_MAX ? std::sqrt(r.nearD2) * (1 + 1e-6) : radius * 2, capR);
    }
}

const GridNode* GridSearch::find(
    const float point[3], float minSq, float max, int& status, float& bestSq) const
{
    status = statusNone;
    bestSq = noDistance;
    const HashGrid& grid = grid_;
    const double s = s_;
    int32_t i, j, k;
    if (!grid.cellFirst || !pointCell(grid, s, point[0], point[1], point[2], i, j, k)) {
        status = statusOutside;
        return nullptr;
    }

    const uint32_t* first = grid.cellFirst.get();
    const size_t ny = size_t(grid.ny), nz = size_t(grid.nz);
    const size_t own = grid.cellIndex(i, j, k);

    Best best;
    auto found = [&]() {
        status = statusFound;
        bestSq = float(best.d2);
        return best.node;
    };

    int32_t i0, i1, j0, j1, k0, k1;
    if (first[own]) {
        if (visitCell(own, i, j, k, point, minSq, best))
            return found();
        // One neighbour layer, only on the sides the sphere of radius r reaches into.
        const double r = float(std::sqrt(best.d2));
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
        const double q = std::ceil(double(max / cellSize_));
        const double extent = double(std::max(grid.nx, std::max(grid.ny, grid.nz)));
        const int32_t R = q >= 0.0 ? int32_t(std::min(q, extent)) : 0;
        i0 = std::max(i - R, 0);
        i1 = int32_t(std::min(int64_t(i) + R, int64_t(grid.nx) - 1));
        j0 = std::max(j - R, 0);
        j1 = int32_t(std::min(int64_t(j) + R, int64_t(grid.ny) - 1));
        k0 = std::max(k - R, 0);
        k1 = int32_t(std::min(int64_t(k) + R, int64_t(grid.nz) - 1));
    }

    // The range in i, j, k order, each ascending, without the own cell.
    for (int32_t ii = i0; ii <= i1; ++ii) {
        for (int32_t jj = j0; jj <= j1; ++jj) {
            const size_t base = (size_t(ii) * ny + size_t(jj)) * nz;
            for (int32_t kk = k0; kk <= k1; ++kk) {
                const size_t c = base + size_t(kk);
                if (c == own || !first[c])
                    continue;
                if (accelerated_ && best.node && beyond(ii, jj, kk, point, best.d2))
                    continue; // no node there could replace the best or end the search
                if (visitCell(c, ii, jj, kk, point, minSq, best))
                    return found();
            }
        }
    }
    if (best.node)
        return found();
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
    const GridSearch search(grid, cellSize, GridSearch::worthwhile(grid, size_t(n)));
    for (int32_t p = 0; p < n; ++p) {
        int status;
        float best;
        search.find(pts + 3 * size_t(p), minSq, max, status, best);
        const float d = best == noDistance ? noDistance : float(std::sqrt(double(best)));
        cloud.dist[size_t(p)] = d;
        cloud.cls[size_t(p)] = classifyDistance(status, min, max, d);
    }
}
