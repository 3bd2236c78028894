/*
 * Replaces the global operator new and delete so that tests can make large allocations fail on
 * demand and can measure the heap held. A LargeAllocationsFail arms a size limit and a count of
 * large requests still allowed, and its destructor disarms it. A HeldBytesPeak takes the bytes
 * held now and resets the peak to them, so growth() reports the most extra bytes held since.
 */
#include "LargeAllocations.h"

#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <new>

namespace {

std::atomic<size_t> limitBytes { 0 }; // 0: every allocation is served
std::atomic<int> allowedLeft { 0 };
std::atomic<int> refusedCount { 0 };

// Bytes held through operator new, as the allocator counts them, and the most held since the last
// HeldBytesPeak was made.
std::atomic<int64_t> heldBytes { 0 };
std::atomic<int64_t> peakBytes { 0 };

void* allocate(size_t size)
{
    const size_t limit = limitBytes.load(std::memory_order_relaxed);
    // With allowed 2, the first two requests at or above the limit see 2 and 1 and pass, and the
    // third sees 0 and is refused; the counter keeps falling below zero after that.
    if (limit != 0 && size >= limit && allowedLeft.fetch_sub(1) <= 0) {
        ++refusedCount;
        throw std::bad_alloc();
    }
    // A zero-byte request still gets one byte, so each new returns its own non-null pointer.
    void* p = std::malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    // The usable size can exceed the request, and release subtracts the same figure, so the count
    // stays balanced.
    const int64_t held = heldBytes += int64_t(malloc_usable_size(p));
    int64_t peak = peakBytes.load(std::memory_order_relaxed);
    // Raises the peak only, retrying when another thread changed it in between.
    while (held > peak && !peakBytes.compare_exchange_weak(peak, held))
        ;
    return p;
}

void release(void* p)
{
    if (p)
        heldBytes -= int64_t(malloc_usable_size(p));
    std::free(p);
}

} // namespace

LargeAllocationsFail::LargeAllocationsFail(size_t bytes, int allowed)
{
    refusedCount = 0;
    allowedLeft = allowed;
    // The limit is set last, so the counters are reset before refusals can start.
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

HeldBytesPeak::HeldBytesPeak()
    : start_(heldBytes)
{
    peakBytes = start_;
}

int64_t HeldBytesPeak::growth() const
{
    return peakBytes - start_;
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
    release(p);
}

void operator delete[](void* p) noexcept
{
    release(p);
}

void operator delete(void* p, size_t) noexcept
{
    release(p);
}

void operator delete[](void* p, size_t) noexcept
{
    release(p);
}

void operator delete(void* p, const std::nothrow_t&) noexcept
{
    release(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    release(p);
}
