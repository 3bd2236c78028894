#pragma once

#include "engine/HashGrid.h"

#include <cmath>
#include <cstdint>

// Cell index and distance arithmetic shared by the grid's build, its search and the change loop.
namespace gridcell {

constexpr uint32_t none = HashGrid::none;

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
    constexpr double wholeFrom = 4503599627370496.0; // 2^52: from here on every double is whole
    return std::fabs(x) < wholeFrom ? double(int64_t(x)) : x; // NaN stays
}

// Number of cells along one axis, in double so that a huge extent cannot overflow; <= 0 if invalid.
inline double axisCells(double lo, double hi, double s)
{
    return std::trunc((hi - lo) / s) + 1.0;
}

// Number of cells nx * ny * nz, exactly: false when it does not fit in 64 bits. A product of doubles
// rounds above 2^53, and a count rounded down to a power of two leaves a sort key one bit short.
inline bool cellCount(const HashGrid& grid, uint64_t& count)
{
    if (grid.nx <= 0 || grid.ny <= 0 || grid.nz <= 0) {
        count = 0;
        return true;
    }
    const uint64_t nxy = uint64_t(grid.nx) * uint64_t(grid.ny); // both below 2^31: no overflow
    if (nxy > UINT64_MAX / uint64_t(grid.nz))
        return false;
    count = nxy * uint64_t(grid.nz);
    return true;
}

// Linear number of cell (i, j, k) of a grid whose cell count fits in 64 bits: ascending numbers
// follow the (i, j, k) order of the cells.
inline uint64_t cellNumber(const HashGrid& grid, int32_t i, int32_t j, int32_t k)
{
    return (uint64_t(i) * uint64_t(grid.ny) + uint64_t(j)) * uint64_t(grid.nz) + uint64_t(k);
}

inline int bitsFor(uint64_t v)
{
    int b = 0;
    while (v) {
        ++b;
        v >>= 1;
    }
    return b;
}

// Widths of a 64-bit sort key that holds a cell number above an item number below `items`. The cell
// numbers run over the grid's cells and `extraCells` more past the last one (the change loop gives
// points outside the grid one of its own). False when the key would not fit in 64 bits.
inline bool sortKeyBits(
    const HashGrid& grid, uint64_t items, uint64_t extraCells, int& cellBits, int& itemBits)
{
    uint64_t cells = 0;
    if (!cellCount(grid, cells) || cells > UINT64_MAX - extraCells)
        return false;
    const uint64_t numbers = cells + extraCells;
    cellBits = numbers > 1 ? bitsFor(numbers - 1) : 0;
    itemBits = items > 1 ? bitsFor(items - 1) : 0;
    return cellBits + itemBits <= 64;
}

// Squared distance between a node's coordinates and p, in double.
inline double dist2(const float* c, const double p[3])
{
    const double dx = double(c[0]) - p[0];
    const double dy = double(c[1]) - p[1];
    const double dz = double(c[2]) - p[2];
    return dx * dx + dy * dy + dz * dz;
}

} // namespace gridcell
