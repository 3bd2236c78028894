#pragma once

#include <cstddef>
#include <cstdint>

// While an object of this class lives, the test binary's operator new refuses (with std::bad_alloc)
// every allocation of at least `bytes` bytes after the first `allowed` of them: memory runs out for
// a large point set while the window's small allocations still succeed. Only this test binary
// replaces operator new; the product is built and run unchanged.
class LargeAllocationsFail
{
public:
    explicit LargeAllocationsFail(size_t bytes, int allowed = 0);
    ~LargeAllocationsFail();
    LargeAllocationsFail(const LargeAllocationsFail&) = delete;
    LargeAllocationsFail& operator=(const LargeAllocationsFail&) = delete;

    // Allocations refused so far.
    int refused() const;
};

// While an object of this class lives, it follows the bytes held through operator new by the whole
// test binary: the most held at once, above what was held when the object was made.
class HeldBytesPeak
{
public:
    HeldBytesPeak();
    HeldBytesPeak(const HeldBytesPeak&) = delete;
    HeldBytesPeak& operator=(const HeldBytesPeak&) = delete;

    int64_t growth() const;

private:
    int64_t start_;
};
