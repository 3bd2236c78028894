#pragma once

#include <cstddef>

// Asks the system to back a large, not yet touched buffer with huge pages where it can (Linux); a
// hint only, so buffers of millions of points fault in a few hundred pages instead of thousands.
void adviseHugePages(void* data, size_t bytes);

// Has every block of 128 KiB or more mapped on its own, so that it goes back to the system when it is
// released (glibc; elsewhere nothing changes). Left to itself, glibc raises that size after such a
// release, up to 32 MiB, and serves the blocks below it from its pools, which keep their pages: a grid
// built after the old one was released would then need pages besides those the old one leaves there.
// Called once, at the start of a program that rebuilds large buffers.
void returnLargeBlocksToSystem();
