// Host memory on large pages, for bookkeeping that is read at random across megabytes.
#pragma once

#include <cstddef>

// Zero-filled and page-aligned; the host commits pages as they are touched. Null when the host
// has no address space left.
void* OSAllocLargePages(size_t bytes);
void OSFreeLargePages(void* p, size_t bytes);
