// GPUQueue: per-frame memory the graphics processor reads while it draws a frame. Two arenas take
// turns, so a frame writes into one while the graphics processor may still read the other; the
// frame pacing sees to it that an arena's frame has been drawn by the time it is used again.
#pragma once

#include <cstdint>

class GPUQueue {
 public:
  GPUQueue() = default;
  ~GPUQueue();
  GPUQueue(const GPUQueue&) = delete;
  GPUQueue& operator=(const GPUQueue&) = delete;

  // The size from "rnd" "gpu_queue" (a missing "rnd" fails in the configuration lookup; a missing
  // or non-positive size is an error told at once, where every request would run past the
  // arena); the memory from the "fast" heap, 32-byte aligned.
  void Init();
  // Starts the arena's frame, printing the statistics of the frame that used it last into the
  // "gpu_queue" overlay when that shows.
  void Begin();
  // The next `bytes`, rounded up to a multiple of 32 (every block is 32-byte aligned). A frame
  // that asks for more than the arena holds gets null, once with a notice.
  void* Acquire(int bytes);
  void End();
  // The other arena becomes the one in use.
  static void Swap();

  int Size() const { return mSize; }
  int Requests() const { return mReqs; }
  int CurBytes() const { return mCurBytes; }
  int MaxBytes() const { return mMaxBytes; }
  const uint8_t* Base() const { return mBase; }

 private:
  int mSize = 0;
  uint8_t* mBase = nullptr;
  uint8_t* mCur = nullptr;
  int mReqs = 0;
  int mCurBytes = 0;
  int mMaxBytes = 0;
  bool mOverrunTold = false;
};

extern GPUQueue gGPUMem[2];
// The arena in use.
extern GPUQueue* GPUMem;
