// OS: the console operating system on the host: time base, sleeping, thread identity; threads,
// mutexes, interrupts, the data cache and the memory arenas have their own headers, included here.
#pragma once

#include <cstdint>
#include <thread>

#include "sdk/os/OSArena.h"
#include "sdk/os/OSCache.h"
#include "sdk/os/OSInterrupt.h"
#include "sdk/os/OSMutex.h"
#include "sdk/os/OSThread.h"

typedef int64_t OSTime;   // ticks of the time base
typedef uint32_t OSTick;  // the time base's low word

constexpr uint32_t OS_BUS_CLOCK = 243000000;
constexpr uint32_t OS_TIMER_CLOCK = OS_BUS_CLOCK / 4;

OSTime OSGetTime();
OSTick OSGetTick();
void OSSleepTicks(OSTime ticks);
void OSSleepMilliseconds(int ms);
void OSYieldThread();

constexpr OSTime OSMillisecondsToTicks(int64_t ms) { return ms * (OS_TIMER_CLOCK / 1000); }
constexpr int64_t OSTicksToMilliseconds(OSTime t) { return t / (OS_TIMER_CLOCK / 1000); }

// The manual clock lets tests run waits of seconds or minutes without sleeping: while it is on,
// time moves only through OSAdvanceClock, and every sleep advances it by the time slept.
void OSSetManualClock(bool on);
bool OSManualClock();
void OSAdvanceClock(OSTime ticks);

// The console's debug output (printf's formats).
void OSReport(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Host: the threads of host libraries (the graphics driver's) allocate from the host, never from
// the game's heaps; the game's global new asks.
void OSHostSetHostAllocations(bool on);
bool OSHostAllocations();

typedef std::thread::id OSThreadId;
inline OSThreadId OSGetCurrentThreadId() { return std::this_thread::get_id(); }
