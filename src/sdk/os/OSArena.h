// The console's two system memory arenas, reserved from the host and carved into heap blocks.
#pragma once

#include <cstdint>

enum OSArenaId { kOSArena1 = 0, kOSArena2 = 1 };

// Reserves both arenas with the given sizes (bytes) on first use; later calls change nothing.
// Pages are reserved, not committed: untouched memory costs the host nothing.
void OSReserveArenas(uint32_t arena1Bytes, uint32_t arena2Bytes);
bool OSArenasReserved();

// A block of the arena, aligned to `align` bytes (a power of two, at least 32), or null when no
// free range of the arena holds it.
void* OSAllocFromArena(OSArenaId arena, uint32_t bytes, uint32_t align);
void OSFreeToArena(OSArenaId arena, void* p);
// The largest block OSAllocFromArena could give now with that alignment.
uint32_t OSArenaAllocatableSize(OSArenaId arena, uint32_t align);
uint32_t OSArenaSize(OSArenaId arena);
