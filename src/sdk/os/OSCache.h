// OS data cache on the host: memory is coherent between the processor and the mixer, so the
// write-back calls do nothing but keep the compiler from moving the copies past them. The mixer
// reads sample memory under the audio lock, and the next AX or MIX call of the writing thread
// (which takes that lock) publishes what was written before it.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>

inline void DCFlushRange(void*, uint32_t) { std::atomic_signal_fence(std::memory_order_release); }
inline void DCFlushRangeNoSync(void*, uint32_t) { std::atomic_signal_fence(std::memory_order_release); }
inline void DCStoreRange(void*, uint32_t) { std::atomic_signal_fence(std::memory_order_release); }
// Zeroing through the cache does zero the memory, here as there.
inline void DCZeroRange(void* p, uint32_t bytes) { std::memset(p, 0, bytes); }

// The locked cache: the host has none to lock, so enabling it changes nothing; blocks loaded into
// it are read from where they lie.
inline void LCEnable() {}
inline void LCDisable() {}
