#pragma once

#include "engine/UninitAllocator.h"

#include <cstdint>
#include <vector>

// Left unset when sized: the keys are written in full, by the threads that fill them.
using SortKeys = std::vector<uint64_t, UninitAllocator<uint64_t>>;

// Stable LSD radix sort of the values by their bits [lowBit, highBit), on up to `threads` threads;
// the result does not depend on the number of threads.
void radixSort(SortKeys& a, int lowBit, int highBit, int threads);
