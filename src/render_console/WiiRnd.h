// WiiRnd: the console's renderer. It turns the renderer's frames into graphics-processor and
// video-interface work, keeps the main thread at most "frames_buffered" frames ahead of the
// graphics processor, owns the video set-up (render mode, frame buffers, FIFO, overscan,
// projections) and the per-frame delayed free, and draws for the platform layer: the boot splash,
// the disc-error screen, the HOME menu and its icons.
#pragma once

#include <cstdint>
#include <vector>

#include "math/Mtx.h"
#include "platform/DiscErrorMgrWii.h"
#include "platform/HomeMenu.h"
#include "platform/PlatformRnd.h"
#include "render/Rnd.h"
#include "script/DataArray.h"
#include "sdk/gx/GXHost.h"
#include "sdk/gx/GXStruct.h"

class DataArray;
class RndOverlay;
class WiiSplitPostProc;
class WiiTex;

// The statistics the drawing code counts, one record per kind of frame.
struct NgStats {
  int faces, parts, partSys, regMeshes, mutMeshes, bones, mats, cams, lights, multiMesh;
  int spare;
};
extern NgStats gNgStats[3];
extern NgStats* TheNgStats;

class WiiRnd : public Rnd, public PlatformRnd, public HomeMenu::Callback, public DiscErrorMgrWii::Callback {
 public:
  // Hands itself down to the layers below as their renderer; the clear colour starts black.
  WiiRnd();
  // "tri_frame" and "frames_buffered", then the renderer's own messages.
  DataNode Handle(DataArray* msg, bool warn) override;

  // The renderer's start-up before anything loads: the core's, then the console's texture.
  void WiiPreInit();
  // The video set-up (once): render mode, frame buffers, FIFO, the interrupt handlers. The boot
  // splash calls it before the engine exists.
  void PreInit() override;
  void Init() override;
  void Terminate() override;

  // A full frame: pacing, the per-frame memory, the frame state.
  void BeginDrawing() override;
  // With `light` a frame of the platform layer's own (HOME menu, disc error, keyboard).
  void BeginDrawing(bool light) override;
  // Queues the frame for the graphics processor and copies it to a video frame buffer.
  void EndDrawing() override;
  void SetSync(int sync) override;
  // Frees the block two frame starts from now, when the graphics processor no longer reads it.
  void SyncFree(void* p);
  void SyncDestroy();
  void SetTriFrameRendering(bool on);
  bool TriFrameRendering() { return GetProcCounter().TriFrameRendering(); }
  void DoWorldEnd() override;
  void DoPostProcess() override;
  // Runs from the draw-sync interrupt once the world is drawn.
  void DoPointTests();
  // The flare's tests go from the back-end's list too: the handler must not reach a deleted flare.
  void RemovePointTest(RndFlare* flare) override;
  void InvalidateTextureCache();
  void ResetStats();
  // Every colour stage unswapped.
  void ClearSwapTables();
  void RedrawTargetsAfterNullFrames();
  // The compositor's finished picture of the frame before (the post-processing passes' previous
  // picture), or null before Init.
  WiiTex* PostProcessTexture() const;
  WiiSplitPostProc* SplitPostProc() const { return mSplitPostProc; }
  // The statistics overlay's text; the others go to the renderer's own.
  float UpdateOverlay(RndOverlay* overlay, float y) override;

  // Engine transforms as the graphics library's matrices (the transposed rotation with the
  // translation in the fourth column), and as a texture matrix (centred with the flag).
  static void MakeWiiMtx(const Transform& t, Mtx out);
  static void MakeWiiMtxTex(const Transform& t, bool centred, Mtx out);

  // ---- Video (the render mode, overscan, projections) -------------------------------------------
  void ConfigureRenderMode() override;
  // The renderer's GPU state back after another module drew; `wait` waits two retraces.
  void GXReInit(bool wait) override;
  // Draws frames_buffered + 1 whole frames so that every queued frame takes the new scale.
  void ChangeYScale(bool blank) override;
  bool Ntsc() override;
  float YRatio() override;
  bool GetProgressiveScan() override { return mProgressive; }
  void SetOverscan(bool on) override { mOverscan = on; }
  bool GetOverscan() const override { return mOverscan; }
  // The 608-wide projection while the world draws, the whole frame buffer's otherwise.
  void SetOrthoProj();
  void SetFullScrProj() override;

  // ---- Immediate drawing (screen pixels, outside the material system but for DrawRect's) ----------
  // A quad of one colour, or a horizontal (c2) or vertical (c3) gradient, through the material's
  // passes (the default material without depth testing when none is given).
  void DrawRect(const Cvn::Rect& rect, const Cvn::Color& color, RndMat* mat, const Cvn::Color* c2,
                const Cvn::Color* c3) override;
  // The text in the console font, glyphs at half their width and three quarters of their height,
  // added over what is there; answers the pen position after it (x the widest line's end, y a line
  // below the last). With `draw` false it only measures.
  Vector2& DrawString(const char* text, const Vector2& pos, const Cvn::Color& color, bool draw) override;
  // Under the current projection and material state.
  void DrawLine(const Vector3& a, const Vector3& b, const Cvn::Color& color, bool flag) override;
  // 0 means the whole width (608 while the world draws) or height; the caller set the state.
  void DrawQuad(int w, int h);
  // Corners (x0, y0) and (x1, y1).
  void DrawQuad(const Cvn::Rect& corners);
  bool CanModal(bool fatal) override { return true; }
  // The message over a dark screen, shown at once outside the frame queue.
  void ModalDraw(bool fatal, const char* text) override;
  virtual void ClearBuffer() {}
  // The crowd's impostors draw in the top-left 128 x 256 of the frame buffer: its colour and depth
  // are saved before and put back after.
  void PrepareRenderAlley();
  void RestoreRenderAlley();
  WiiTex* AlleyColorTex() const { return mAlleyColorTex; }
  WiiTex* AlleyDepthTex() const { return mAlleyDepthTex; }
  // The ROM font as loaded at Init, or null.
  const void* FontData() const { return mFontData; }

  // ---- Drawing for the platform layer ------------------------------------------------------------
  void DrawBlackBackground() override;
  // The texture over the rectangle in frame pixels, modulated by white with the alpha.
  void DrawTexture(const TPLTexture& texture, float x, float y, float w, float h, uint8_t alpha) override;
  int FrameWidth() const override { return mRenderMode.fbWidth ? mRenderMode.fbWidth : Width(); }
  int FrameHeight() const override { return mRenderMode.efbHeight ? mRenderMode.efbHeight : Height(); }
  void SetOtherThreadDraws(bool on) override { mOtherThreadDraws = on; }
  bool OtherThreadDraws() const { return mOtherThreadDraws; }
  // Waits until the graphics processor has drawn what was recorded, so that memory it reads
  // (a picture about to be freed) can go.
  void DrawDone() override;
  void HomeMenuDraw() override;
  void HomeMenuBannedDraw(short alpha, void* palette) override;
  void SDIconDraw(short alpha, void* palette) override;
  void HomeMenuClose(bool) override;
  // The screen may dim while the player fetches the disc.
  void DiscErrorStart() override;
  void DiscErrorDraw(void* picture) override;
  int TexturesDrawn() const { return mTexturesDrawn; }

  // ---- What tests and the host read ---------------------------------------------------------------
  const GXRenderModeObj& RenderMode() const { return mRenderMode; }
  void* Xfb(int i) const { return mXfb[i & 1]; }
  int FramesBuffered() const { return mFramesBuffered; }
  bool InWorld() const { return mInWorld; }
  bool PreInitDone() const { return mPreInitDone; }
  const std::vector<PointTest>& WiiPointTests() const { return mPointTests; }
  // Ended frames the graphics processor has not released.
  static int FrameQueueSize();
  // The frame buffers shown and copied into next.
  static void* DisplayFrameBuffer();
  static void* CopyFrameBuffer();
  // Blocks waiting in the delayed free: handed over this frame, and freed at the next frame start.
  static int PendingFrees(bool nextStart);
  // Back to the state before PreInit, for tests: the frame queue, the pacing flags, the handlers.
  void ResetForTest();

 private:
  void CopyBuffer();
  void SetDispCopy();
  // The frame queue emptied and the pacing handlers installed (the end of PreInit), and the
  // draw-sync handler (GXReInit).
  void InstallFrameQueue();
  void InstallDrawSync();
  void DrawIcon(short alpha, void* palette, bool right);
  void SetFrameDepthAndCopyClear();
  void Unblank();
  void Pace();
  int PacedFrames() const;
  DataNode OnTriFrame(DataArray* msg);
  DataNode OnFramesBuffered(DataArray* msg);

  GXRenderModeObj mRenderMode = {};
  void* mXfb[2] = {nullptr, nullptr};
  bool mUnblank = true;
  // The executor that ran the last frame begun.
  GXHostExecutorKind mLastExecutor = kGXHostGL;
  void* mFifoMem = nullptr;
  GXFifoObj* mFifo = nullptr;
  Mtx44 mOrtho = {};
  Mtx44 mOrtho608 = {};
  Mtx mIdentity = {};
  void* mFontData = nullptr;
  WiiTex* mAlleyColorTex = nullptr;
  WiiTex* mAlleyDepthTex = nullptr;
  WiiSplitPostProc* mSplitPostProc = nullptr;
  float mSavedProj[7] = {};
  float mSavedViewport[6] = {};
  bool mProgressive = false;
  bool mInWorld = false;
  bool mOverscan = false;
  bool mOverscanSuspended = false;
  bool mPreInitDone = false;
  std::vector<PointTest> mPointTests;
  bool mPointTestsDone = false;
  int mFramesBuffered = 1;
  bool mOtherThreadDraws = false;
  int mTexturesDrawn = 0;

  friend class WiiOrthoProj;
};

extern WiiRnd TheWiiRnd;
// The debug module's modal callback: the renderer's modal message.
void WiiModal(bool& fatal, char* message, bool wait);
extern bool gPreInitComplete;
extern bool gInitComplete;

// Sets the orthographic projection for a scope and puts the one before back.
class WiiOrthoProj {
 public:
  WiiOrthoProj();
  ~WiiOrthoProj();
  WiiOrthoProj(const WiiOrthoProj&) = delete;
  WiiOrthoProj& operator=(const WiiOrthoProj&) = delete;

 private:
  float mSaved[7];
};
