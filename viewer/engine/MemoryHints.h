#pragma once

#include <cstddef>

// Asks the system to back a large, not yet touched buffer with huge pages where it can (Linux); a
// hint only, so buffers of millions of points fault in a few hundred pages instead of thousands.
void adviseHugePages(void* data, size_t bytes);
