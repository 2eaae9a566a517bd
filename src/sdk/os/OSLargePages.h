// Host memory on large pages, for bookkeeping that is read at random across megabytes.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

// Zero-filled and page-aligned; the host commits pages as they are touched. Null when the host
// has no address space left.
void* OSAllocLargePages(size_t bytes);
void OSFreeLargePages(void* p, size_t bytes);

// Commits the pages of [p, p + bytes) as a first write would, leaving what they hold as it is.
// False where the host cannot (then the pages come at their first touch as before).
bool OSHostCommit(void* p, size_t bytes);
// The same on a thread of its own, range after range, a large page at a time, so the caller's
// first touches find the pages ready instead of waiting for the host to clear them.
void OSHostCommitBehind(std::vector<std::pair<void*, size_t>> ranges);
