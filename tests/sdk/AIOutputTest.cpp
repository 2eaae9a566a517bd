#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "sdk/ai/AI.h"
#include "sdk/ax/AX.h"
#include "sdk/mix/MIX.h"
#include "sdk/os/OS.h"
#include "support/HostNoticeCatcher.h"
#include "support/PumpedAudio.h"
#include "support/TempDir.h"

namespace {
// Waits, in real time and boundedly, for the mixing thread to get somewhere.
bool WaitForFrames(int64_t frames) {
  auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (AIHostFramesMixed() < frames) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::yield();
  }
  return true;
}

// The manual clock for the test's lifetime, so the paced outputs mix only what it is moved by.
struct ManualClock {
  ManualClock() { OSSetManualClock(true); }
  ~ManualClock() { OSSetManualClock(false); }
};

// An environment variable for the test's lifetime.
struct ScopedEnv {
  ScopedEnv(const char* name, const char* value) : mName(name) { setenv(name, value, 1); }
  ~ScopedEnv() { unsetenv(mName); }
  const char* mName;
};

// AI started on an output for the test's lifetime, and stopped again however the test ends.
struct RunningOutput {
  explicit RunningOutput(const std::string& spec) {
    AIHostSetOutput(spec.c_str());
    AIInit(nullptr);
  }
  ~RunningOutput() {
    AIReset();
    AIHostSetOutput("null");
  }
};

uint32_t Le32(const std::string& s, size_t at) {
  return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16 |
         uint32_t(uint8_t(s[at + 3])) << 24;
}
int16_t Le16(const std::string& s, size_t at) { return int16_t(uint8_t(s[at]) | uint8_t(s[at + 1]) << 8); }

TEST(AIOutput, ChoicesAreParsedAndAnUnknownOneIsDiscardedWithANotice) {
  struct Case {
    const char* mSpec;
    bool mKnown;
    AIHostOutputKind mKind;
  } cases[] = {{"sdl", true, kAIOutputSdl},    {"null", true, kAIOutputNull},
               {"pump", true, kAIOutputPump},  {"pump:out.wav", true, kAIOutputPump},
               {"wav:out.wav", true, kAIOutputWav},
               {"wav:", false, kAIOutputNull}, {"speakers", false, kAIOutputNull}};
  for (const Case& c : cases) {
    HostNoticeCatcher notices;
    EXPECT_EQ(AIHostSetOutput(c.mSpec), c.mKnown) << c.mSpec;
    EXPECT_EQ(AIHostOutput(), c.mKind) << c.mSpec;
    EXPECT_EQ(notices.Count(), c.mKnown ? 0 : 1) << c.mSpec;
    if (!c.mKnown) { EXPECT_TRUE(notices.Saw("host_audio")) << notices.Last(); }
  }
  AIHostSetOutput("null");
}

TEST(AIOutput, NoDeviceFallsBackToNullWithANotice) {
  ScopedEnv driver("SDL_AUDIODRIVER", "no_such_driver");
  HostNoticeCatcher notices;
  RunningOutput output("sdl");
  EXPECT_EQ(AIHostOutput(), kAIOutputNull);
  EXPECT_TRUE(notices.Saw("no audio device")) << notices.Last();
  EXPECT_FALSE(AIHostPump(256, nullptr));
}

TEST(AIOutput, TheDeviceIsFedFromTheMixingThread) {
  ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
  RunningOutput output("sdl");
  ASSERT_EQ(AIHostOutput(), kAIOutputSdl);
  EXPECT_TRUE(WaitForFrames(4 * AI_HOST_BLOCK_FRAMES));
}

// What the device still holds of the mix is not heard yet: its queue, kept about three blocks
// deep, and its own buffer. The other outputs hold nothing back.
TEST(AIOutput, TheDevicesDelayIsItsQueueAndItsBufferAndTheOtherOutputsHaveNone) {
  {
    ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    RunningOutput output("sdl");
    ASSERT_EQ(AIHostOutput(), kAIOutputSdl);
    ASSERT_TRUE(WaitForFrames(4 * AI_HOST_BLOCK_FRAMES));
    const int delay = AIHostOutputDelayFrames();
    EXPECT_GE(delay, AI_HOST_BLOCK_FRAMES) << "at least the device's own buffer";
    EXPECT_LE(delay, 5 * AI_HOST_BLOCK_FRAMES);
  }
  for (const char* spec : {"null", "pump"}) {
    RunningOutput output(spec);
    EXPECT_EQ(AIHostOutputDelayFrames(), 0) << spec;
  }
}

TEST(AIOutput, NullMixesWhatTheClockHasReached) {
  ManualClock clock;
  RunningOutput output("null");
  EXPECT_EQ(AIHostFramesMixed(), 0);
  OSAdvanceClock(OSMillisecondsToTicks(50));  // 2400 frames: ten blocks reach it
  ASSERT_TRUE(WaitForFrames(2400));
  EXPECT_EQ(AIHostFramesMixed(), 2560);
  OSAdvanceClock(OSMillisecondsToTicks(100));  // 7200 frames
  ASSERT_TRUE(WaitForFrames(7200));
  EXPECT_EQ(AIHostFramesMixed(), 7424);
}

TEST(AIOutput, WavAndPumpedWavWriteTheMix) {
  for (const char* kind : {"wav:", "pump:"}) {
    SCOPED_TRACE(kind);
    bool pumped = std::strcmp(kind, "pump:") == 0;
    TempDir dir;
    std::string path = dir.File("mix.wav");
    {
      ManualClock clock;
      RunningOutput output(kind + path);
      ASSERT_EQ(AIHostOutput(), pumped ? kAIOutputPump : kAIOutputWav);
      AXInitSpecifyMem(AX_MAX_VOICES, nullptr);
      MIXInitSpecifyMem(nullptr);
      std::vector<int16_t> dc(4800, 16384);
      VoiceSetup s;
      s.mRate = AI_HOST_RATE;
      s.mPan = 0;
      StartPcm16Voice(dc, s, 0, 4799);
      bool mixed;
      if (pumped) {
        // As fast as asked: no clock moves.
        mixed = AIHostPump(19 * AI_HOST_BLOCK_FRAMES, nullptr);
      } else {
        OSAdvanceClock(OSMillisecondsToTicks(100));
        mixed = WaitForFrames(4800);
      }
      MIXQuit();
      AXQuit();
      ASSERT_TRUE(mixed);
    }

    std::string wav = dir.Read("mix.wav");
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(Le16(wav, 20), 1);
    EXPECT_EQ(Le16(wav, 22), 2);
    EXPECT_EQ(Le32(wav, 24), 48000u);
    EXPECT_EQ(Le16(wav, 34), 16);
    EXPECT_EQ(wav.substr(36, 4), "data");
    uint32_t frames = Le32(wav, 40) / 4;
    EXPECT_EQ(frames, 19u * AI_HOST_BLOCK_FRAMES);
    EXPECT_EQ(wav.size(), 44u + frames * 4);
    EXPECT_EQ(Le32(wav, 4), 36 + frames * 4);
    for (uint32_t i = 8; i < frames; i++) {
      ASSERT_EQ(Le16(wav, 44 + 4 * i), 16384) << i;
      ASSERT_EQ(Le16(wav, 46 + 4 * i), 0) << i;
    }
  }
}

TEST(AIOutput, AWavThatCannotBeWrittenFallsBackToNull) {
  TempDir dir;
  HostNoticeCatcher notices;
  RunningOutput output("wav:" + dir.File("no/such/dir/mix.wav"));
  EXPECT_EQ(AIHostOutput(), kAIOutputNull);
  EXPECT_TRUE(notices.Saw("cannot write")) << notices.Last();
}

// The mixing thread runs on the real clock while the main thread frees voices and their memory
// with interrupts disabled, as the console voices do: no block may read the memory afterwards
// (the sanitizer build sees any such read).
TEST(AIOutput, MemoryFreedWithInterruptsDisabledIsNeverReadAgain) {
  RunningOutput output("null");
  AXInitSpecifyMem(AX_MAX_VOICES, nullptr);
  MIXInitSpecifyMem(nullptr);
  for (int round = 0; round < 40; round++) {
    auto* memory = new std::vector<int16_t>(4800, 1000);
    VoiceSetup s;
    s.mRate = 44100 + round;
    AXVPB* v = StartPcm16Voice(*memory, s, 0, 4799);
    ASSERT_TRUE(v);
    ASSERT_TRUE(WaitForFrames(AIHostFramesMixed() + AI_HOST_BLOCK_FRAMES));
    bool level = OSDisableInterrupts();
    MIXReleaseChannel(v);
    AXFreeVoice(v);
    delete memory;
    OSRestoreInterrupts(level);
  }
  MIXQuit();
  AXQuit();
}
}  // namespace
