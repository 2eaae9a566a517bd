// Memory: allocation from the current named heap, and small blocks through the pools.
#pragma once

// Alignment is in bytes; 0 means 32.
void* MemAlloc(int size, int align = 0);
void* MemAllocTemp(int size, int align = 0);
void MemFree(void* p);
void* MemRealloc(void* p, int size, int align = 0);

// Blocks of 1 to 128 bytes go to the size-class pools, larger ones to the heap. The caller frees
// with the size it allocated.
void* MemOrPoolAlloc(int size);
void MemOrPoolFree(int size, void* p);
