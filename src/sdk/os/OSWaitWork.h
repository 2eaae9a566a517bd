// OSWaitWork: work the main thread does while it waits on the host (for the graphics thread to
// finish a frame, for a retrace, for the next frame's time): feeding the song's streams, so that a
// slow frame cannot starve them. The work is run only on the thread that set it, every few
// milliseconds of a wait, and never inside itself.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

// None clears it. The calling thread becomes the one that runs it.
void OSHostSetWaitWork(void (*work)());
// Whether this thread has wait work to run.
bool OSHostHasWaitWork();
// Runs the wait work now, on its thread (elsewhere, or inside the work, nothing).
void OSHostRunWaitWork();

// How long a wait sleeps between two runs of the work.
constexpr std::chrono::milliseconds kOSWaitWorkSlice{4};

// cv.wait(lock, done), the work run between slices of the wait.
template <class Done>
void OSHostWaitWorking(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, Done done) {
  if (!OSHostHasWaitWork()) {
    cv.wait(lock, done);
    return;
  }
  while (!cv.wait_for(lock, kOSWaitWorkSlice, done)) {
    lock.unlock();
    OSHostRunWaitWork();
    lock.lock();
  }
}

// Sleeps the host's time of ticks (the manual clock: moves it), the work run after each slice.
void OSHostSleepWorking(int64_t ticks);
