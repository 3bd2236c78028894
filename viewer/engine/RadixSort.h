#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

// An allocator whose vectors leave new elements unset: a buffer that is written in full before it is
// read is then first touched by the threads that fill it, not zeroed on one thread beforehand.
template <class T> struct UnsetAllocator : std::allocator<T>
{
    template <class U> struct rebind
    {
        using other = UnsetAllocator<U>;
    };
    UnsetAllocator() = default;
    template <class U> UnsetAllocator(const UnsetAllocator<U>&) noexcept { }
    template <class U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
    template <class U, class... Args> void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

using SortKeys = std::vector<uint64_t, UnsetAllocator<uint64_t>>;

// Stable LSD radix sort of the values by their bits [lowBit, highBit), on up to `threads` threads;
// the result does not depend on the number of threads.
void radixSort(SortKeys& a, int lowBit, int highBit, int threads);
