// Frame pacing with the graphics processor and the retraces stepped by hand: how far the main
// thread runs ahead, the halt while the frame buffer to copy into is on screen, the flips.
#include <gtest/gtest.h>

#include "RndTestUtil.h"
#include "render/Flare.h"
#include "render_console/GPUQueue.h"
#include "script/DataArray.h"
#include "support/NoticeCatcher.h"
#include "util/MemMgr.h"

namespace {
class Pacing : public RndTest {
 protected:
  void SetFramesBuffered(int n) {
    DataArray* msg = new DataArray(3);
    msg->Node(1) = Symbol("frames_buffered");
    msg->Node(2) = DataNode(n);
    EXPECT_EQ(TheWiiRnd.Handle(msg, false).Int(), 0);
    msg->Release();
  }
  // The events of one frame start.
  std::vector<std::string> Begin() {
    sEvents.clear();
    TheWiiRnd.BeginDrawing();
    return sEvents;
  }
};
using Events = std::vector<std::string>;
}  // namespace

TEST_F(Pacing, WithOneFrameBufferedEachFrameStartWaitsForThePreviousFramesEnd) {
  SetFramesBuffered(1);
  EXPECT_EQ(Begin(), Events{});
  TheWiiRnd.EndDrawing();
  EXPECT_EQ(WiiRnd::FrameQueueSize(), 1);
  // Frame 1 copies into the frame buffer not shown: released at its breakpoint, no retrace needed.
  EXPECT_EQ(Begin(), (Events{"sleep", "gpu"}));
  EXPECT_EQ(WiiRnd::FrameQueueSize(), 0);
  TheWiiRnd.EndDrawing();
  // Frame 2 copies into the frame buffer on screen: the graphics processor stays halted at its
  // breakpoint until a retrace has flipped the display to frame 1's.
  EXPECT_EQ(Begin(), (Events{"sleep", "gpu", "retrace"}));
  EXPECT_EQ(WiiRnd::DisplayFrameBuffer(), TheWiiRnd.Xfb(1));
  EXPECT_EQ(WiiRnd::FrameQueueSize(), 0);
  TheWiiRnd.EndDrawing();
  EXPECT_EQ(Begin(), (Events{"sleep", "gpu", "retrace"}));
  EXPECT_EQ(WiiRnd::DisplayFrameBuffer(), TheWiiRnd.Xfb(0));
  TheWiiRnd.EndDrawing();
}

TEST_F(Pacing, WithTwoFramesBufferedAFrameStartWaitsOnlyWhenTwoFramesAreUnreleased) {
  SetFramesBuffered(2);
  Frame();
  EXPECT_EQ(Begin(), Events{});
  TheWiiRnd.EndDrawing();
  EXPECT_EQ(WiiRnd::FrameQueueSize(), 2);
  // Frame 1's release wakes the main thread; the graphics processor runs on to frame 2's end,
  // whose frame buffer is on screen.
  EXPECT_EQ(Begin(), (Events{"sleep", "gpu"}));
  EXPECT_EQ(WiiRnd::FrameQueueSize(), 1);
  EXPECT_TRUE(GXHostGpuHalted());
  TheWiiRnd.EndDrawing();
  // Frames 2 and 3 wait: frame 2 goes with the retrace that flips to frame 1.
  EXPECT_EQ(Begin(), (Events{"sleep", "retrace"}));
  EXPECT_EQ(WiiRnd::FrameQueueSize(), 1);
  TheWiiRnd.EndDrawing();
}

TEST_F(Pacing, TheDisplayFlipsOncePerFinishedFrameAndAtMostOnceAPerRetrace) {
  Frame();
  Frame();
  GXHostStepGpu();
  // Frame 2 waits at its breakpoint for frame 1's flip; retraces without finished frames change nothing.
  ASSERT_TRUE(GXHostGpuHalted());
  VIHostRetrace();
  EXPECT_EQ(VIHostShownFrameBuffer(), TheWiiRnd.Xfb(1));
  EXPECT_FALSE(GXHostGpuHalted());
  GXHostStepGpu();
  VIHostRetrace();
  EXPECT_EQ(VIHostShownFrameBuffer(), TheWiiRnd.Xfb(0));
  VIHostRetrace();
  VIHostRetrace();
  EXPECT_EQ(VIHostShownFrameBuffer(), TheWiiRnd.Xfb(0));
}

TEST_F(Pacing, FramesBufferedKeepsToWhatTheQueueHolds) {
  struct Case {
    int asked, taken;
    bool notice;
  } cases[] = {{0, 1, true}, {-4, 1, true}, {1, 1, false}, {2, 2, false}, {9, 9, false}, {10, 9, true}, {100, 9, true}};
  for (const Case& c : cases) {
    NoticeCatcher notices;
    SetFramesBuffered(c.asked);
    EXPECT_EQ(TheWiiRnd.FramesBuffered(), c.taken) << c.asked;
    EXPECT_EQ(notices.Count() > 0, c.notice) << c.asked;
  }
  {
    NoticeCatcher notices;
    DataArray* bare = new DataArray(2);
    bare->Node(1) = Symbol("frames_buffered");
    EXPECT_EQ(TheWiiRnd.Handle(bare, false).Int(), 0);
    bare->Release();
    EXPECT_TRUE(notices.Saw("frames_buffered takes a number"));
    EXPECT_EQ(TheWiiRnd.FramesBuffered(), 9);
  }
  // Nine frames ahead the main thread runs on the ten records, and sleeps at the tenth.
  SetFramesBuffered(9);
  for (int i = 0; i < 9; i++) {
    EXPECT_EQ(Begin(), Events{}) << i;
    TheWiiRnd.EndDrawing();
  }
  EXPECT_EQ(WiiRnd::FrameQueueSize(), 9);
  EXPECT_EQ(Begin(), (Events{"sleep", "gpu"}));
  TheWiiRnd.EndDrawing();
}

TEST_F(Pacing, TriFrameIsRefusedOnAPalConsoleInInterlacedMode) {
  auto triFrame = [](int on) {
    DataArray* msg = new DataArray(3);
    msg->Node(1) = Symbol("tri_frame");
    msg->Node(2) = DataNode(on);
    TheWiiRnd.Handle(msg, false);
    msg->Release();
  };
  triFrame(1);
  EXPECT_TRUE(TheWiiRnd.TriFrameRendering());
  triFrame(0);
  VISetTvFormat(VI_PAL);
  triFrame(1);
  EXPECT_FALSE(TheWiiRnd.TriFrameRendering());
  DataArray* other = new DataArray(2);
  other->Node(1) = Symbol("no_such_message");
  EXPECT_EQ(TheWiiRnd.Handle(other, false).Type(), kDataUnhandled);
  other->Release();
}

TEST_F(Pacing, ABlockHandedToTheDelayedFreeIsFreedAtTheSecondFollowingFrameStart) {
  Frame();
  TheWiiRnd.BeginDrawing();
  auto* block = static_cast<uint8_t*>(MemAlloc(64, 32));
  TheWiiRnd.SyncFree(block);
  TheWiiRnd.SyncFree(nullptr);
  EXPECT_EQ(WiiRnd::PendingFrees(false), 1);
  TheWiiRnd.EndDrawing();
  TheWiiRnd.BeginDrawing();
  // Still there at the next frame start: the graphics processor may read it yet.
  EXPECT_EQ(WiiRnd::PendingFrees(true), 1);
  block[63] = 1;
  TheWiiRnd.EndDrawing();
  TheWiiRnd.BeginDrawing();
  EXPECT_EQ(WiiRnd::PendingFrees(true), 0);
  EXPECT_EQ(WiiRnd::PendingFrees(false), 0);
  TheWiiRnd.EndDrawing();
}

TEST_F(Pacing, BetweenPreInitAndInitFramesAreQueuedWithoutTouchingTheArenasOrTheDelayedFree) {
  TheWiiRnd.ResetForTest();
  TheWiiRnd.BeginDrawing();  // before PreInit: nothing at all
  TheWiiRnd.EndDrawing();
  EXPECT_EQ(WiiRnd::FrameQueueSize(), 0);
  TheWiiRnd.PreInit();
  const GPUQueue* before = GPUMem;
  TheWiiRnd.SyncFree(MemAlloc(16, 32));
  Frame();
  EXPECT_EQ(WiiRnd::FrameQueueSize(), 1);
  EXPECT_EQ(GPUMem, before);
  EXPECT_EQ(WiiRnd::PendingFrees(false), 1);
  // Init's textures take the place of those made before it, whose memory waits as well.
  TheWiiRnd.Init();
  int handed = WiiRnd::PendingFrees(false);
  EXPECT_GE(handed, 1);
  Frame();
  EXPECT_EQ(WiiRnd::PendingFrees(false), 0);
  EXPECT_EQ(WiiRnd::PendingFrees(true), handed);
}

TEST_F(Pacing, PointTestsReadTheDepthOnceTheWorldIsDrawnAndGoWithTheirFlare) {
  auto* flare = new RndFlare;
  TheWiiRnd.BeginDrawing();
  // In front of the default camera, which looks down y.
  TheWiiRnd.TestPoint(Vector3(0, 100, 0), flare);
  ASSERT_EQ(TheWiiRnd.PointTests().size(), 1u);
  TheWiiRnd.EndDrawing();
  ASSERT_EQ(TheWiiRnd.WiiPointTests().size(), 1u);
  EXPECT_FALSE(flare->TestDone());
  // The next world's end puts the token in the commands; the graphics processor reaching it
  // resolves the test against the depth it finds (nothing drawn: the far plane).
  Frame();
  GXHostStepGpu();
  EXPECT_TRUE(flare->TestDone());
  EXPECT_TRUE(flare->Visible());
  // A flare that goes takes its test with it, before the handler can reach it again.
  TheWiiRnd.BeginDrawing();
  TheWiiRnd.TestPoint(Vector3(0, 100, 0), flare);
  TheWiiRnd.EndDrawing();
  ASSERT_EQ(TheWiiRnd.WiiPointTests().size(), 1u);
  delete flare;
  EXPECT_TRUE(TheWiiRnd.WiiPointTests().empty());
  EXPECT_TRUE(TheWiiRnd.PointTests().empty());
  Frame();
  GXHostStepGpu();
}
