#include "engine/RadixSort.h"

#include "engine/Parallel.h"

#include <algorithm>

void radixSort(SortKeys& a, int lowBit, int highBit, int threads)
{
    if (highBit <= lowBit)
        return;
    const size_t n = a.size();
    // Blocks of the values are counted and moved side by side, a few per thread so that a thread the
    // system holds back does not hold up the others; below 16384 values per block one block is quicker.
    const size_t blocks = threads > 1 ? std::max<size_t>(1, std::min(4 * size_t(threads), n / 16384)) : 1;
    SortKeys tmp(n);
    std::vector<size_t> count;
    for (int shift = lowBit; shift < highBit; shift += 11) {
        const int width = std::min(11, highBit - shift);
        const uint64_t mask = (uint64_t(1) << width) - 1;
        const size_t digits = size_t(mask) + 1;
        count.assign(blocks * digits, 0);
        const uint64_t* from = a.data();
        uint64_t* to = tmp.data();
        parallelFor(blocks, threads, [&](size_t b) {
            size_t* c = &count[b * digits];
            for (size_t t = b * n / blocks, end = (b + 1) * n / blocks; t < end; ++t)
                ++c[size_t((from[t] >> shift) & mask)];
        });
        // Digit by digit, block by block: each block's values of a digit follow those of the blocks
        // before it, so the order within a digit is kept.
        size_t place = 0;
        for (size_t d = 0; d < digits; ++d)
            for (size_t b = 0; b < blocks; ++b) {
                const size_t c = count[b * digits + d];
                count[b * digits + d] = place;
                place += c;
            }
        parallelFor(blocks, threads, [&](size_t b) {
            size_t* c = &count[b * digits];
            for (size_t t = b * n / blocks, end = (b + 1) * n / blocks; t < end; ++t)
                to[c[size_t((from[t] >> shift) & mask)]++] = from[t];
        });
        a.swap(tmp);
    }
}
