#include "LargeAllocations.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<size_t> limitBytes { 0 }; // 0: every allocation is served
std::atomic<int> allowedLeft { 0 };
std::atomic<int> refusedCount { 0 };

void* allocate(size_t size)
{
    const size_t limit = limitBytes.load(std::memory_order_relaxed);
    if (limit != 0 && size >= limit && allowedLeft.fetch_sub(1) <= 0) {
        ++refusedCount;
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

} // namespace

LargeAllocationsFail::LargeAllocationsFail(size_t bytes, int allowed)
{
    refusedCount = 0;
    allowedLeft = allowed;
    limitBytes = bytes;
}

LargeAllocationsFail::~LargeAllocationsFail()
{
    limitBytes = 0;
}

int LargeAllocationsFail::refused() const
{
    return refusedCount;
}

// The replaceable global forms; the aligned ones keep the library's own pair.
void* operator new(size_t size)
{
    return allocate(size);
}

void* operator new[](size_t size)
{
    return allocate(size);
}

void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete[](void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, size_t) noexcept
{
    std::free(p);
}

void operator delete[](void* p, size_t) noexcept
{
    std::free(p);
}

void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
