#pragma once

#include <cstdint>
#include <vector>

// Stable LSD radix sort of the values by their bits [lowBit, highBit), on up to `threads` threads;
// the result does not depend on the number of threads.
void radixSort(std::vector<uint64_t>& a, int lowBit, int highBit, int threads);
