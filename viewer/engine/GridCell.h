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
    return std::fabs(x) < 4.5e15 ? double(int64_t(x)) : x; // larger values are whole already; NaN stays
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

// Squared distance between a node's coordinates and p, in double.
inline double dist2(const float* c, const double p[3])
{
    const double dx = double(c[0]) - p[0];
    const double dy = double(c[1]) - p[1];
    const double dz = double(c[2]) - p[2];
    return dx * dx + dy * dy + dz * dz;
}

} // namespace gridcell
