#include "engine/CellTree.h"

#include "engine/GridCell.h"

#include <algorithm>

using gridcell::dist2;
using gridcell::none;

namespace {

inline float coord(const GridNode& e, int a)
{
    return a == 0 ? e.x : a == 1 ? e.y : e.z;
}

struct TreeOut
{
    const GridNode* origin;
    float* value;
    uint8_t* axis;
    uint32_t* low;
    uint32_t rank(const GridNode& e) const { return uint32_t(e.next - origin); }
};

// Splits on the longest side of the subtree's box, which narrows at each split value. Returns the
// lowest node number of the subtree.
uint32_t buildTree(
    GridNode* e, uint32_t b, uint32_t end, size_t h, float lo[3], float hi[3], const TreeOut& t)
{
    if (end - b <= SubGrid::leafSize) {
        uint32_t lowest = t.rank(e[b]);
        for (uint32_t u = b + 1; u < end; ++u)
            lowest = std::min(lowest, t.rank(e[u]));
        return t.low[h] = lowest;
    }
    int a = 0;
    for (int c = 1; c < 3; ++c)
        if (double(hi[c]) - double(lo[c]) > double(hi[a]) - double(lo[a]))
            a = c;
    const uint32_t mid = b + (end - b) / 2;
    std::nth_element(e + b, e + mid, e + end,
        [a](const GridNode& x, const GridNode& y) { return coord(x, a) < coord(y, a); });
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
    return t.low[h] = std::min(left, right);
}

// Node u of the tree becomes the best when it is strictly nearer, or as near and earlier in list
// order than a best of this cell.
inline void offer(const CellTree& t, uint32_t u, double d, TreeBest& best)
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
    const CellTree& t, uint32_t b, uint32_t end, size_t h, const double p[3], TreeBest& best, double off[3])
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
void belowIn(const CellTree& t, uint32_t b, uint32_t end, size_t h, const double p[3], double minSq,
    uint32_t& lowest, uint32_t& lowestAt, double& lowestD, double off[3], TreeBest& best)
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

} // namespace

size_t cellTreeSlots(uint32_t count)
{
    // The right subtree is never smaller than the left one, so the rightmost path reaches the
    // deepest and highest slot.
    size_t h = 1;
    while (count > SubGrid::leafSize) {
        h = 2 * h + 1;
        count -= count / 2;
    }
    return h + 1;
}

void buildCellTree(GridNode* e, uint32_t count, const GridNode* origin, const float lo[3], const float hi[3],
    float* value, uint8_t* axis, uint32_t* low)
{
    float boxLo[3] = { lo[0], lo[1], lo[2] }, boxHi[3] = { hi[0], hi[1], hi[2] };
    buildTree(e, 0, count, 1, boxLo, boxHi, TreeOut { origin, value, axis, low });
}

bool lowestBelow(const CellTree& t, const double p[3], double minSq, const double gap[3], uint32_t& at,
    double& d2, TreeBest& best)
{
    uint32_t lowest = none, lowestAt = none;
    double lowestD = 0;
    double off[3] = { gap[0], gap[1], gap[2] };
    belowIn(t, 0, t.count, 1, p, minSq, lowest, lowestAt, lowestD, off, best);
    if (lowest == none)
        return false;
    at = lowestAt;
    d2 = lowestD;
    return true;
}

void nearestInTree(const CellTree& t, const double p[3], const double gap[3], TreeBest& best)
{
    double off[3] = { gap[0], gap[1], gap[2] };
    nearestIn(t, 0, t.count, 1, p, best, off);
}
