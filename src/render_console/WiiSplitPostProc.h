// WiiSplitPostProc: spreads one displayed picture over several video frames and puts the finished
// picture on the screen. The renderer's process-command mask gives each frame bits 1 (draw the
// world), 2 (post-process and finish the picture) and 4 (add to the world): 7 when slicing is
// off, else the cycles 1, 6 or 1, 4, 2. The world's colour and depth are saved on the frames that
// draw it and restored on those that do not; the finished picture is saved after the passes and
// drawn to the screen, through the current settings' colour transform, refraction and
// kaleidoscope, at the end of every frame. It is also the "previous picture" the passes read.
#pragma once

#include "render/PostProc.h"

class WiiPostProc;
class WiiTex;

class WiiSplitPostProc : public PostProcessor {
 public:
  // Sized by the frame buffer's height; registers itself with the renderer.
  WiiSplitPostProc();
  ~WiiSplitPostProc() override;
  WiiSplitPostProc(const WiiSplitPostProc&) = delete;
  WiiSplitPostProc& operator=(const WiiSplitPostProc&) = delete;

  void BeginWorld() override;
  void EndWorld() override {}
  void DoPost() override;
  float Priority() override { return 10.0f; }

  // The final picture to the frame buffer, stretched to the configured frame size.
  void DrawFinalTex();
  // Colour and depth of the saved world, through a depth texture.
  void DrawWorldTex();
  // Only the saved world's colour, as a background.
  void DrawWorldColorTex();

  WiiTex* WorldColorTex() const { return mWorldColor; }
  WiiTex* WorldDepthTex() const { return mWorldDepth; }
  WiiTex* FinalTex() const { return mFinal; }
  bool WorldCaptured() const { return mWorldCaptured; }
  bool FinalCaptured() const { return mFinalCaptured; }

 private:
  // The post-processor whose stages draw the final picture, or null.
  static WiiPostProc* FinalPasses();
  void CaptureFinal();

  WiiTex* mWorldColor;
  WiiTex* mWorldDepth;
  WiiTex* mFinal;
  bool mWorldCaptured = false;
  bool mFinalCaptured = false;
  // Whether the final picture goes back on the frame buffer: not when it was taken from it this
  // frame and nothing would change it.
  bool mFinalDrawn = false;
};
