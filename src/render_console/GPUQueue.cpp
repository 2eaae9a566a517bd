// GPUQueue: two bump arenas that take turns, one a frame.
#include "render_console/GPUQueue.h"

#include "platform/Debug.h"
#include "platform/System.h"
#include "render/RndOverlay.h"
#include "script/DataArray.h"
#include "util/MakeString.h"
#include "util/MemMgr.h"

GPUQueue gGPUMem[2];
GPUQueue* GPUMem = &gGPUMem[0];

namespace {
constexpr int kAlign = 32;

// Found at each frame start: the overlays are made again when the renderer starts again.
RndOverlay* QueueOverlay() { return RndOverlay::Find(Symbol("gpu_queue"), false); }

}  // namespace

GPUQueue::~GPUQueue() { MemFree(mBase); }

void GPUQueue::Init() {
  DataArray* rnd = RequiredSystemConfig("rnd");
  mSize = 0;
  if (!rnd || !rnd->FindData("gpu_queue", mSize, false) || mSize <= 0) {
    TheDebug.Notify(kNoticeRnd,
                    "the configuration has no positive gpu_queue, the bytes of the per-frame GPU memory; the frames "
                    "get none");
    mSize = 0;
  }
  MemFree(mBase);
  mBase = nullptr;
  if (mSize > 0) {
    MemPushHeap(MemFindHeap("fast"));
    mBase = static_cast<uint8_t*>(MemAlloc(mSize, kAlign));
    MemPopHeap();
  }
  mCur = mBase;
  mReqs = mCurBytes = mMaxBytes = 0;
  mOverrunTold = false;
}

void GPUQueue::Begin() {
  mCur = mBase;
  RndOverlay* overlay = QueueOverlay();
  if (overlay && overlay->Showing()) {
    overlay->Print(MakeString("GPU: Reqs:%d  Cur:%d  Max:%d\n", mReqs, mCurBytes, mMaxBytes));
  }
  mReqs = 0;
  mCurBytes = 0;
}

void* GPUQueue::Acquire(int bytes) {
  int rounded = (bytes + kAlign - 1) & ~(kAlign - 1);
  if (bytes < 0 || !mBase || mCur - mBase > mSize - rounded) {
    // The callers write through what they get: nothing is better than past the arena.
    if (!mOverrunTold) {
      mOverrunTold = true;
      TheDebug.Notify(kNoticeRnd, "a frame asks for more GPU memory than gpu_queue holds (%d bytes): the skinned meshes past it "
                               "are not drawn; raise gpu_queue",
                      mSize);
    }
    return nullptr;
  }
  void* p = mCur;
  mCur += rounded;
  mReqs++;
  mCurBytes += rounded;
  return p;
}

void GPUQueue::End() {
  if (mCurBytes > mMaxBytes) mMaxBytes = mCurBytes;
}

void GPUQueue::Swap() { GPUMem = GPUMem == &gGPUMem[0] ? &gGPUMem[1] : &gGPUMem[0]; }
