// KitMemory: the session kit's transport and every packet it holds (sent, received, delayed or
// queued for this station) take their memory from the allocation and free functions the program
// installs; without them, from the host's.
#pragma once

#include <cstddef>
#include <cstdint>

namespace netkit {

typedef void* (*AllocFunc)(size_t size);
typedef void (*FreeFunc)(void* block);

// Installed before the kit's first use; null puts back the host's. A null block from the
// function fails the step that asked for it (a packet not sent, a session not opened).
void SetMemoryFunctions(AllocFunc alloc, FreeFunc free);
bool MemoryFunctionsSet();
void* KitAlloc(size_t size);
void KitFree(void* block);

}  // namespace netkit
