// Per-frame GPU memory: blocks rounded to 32 bytes, two arenas taking turns, their statistics,
// and what a frame asking too much, or a configuration without a size, get.
#include "render_console/GPUQueue.h"

#include <gtest/gtest.h>

#include "support/NoticeCatcher.h"
#include "support/ScopedConfig.h"

TEST(GPUQueue, BlocksAreRoundedTo32BytesAndAligned) {
  ScopedConfig config("(rnd (gpu_queue 256))");
  GPUQueue q;
  q.Init();
  q.Begin();
  auto* a = static_cast<uint8_t*>(q.Acquire(1));
  auto* b = static_cast<uint8_t*>(q.Acquire(32));
  auto* c = static_cast<uint8_t*>(q.Acquire(33));
  auto* d = static_cast<uint8_t*>(q.Acquire(0));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 32, 0u);
  EXPECT_EQ(b - a, 32);
  EXPECT_EQ(c - b, 32);
  EXPECT_EQ(d - c, 64);
  EXPECT_EQ(q.Requests(), 4);
  EXPECT_EQ(q.CurBytes(), 128);
  q.End();
  EXPECT_EQ(q.MaxBytes(), 128);
  // The next frame starts over; the largest frame is kept.
  q.Begin();
  EXPECT_EQ(q.Acquire(8), a);
  q.End();
  EXPECT_EQ(q.Requests(), 1);
  EXPECT_EQ(q.MaxBytes(), 128);
}

TEST(GPUQueue, AFrameAskingMoreThanTheArenaGetsNothingAndOneNotice) {
  ScopedConfig config("(rnd (gpu_queue 64))");
  GPUQueue q;
  q.Init();
  q.Begin();
  NoticeCatcher notices;
  EXPECT_NE(q.Acquire(64), nullptr);
  EXPECT_EQ(q.Acquire(1), nullptr);
  EXPECT_EQ(q.Acquire(1000), nullptr);
  EXPECT_EQ(notices.Count(), 1);
  EXPECT_TRUE(notices.Saw("raise gpu_queue"));
}

TEST(GPUQueue, AConfigurationWithoutASizeIsAnErrorAtStartUp) {
  for (const char* config : {"(rnd (overlays))", "(rnd (gpu_queue 0))", "(rnd (gpu_queue -5))"}) {
    ScopedConfig scoped(config);
    NoticeCatcher notices;
    GPUQueue q;
    q.Init();
    EXPECT_TRUE(notices.Saw("the configuration has no positive gpu_queue")) << config;
    q.Begin();
    EXPECT_EQ(q.Acquire(16), nullptr) << config;
  }
}

TEST(GPUQueue, TheTwoArenasTakeTurns) {
  GPUQueue* first = GPUMem;
  GPUQueue::Swap();
  EXPECT_NE(GPUMem, first);
  GPUQueue::Swap();
  EXPECT_EQ(GPUMem, first);
}
