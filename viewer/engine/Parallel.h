#pragma once

#include <cstddef>
#include <cstdint>

// Calls body(i) for every i in [0, count) on up to `threads` threads, each i handed to the next
// thread that is free, and returns when all are done. The body must not throw. Without thread
// support (a build without OpenMP) the calls run in order on the calling thread.
template <class Body> void parallelFor(size_t count, int threads, const Body& body)
{
#ifdef _OPENMP
    const int64_t n = int64_t(count);
#pragma omp parallel for schedule(dynamic, 1) num_threads(threads) if (threads > 1 && n > 1)
    for (int64_t i = 0; i < n; ++i)
        body(size_t(i));
#else
    (void)threads;
    for (size_t i = 0; i < count; ++i)
        body(i);
#endif
}

// Work items of `chunk` indices each (the last may hold fewer) that cover [0, n).
inline size_t chunksOf(size_t n, size_t chunk)
{
    return (n + chunk - 1) / chunk;
}

// parallelFor over the work items of `chunk` indices that cover [0, n): calls body(item, begin, end)
// with each item's index range.
template <class Body> void parallelForChunks(size_t n, size_t chunk, int threads, const Body& body)
{
    parallelFor(chunksOf(n, chunk), threads, [&](size_t item) {
        const size_t begin = item * chunk;
        body(item, begin, begin + chunk < n ? begin + chunk : n);
    });
}
