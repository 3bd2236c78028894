#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <utility>

// Allocator for large buffers that are written in full before they are read (the loaded points, the
// sort keys): elements made without a value (resize, the count constructor) are default-initialised,
// i.e. left as they come from memory, not zeroed. Zeroing tens of megabytes first would cost a third
// of a load, and on one thread it would also touch every page before the threads that fill the buffer
// do. Give a value (resize(n, 0), assign) where zeros are meant.
template <class T> struct UninitAllocator
{
    using value_type = T;
    UninitAllocator() = default;
    template <class U> UninitAllocator(const UninitAllocator<U>&) noexcept { }
    T* allocate(size_t n) { return std::allocator<T>().allocate(n); }
    void deallocate(T* p, size_t n) noexcept { std::allocator<T>().deallocate(p, n); }
    template <class U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
    template <class U, class... Args> void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    template <class U> bool operator==(const UninitAllocator<U>&) const noexcept { return true; }
    template <class U> bool operator!=(const UninitAllocator<U>&) const noexcept { return false; }
};
