#include "engine/HashGrid.h"

#include "engine/EngineThreads.h"
#include "engine/GridCell.h"
#include "engine/GridSearch.h"
#include "engine/Parallel.h"
#include "engine/RadixSort.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

using namespace gridcell;

namespace {

// Below this many scan points the change loop runs on one thread: starting the others would cost more.
constexpr size_t parallelSearchMinPoints = 20000;
// Searches per work item: enough to make handing out items cheap, few enough that the threads
// finish together although a search takes from a few to thousands of node visits.
constexpr size_t searchChunk = 1024;
// Below this many scan points sorting them by cell costs more than the cache it saves.
constexpr size_t sortedSearchMinPoints = 4096;

} // namespace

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
    float* dist = cloud.dist.data();
    int32_t* cls = cloud.cls.data();
    // Each point's result depends on the grid and that point alone and goes to that point's entries,
    // so the points may be searched in any order, on any number of threads, with the same results.
    auto one = [&](size_t p) {
        int status;
        float best;
        search.find(pts + 3 * p, minSq, max, status, best);
        const float d = best == noDistance ? noDistance : float(std::sqrt(double(best)));
        dist[p] = d;
        cls[p] = classifyDistance(status, min, max, d);
    };
    const size_t total = size_t(n);
    const int threads = total < parallelSearchMinPoints ? 1 : engineThreads();
    auto inCloudOrder = [&](size_t from) {
        parallelForChunks(total - from, searchChunk, threads, [&](size_t, size_t begin, size_t end) {
            for (size_t p = from + begin; p < from + end; ++p)
                one(p);
        });
    };

    // The points in cell order, a large slice at a time: neighbouring searches then share the cells
    // and trees they read, whatever the order of the cloud. Points outside the grid take the number
    // one past the last cell: they come last.
    constexpr size_t slice = size_t(1) << 19;
    int keyBits = 0, idxBits = 0;
    const double s = cellSize;
    if (total >= sortedSearchMinPoints && sortKeyBits(grid, std::min(total, slice), 1, keyBits, idxBits)
        && std::isfinite(s) && s > 0) {
        uint64_t outside = 0; // one past the last cell; the count fits, as the key width shows
        cellCount(grid, outside);
        SortKeys keyed;
        try {
            keyed.reserve(std::min(total, slice));
        } catch (const std::bad_alloc&) {
        }
        if (keyed.capacity() >= std::min(total, slice)) {
            const uint64_t mask = (uint64_t(1) << idxBits) - 1;
            size_t done = 0;
            try {
                for (; done < total; done += slice) {
                    const size_t count = std::min(total - done, slice);
                    keyed.resize(count);
                    parallelForChunks(count, searchChunk, threads, [&](size_t, size_t begin, size_t end) {
                        for (size_t t = begin; t < end; ++t) {
                            const float* q = pts + 3 * (done + t);
                            int32_t i, j, k;
                            const uint64_t key = pointCell(grid, s, q[0], q[1], q[2], i, j, k)
                                ? cellNumber(grid, i, j, k)
                                : outside;
                            keyed[t] = (key << idxBits) | t;
                        }
                    });
                    radixSort(keyed, idxBits, idxBits + keyBits, threads);
                    parallelForChunks(count, searchChunk, threads, [&](size_t, size_t begin, size_t end) {
                        for (size_t t = begin; t < end; ++t)
                            one(done + size_t(keyed[t] & mask));
                    });
                }
                return;
            } catch (const std::bad_alloc&) {
                // No room to sort: the rest in cloud order (a slice is searched whole or not at all).
                inCloudOrder(done);
                return;
            }
        }
    }
    inCloudOrder(0);
}
