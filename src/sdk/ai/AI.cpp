// AI: the output choice, the mixing thread and the pump.
#include "sdk/ai/AI.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "sdk/HostNotice.h"
#include "sdk/ai/AIOutput.h"
#include "sdk/os/OS.h"

namespace {
constexpr int kBlock = AI_HOST_BLOCK_FRAMES;
// The device's queue is kept this deep: about 16 ms of latency.
constexpr int kSdlQueueFrames = 3 * kBlock;
// A paced output that falls further behind than this (a stalled host) skips ahead instead of
// mixing the whole backlog at once.
constexpr int64_t kMaxCatchUpFrames = AI_HOST_RATE / 2;

AIHostOutputKind gChosen = kAIOutputNull;
std::string gWavPath;
AIHostOutputKind gOpen = kAIOutputNull;
bool gInit = false;

std::atomic<AIHostMixFunc> gMix{nullptr};
std::atomic<int64_t> gFramesMixed{0};
AIWavFile gWav;

std::thread gThread;
std::atomic<bool> gStop{false};
std::atomic<OSTime> gPacedOrigin{0};
std::mutex gWakeLock;
std::condition_variable gWake;

void Mix(float* out, int frames) {
  if (AIHostMixFunc mix = gMix.load()) {
    mix(out, frames);
  } else {
    std::fill(out, out + 2 * frames, 0.0f);
  }
  gFramesMixed += frames;
}

// Waits about a millisecond of real time, or less when asked to stop. Never OSSleepTicks: with
// the manual clock that would move the clock itself.
void Idle() {
  std::unique_lock<std::mutex> lock(gWakeLock);
  gWake.wait_for(lock, std::chrono::milliseconds(1), [] { return gStop.load(); });
}

int64_t FramesSince(OSTime origin) {
  return int64_t(__int128(OSGetTime() - origin) * AI_HOST_RATE / OS_TIMER_CLOCK);
}

// Null and WAV: a block whenever the clock has reached the end of the last one.
void PacedLoop(bool wav, OSTime origin) {
  float block[2 * kBlock];
  int64_t done = 0;
  while (!gStop) {
    int64_t due = FramesSince(origin);
    if (due - done > kMaxCatchUpFrames) done = due - kBlock;
    while (done < due && !gStop) {
      Mix(block, kBlock);
      if (wav) gWav.Write(block, kBlock);
      done += kBlock;
    }
    Idle();
  }
}

// The device: its queue topped up as it plays.
void SdlLoop() {
  float block[2 * kBlock];
  while (!gStop) {
    while (AISdlQueuedFrames() < kSdlQueueFrames && !gStop) {
      Mix(block, kBlock);
      AISdlQueue(block, kBlock);
    }
    Idle();
  }
}

void StartThread() {
  gStop = false;
  AIHostOutputKind kind = gOpen;
  OSTime origin = OSGetTime();  // the output starts now, not when the thread first runs
  gPacedOrigin = origin;
  gThread = std::thread([kind, origin] {
    if (kind == kAIOutputSdl) {
      SdlLoop();
    } else {
      PacedLoop(kind == kAIOutputWav, origin);
    }
  });
}
}  // namespace

bool AIHostSetOutput(const char* spec) {
  if (!spec) spec = "";
  if (std::strcmp(spec, "sdl") == 0) {
    gChosen = kAIOutputSdl;
  } else if (std::strcmp(spec, "null") == 0) {
    gChosen = kAIOutputNull;
  } else if (std::strcmp(spec, "pump") == 0) {
    gChosen = kAIOutputPump;
    gWavPath.clear();
  } else if (std::strncmp(spec, "pump:", 5) == 0 && spec[5]) {
    gChosen = kAIOutputPump;
    gWavPath = spec + 5;
  } else if (std::strncmp(spec, "wav:", 4) == 0 && spec[4]) {
    gChosen = kAIOutputWav;
    gWavPath = spec + 4;
  } else {
    HostNotice("host_audio: unknown output \"%s\" (sdl, null, wav:PATH, pump or pump:PATH); the mix is discarded",
               spec);
    gChosen = kAIOutputNull;
    return false;
  }
  return true;
}

AIHostOutputKind AIHostOutput() { return gInit ? gOpen : gChosen; }

void AIInit(void*) {
  if (gInit) return;
  gOpen = gChosen;
  if (gOpen == kAIOutputSdl) {
    const char* why = "";
    if (!AISdlOpen(&why)) {
      HostNotice("host_audio sdl: no audio device (%s); the mix is discarded", why);
      gOpen = kAIOutputNull;
    }
  } else if (gOpen == kAIOutputWav || (gOpen == kAIOutputPump && !gWavPath.empty())) {
    if (!gWav.Open(gWavPath.c_str())) {
      HostNotice("host_audio: cannot write \"%s\"; the mix is discarded", gWavPath.c_str());
      if (gOpen == kAIOutputWav) gOpen = kAIOutputNull;
    }
  }
  gFramesMixed = 0;
  gInit = true;
  if (gOpen != kAIOutputPump) StartThread();
}

void AIReset() {
  if (!gInit) return;
  if (gThread.joinable()) {
    {
      std::lock_guard<std::mutex> lock(gWakeLock);
      gStop = true;
    }
    gWake.notify_all();
    gThread.join();
  }
  if (gOpen == kAIOutputSdl) AISdlClose();
  gWav.Close();
  gInit = false;
}

bool AICheckInit() { return gInit; }

void AIHostSetMix(AIHostMixFunc mix) { gMix = mix; }

bool AIHostPump(int frames, float* out) {
  if (!gInit || gOpen != kAIOutputPump) return false;
  float scratch[2 * kBlock];
  while (frames > 0) {
    int n = std::min(frames, kBlock);
    float* block = out ? out : scratch;
    Mix(block, n);
    gWav.Write(block, n);
    if (out) out += 2 * n;
    frames -= n;
  }
  return true;
}

int AIHostOutputDelayFrames() {
  if (!gInit || gOpen != kAIOutputSdl) return 0;
  return AISdlQueuedFrames() + AISdlDeviceFrames();
}

int64_t AIHostFramesMixed() { return gFramesMixed.load(); }

int64_t AIHostFramesDue() {
  bool paced = gInit && (gOpen == kAIOutputNull || gOpen == kAIOutputWav);
  return paced ? FramesSince(gPacedOrigin.load()) : gFramesMixed.load();
}
