#pragma once

#include "engine/HashGrid.h"

#include <cstdint>

// The nearest-neighbour search of findNearest, for many queries over one grid. With `accelerate`, the
// crowded cells are searched through their finer indices (made by buildHashGrid) and cells that cannot
// hold a better node are skipped; without it the lists are walked exactly as the rules say. Both give
// the same result: the first node below the minimum in visiting order, else the nearest met first.
class GridSearch
{
public:
    GridSearch(const HashGrid& grid, float cellSize, bool accelerate);

    // Same contract as findNearest with this grid and cell size.
    const GridNode* find(const float point[3], float minSq, float max, int& status, float& bestSq) const;

private:
    const HashGrid& grid_;
    float cellSize_;
    bool accelerated_;
};
