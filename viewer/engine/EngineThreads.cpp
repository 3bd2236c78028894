/*
 * Keeps the requested thread count in an atomic, where 0 means none was set and OpenMP's maximum
 * applies.
 */
#include "engine/EngineThreads.h"

#include <atomic>

#ifdef _OPENMP
#include <omp.h>
#endif

namespace {

std::atomic<int> requested { 0 };

} // namespace

void setEngineThreads(int count)
{
    // Negative counts fold to 0, the unset value.
    requested = count > 0 ? count : 0;
}

int engineThreads()
{
#ifdef _OPENMP
    const int count = requested;
    return count > 0 ? count : omp_get_max_threads();
#else
    return 1;
#endif
}
