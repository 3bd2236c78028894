#pragma once

#include "engine/HashGrid.h"

#include <cstdint>
#include <memory>

// The nearest-neighbour search of findNearest, for many queries over one grid. With `accelerate`,
// every cell holding many nodes gets a finer grid of its own (built here, in memory proportional to
// the nodes), so that a query looks at the nodes near the point instead of walking the whole list.
// The result is the same as walking the lists: the first node below the minimum in visiting order,
// else the nearest one met first. Without `accelerate` nothing is built and the lists are walked.
class GridSearch
{
public:
    GridSearch(const HashGrid& grid, float cellSize, bool accelerate);

    // Whether sub-grids pay off for about this many queries.
    static bool worthwhile(const HashGrid& grid, size_t queries);

    // Same contract as findNearest with this grid and cell size.
    const GridNode* find(const float point[3], float minSq, float max, int& status, float& bestSq) const;

private:
    struct Best;
    struct Sub;

    bool beyond(int32_t i, int32_t j, int32_t k, const float p[3], double d2) const;
    bool subOf(size_t cell, int32_t i, int32_t j, int32_t k, Sub& sub) const;
    bool visitCell(
        size_t cell, int32_t i, int32_t j, int32_t k, const float p[3], float minSq, Best& best) const;
    bool visitBig(const Sub& sub, const float p[3], float minSq, Best& best) const;

    const HashGrid& grid_;
    float cellSize_;
    double s_;
    // For a cell of at least minBig nodes starting at node b: order_[b ..] holds the cell's node
    // numbers sorted by sub-cell, then list order; offs_[4 b + q] the start of sub-cell q in it.
    std::unique_ptr<uint32_t[]> order_, offs_;
    std::unique_ptr<float[]> xyz_; // x, y, z of order_'s nodes, in the same order
    bool accelerated_ = false;
};
