// Rnd: the renderer, one object for the whole run (TheRnd), named "rnd" for scripts. Its
// start-up in two steps (PreInit registers every renderer class in a fixed order and makes the
// defaults; Init once the configuration is whole), its settings, the frame (begin and end of
// drawing, the world pass and the post-processor chain, the drawables drawn before the clear,
// flare point tests), screen-space drawing helpers, the debug overlays it feeds, and its script
// messages. The console back-end derives it and overrides the drawing; this base draws nothing.
#pragma once

#include <list>
#include <memory>
#include <vector>

#include "math/Color.h"
#include "math/Vec.h"
#include "platform/Timer.h"
#include "render/ProcCounter.h"
#include "render/RndOverlay.h"
#include "script/ObjPtr.h"

namespace Cvn {
struct Rect;
}  // namespace Cvn
class PostProcessor;
class RndCam;
class RndConsole;
class RndDrawable;
class RndEnviron;
class FlareTestState;
class RndFlare;
class RndLight;
class RndMat;
class RndTex;

class Rnd : public virtual Cvn::Object, public RndOverlay::Callback {
  OBJ_CLASS_NAMED("Rnd")

  enum Aspect { kSquare = 0, kRegular = 1, kWidescreen = 2, kLetterbox = 3 };
  enum DefaultTextureType {
    kDefaultTexBlack = 0,
    kDefaultTexWhite = 1,
    kDefaultTexWhiteTransparent = 2,
    kDefaultTexFlatNormal = 3,
    kDefaultTexGradient = 4,
    kDefaultTexHueStrip = 5,
    kDefaultTexCheckerboard = 6,
    kNumDefaultTextures = 7,
  };

  // A flare's occlusion test, queued while the world is drawn and resolved by the back-end. It
  // holds the flare's test state rather than the flare: a copy resolved after the flare has gone
  // writes into that state alone.
  struct PointTest {
    int x;  // screen pixels
    int y;
    int z;  // the depth-buffer value to compare with
    std::shared_ptr<FlareTestState> flare;
    // Whether this is a test of that flare.
    bool For(const RndFlare* f) const;
  };

  // One step of the start-up's class registration: a factory under its class name, or a class's
  // own initialisation; a step whose class is not built into this program has neither.
  struct ClassStep {
    const char* mName;
    Cvn::Object::NewObjectFunc* mFactory;
    void (*mInit)();
  };
  // Every step, in the order the start-up runs them.
  static const std::vector<ClassStep>& ClassSteps();

  Rnd();
  // Releases the drawables drawn before the clear and forgets the processors and point tests;
  // the defaults stay.
  ~Rnd() override;

  // ---- What the back-end overrides, in this order -------------------------------------------
  // Names itself "rnd", reads the settings of "rnd", registers the classes, hooks the overlays,
  // makes the defaults.
  virtual void PreInit();
  // "rnd" "timer_stats" shows the timers.
  virtual void Init();
  virtual void ReInit() {}
  virtual void Terminate();
  virtual void SetClearColor(const Cvn::Color& color);
  // Writes the front buffer as a BMP file of that name in the program's output folder.
  virtual void ScreenDump(const char* file);
  // ScreenDump to the first of base_1.bmp, base_2.bmp ... not there yet.
  virtual void ScreenDumpUnique(const char* base);
  // In screen pixels; the base draws nothing.
  virtual void DrawRect(const Cvn::Rect& rect, const Cvn::Color& color, RndMat* mat, const Cvn::Color* c2,
                        const Cvn::Color* c3) {}
  // In screen pixels; answers where the next line starts (the base: the position itself).
  virtual Vector2& DrawString(const char* text, const Vector2& pos, const Cvn::Color& color, bool markup);
  virtual void DrawLine(const Vector3& a, const Vector3& b, const Cvn::Color& color, bool flag) {}
  virtual void BeginDrawing();
  // Closes the world pass if nobody did, then ends the frame.
  virtual void EndDrawing();
  virtual void MakeDrawTarget() {}
  virtual void SetSync(int sync) { mSync = sync; }
  virtual void ReleaseOwnership() {}
  virtual void AcquireOwnership() {}
  virtual void SetShadowMap(RndTex* tex, RndCam* cam, const Cvn::Color* color) {}
  virtual void SetGSTiming(bool on) { mGSTiming = on; }
  virtual void CaptureNextGpuFrame() {}
  // Drops every queued test of the flare.
  virtual void RemovePointTest(RndFlare* flare);
  virtual void SetAspect(Aspect aspect) { mAspect = aspect; }
  // The screen's height over its width for the aspect.
  virtual float YRatio();
  virtual RndTex* GetShadowMap() { return nullptr; }
  virtual RndCam* GetShadowCam() { return nullptr; }
  virtual void SetShrinkToSafeArea(bool on) { mShrinkToSafeArea = on; }
  virtual bool GetOverscan() const { return false; }
  virtual void SetOverscan(bool on) {}
  virtual void ConfigureRenderMode() {}
  virtual void ChangeYScale(bool on) {}
  virtual void SetInGame(bool on) { mInGame = on; }
  // No occlusion queries here: -1, 0, 0.
  virtual int BeginQuery(RndDrawable* d) { return -1; }
  virtual int EndQuery(int query) { return 0; }
  virtual int VisibleSets(std::vector<RndDrawable*>& visible, std::vector<RndDrawable*>& hidden) { return 0; }
  // Each runs the post-processors in order, unless post-processing is suppressed.
  virtual void DoWorldBegin();
  virtual void DoWorldEnd();
  virtual void DoPostProcess();
  // Draws the pre-clear drawables, the current camera selected again after them.
  virtual void DrawPreClear();
  // The callback of "rate", "heap" and "timers".
  float UpdateOverlay(RndOverlay* overlay, float y) override;
  virtual bool CanModal(bool fatal) { return false; }
  virtual void ModalDraw(bool fatal, const char* text) {}
  // The video mode as the back-end finds it; without one, NTSC and interlaced.
  virtual bool GetProgressiveScan() { return false; }
  virtual bool Ntsc() { return true; }

  // ---- The frame -------------------------------------------------------------------------------
  // Closes the world pass once a frame: the processors' EndWorld, then their DoPost.
  void EndWorld();
  // Kept in ascending order of priority, equal priorities in the order they came; the list
  // holds no ownership. Unregistering removes every entry of the processor.
  void RegisterPostProcessor(PostProcessor* proc);
  void UnregisterPostProcessor(PostProcessor* proc);
  const std::vector<PostProcessor*>& PostProcessors() const { return mPostProcessors; }
  // Kept in draw order, each once; a deleted drawable leaves by itself.
  void AddPreClearDraw(RndDrawable* d);
  void RemovePreClearDraw(RndDrawable* d);
  const ObjPtrList<RndDrawable>& PreClearDraws() const { return mPreClearDraws; }
  // Queues a test of the world point for the flare, or marks it tested and hidden at once when
  // the point is off screen, out of depth or the camera draws into a texture.
  void TestPoint(const Vector3& pos, RndFlare* flare);
  const std::list<PointTest>& PointTests() const { return mPointTests; }
  // In screen units (0 to 1 across the screen), through DrawRect and DrawString.
  void DrawRectScreen(const Cvn::Rect& rect, const Cvn::Color& color, RndMat* mat, const Cvn::Color* c2,
                      const Cvn::Color* c3);
  Vector2& DrawStringScreen(const char* text, const Vector2& pos, const Cvn::Color& color);
  // A message on screen outside the frame loop, word-wrapped at 90 columns; with wait, until a
  // button (button 11 when fatal) is pressed.
  void Modal(bool fatal, char* message, bool wait);
  // The first base_N.bmp (N from 1) that is not in the output folder.
  static const char* UniqueFileName(const char* base);

  void SetProcAndLock(bool on) { mProcCounter.SetProcAndLock(on); }
  bool ProcAndLock() const { return mProcCounter.ProcAndLock(); }
  // Inside a frame the next one does all its work; outside, the last mask gains bit 1.
  void ResetProcCounter();
  ProcCounter& GetProcCounter() { return mProcCounter; }
  int ProcCmds() const { return mProcCmds; }
  int LastProcCmds() const { return mLastProcCmds; }

  // ---- Defaults, overlays, settings --------------------------------------------------------
  // (Re)makes the default camera, environment, light, materials and textures through the
  // factories of their classes; a class not registered leaves its default null.
  void CreateDefaults();
  RndCam* DefaultCam() const { return mDefaultCam.Ptr(); }
  RndEnviron* DefaultEnv() const { return mDefaultEnv.Ptr(); }
  RndLight* DefaultLight() const { return mDefaultLight.Ptr(); }
  RndMat* DefaultMat(int i = 0) const { return mDefaultMat[i].Ptr(); }
  // As the texture factory made it; the texture class gives it its pixels.
  RndTex* DefaultTex(DefaultTextureType type) const { return mDefaultTex[type].Ptr(); }

  // The script console, made at PreInit; it shows only in a development build.
  void ShowConsole(bool show);
  bool ConsoleShowing() const;
  RndConsole* Console() const { return mConsole; }
  bool ShowTimers() const;
  void SetShowTimers(bool show, bool verbose);
  bool TimersVerbose() const { return mTimersVerbose; }

  int Width() const { return mWidth; }
  int Height() const { return mHeight; }
  int Bpp() const { return mBpp; }
  int Sync() const { return mSync; }
  const Cvn::Color& ClearColor() const { return mClearColor; }
  Aspect GetAspect() const { return mAspect; }
  bool InGame() const { return mInGame; }
  bool ShrinkToSafeArea() const { return mShrinkToSafeArea; }
  bool GSTiming() const { return mGSTiming; }
  int FrameCount() const { return mFrameCount; }
  bool Drawing() const { return mDrawing; }
  bool WorldEnded() const { return mWorldEnded; }
  bool PostProcsSuppressed() const { return mPostProcsSuppressed; }
  // The pass being drawn: 0 for ordinary drawing; characters draw only their shadows in the
  // special passes 2 and 3, and nothing in pass 4.
  int DrawPass() const { return mDrawPass; }
  void SetDrawPass(int pass) { mDrawPass = pass; }
  // The stroke font of "rnd" "font" (the configuration's own array): element c + 1 is the glyph
  // of character c.
  DataArray* Font() const { return mFont; }
  const Timer& FrameTimer() const { return mFrameTimer; }

 protected:
  // The back-end's frame start in its light form leaves the world closed.
  void SetWorldEnded(bool ended) { mWorldEnded = ended; }
  // The back-end's own screen (the console's is 608 x 456 on every TV), and the clear colour's
  // alpha, which its frame start clears.
  void SetScreenSize(int width, int height) { mWidth = width, mHeight = height; }
  void SetClearAlpha(float alpha) { mClearColor.a = alpha; }

 private:
  void SetupFont();
  void CreateDefaultMat(int i);
  RndTex* CreateDefaultTexture(DefaultTextureType type);
  void UpdateRate();
  void UpdateHeap();
  float DrawTimers(float y);
  static void TerminateCallback();

  DataNode OnSetClearColor(DataArray* msg);
  DataNode OnSetClearColorPacked(DataArray* msg);
  DataNode OnSetDofTint(DataArray* msg);
  DataNode OnToggleOverlay(DataArray* msg);
  DataNode OnShowOverlay(DataArray* msg);
  DataNode OnOverlayShowing(DataArray* msg);
  DataNode OnReflect(DataArray* msg);
  DataNode OnToggleHeap(DataArray* msg);
  DataNode OnToggleTimers(DataArray* msg);
  DataNode OnFixVertOrder(DataArray* msg);

  Cvn::Color mClearColor;
  int mWidth;
  int mHeight;
  int mBpp;
  int mFrameCount;
  Timer mFrameTimer;
  RndOverlay* mTimersOverlay;
  RndOverlay* mRateOverlay;
  RndOverlay* mHeapOverlay;
  RndOverlay* mStatsOverlay;
  RndConsole* mConsole;
  // Owned, and let go of should someone else delete one.
  ObjPtr<RndMat> mDefaultMat[3];
  ObjPtr<RndCam> mDefaultCam;
  ObjPtr<RndEnviron> mDefaultEnv;
  ObjPtr<RndLight> mDefaultLight;
  ObjPtr<RndTex> mDefaultTex[kNumDefaultTextures];
  float mRateTotal;  // frame milliseconds since the last rate line
  int mRateCount;    // frames until the next rate line
  const char* mRateSuffix;
  DataArray* mFont;
  int mSync;
  bool mGSTiming;
  bool mShowSafeArea;
  bool mDrawing;
  bool mWorldEnded;
  Aspect mAspect;
  bool mShrinkToSafeArea;
  bool mInGame;
  bool mTimersVerbose;
  bool mPostProcsSuppressed;
  std::list<PointTest> mPointTests;
  std::vector<PostProcessor*> mPostProcessors;
  ObjPtrList<RndDrawable> mPreClearDraws;
  ProcCounter mProcCounter;
  int mProcCmds;
  int mLastProcCmds;
  int mDrawPass = 0;
};

// Set by the back-end when it is made; null where no renderer exists (the lower layers' tests).
extern Rnd* TheRnd;
