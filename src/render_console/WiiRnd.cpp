// WiiRnd: start-up, the frame, the frame queue and its interrupt handlers, the delayed free,
// point tests, statistics and the renderer's script messages.
//
// The pacing, as the handlers keep it: each ended frame is a record in the queue with the FIFO
// position where its drawing ends; the graphics processor halts at the head record's position
// (the breakpoint) and raises OnGXBreakpoint. There the frame is released at once, unless the
// frame buffer it will copy into is on screen: then the graphics processor stays halted until
// the next retrace has flipped the display (OnVIPreRetrace flips once per finished frame,
// OnVIPostRetrace releases). A released frame wakes the main thread, which starts a frame only
// while at most frames_buffered - 1 ended frames are unreleased. The main thread touches the
// queue only with interrupts disabled; the handlers run under the same lock.
#include "render_console/WiiRnd.h"

#include <algorithm>
#include <cstring>
#include <xmmintrin.h>

#include "platform/Debug.h"
#include "platform/PlatformMgr.h"
#include "render/DOFProc.h"
#include "render/Flare.h"
#include "render/RndOverlay.h"
#include "render/TexRenderer.h"
#include "render_console/GPUQueue.h"
#include "render_console/WiiCam.h"
#include "render_console/WiiDOFProc.h"
#include "render_console/WiiEnv.h"
#include "render_console/WiiLight.h"
#include "render_console/WiiMat.h"
#include "render_console/WiiPostProc.h"
#include "render_console/WiiSplitPostProc.h"
#include "render_console/WiiMesh.h"
#include "render_console/WiiMultiMesh.h"
#include "render_console/WiiTex.h"
#include "render_console/WiiTexRenderer.h"
#include "render_console/WiiMovie.h"
#include "render_console/WiiParticleSys.h"
#include "render_console/WiiMovieDisplay.h"
#include "script/DataArray.h"
#include "sdk/gx/GX.h"
#include "sdk/gx/GXHost.h"
#include "sdk/os/OS.h"
#include "sdk/os/OSFont.h"
#include "sdk/vi/VI.h"
#include "sdk/vi/VIHost.h"
#include "util/MakeString.h"
#include "util/MemMgr.h"
#include "util/ServiceLog.h"

WiiRnd TheWiiRnd;
bool gPreInitComplete = false;
bool gInitComplete = false;
NgStats gNgStats[3];
NgStats* TheNgStats = &gNgStats[0];

namespace {

// The frame queue: ten records, never allocated per frame.
struct QueuedFrame {
  void* breakPt;
  void* copyFB;
  QueuedFrame* next;
  int procCmds;
};
constexpr int kQueuedFrames = 10;
QueuedFrame sFrameQueue[kQueuedFrames];
QueuedFrame* sCurrentFrame = nullptr;
QueuedFrame* sFreeFrame = nullptr;
OSThreadQueue sThreadQueue;
bool sBPSet = false;
bool sBPWait = false;
bool sBPGo = false;
int sDoneCount = 0;
void* sDispFB = nullptr;
void* sCopyFB = nullptr;
// Never destroyed: textures may go at the very end of the run.
std::vector<void*>& sDelayedFreeList = *new std::vector<void*>;
std::vector<void*>& sNextFreeList = *new std::vector<void*>;

constexpr uint16_t kPointTestToken = 0x1234;

// "frames_buffered" keeps to what the queue can hold: below 1 the main thread would sleep with
// nobody to wake it, above 9 the ten records would run out.
constexpr int kMinFramesBuffered = 1;
constexpr int kMaxFramesBuffered = kQueuedFrames - 1;

void SetNextGXBreakpoint() {
  QueuedFrame* head = sCurrentFrame;
  if (head) {
    sCurrentFrame = head->next;
    head->next = sFreeFrame;
    sFreeFrame = head;
  }
  OSWakeupThread(&sThreadQueue);
  if (!sCurrentFrame) {
    GXDisableBreakPt();
    sBPSet = false;
  } else {
    GXEnableBreakPt(sCurrentFrame->breakPt);
  }
}

void OnGXBreakpoint() {
  sDoneCount++;
  if (sCurrentFrame && sCurrentFrame->copyFB == sDispFB) {
    sBPWait = true;
  } else {
    SetNextGXBreakpoint();
  }
}

void SwapFrameBuffer() { sDispFB = sDispFB == TheWiiRnd.Xfb(0) ? TheWiiRnd.Xfb(1) : TheWiiRnd.Xfb(0); }

void OnVIPreRetrace(uint32_t) {
  if (sDoneCount >= 1) {
    sDoneCount--;
    SwapFrameBuffer();
    VISetNextFrameBuffer(sDispFB);
    VIFlush();
    sBPGo = true;
  }
}

void OnVIPostRetrace(uint32_t) {
  if (sBPWait && sBPGo) {
    sBPWait = false;
    sBPGo = false;
    SetNextGXBreakpoint();
  }
}

void OnDrawSync(uint16_t token) {
  if (token == kPointTestToken) TheWiiRnd.DoPointTests();
}

}  // namespace

// The console back-end is the renderer the layers below reach, through TheRnd and as the
// platform's renderer.
WiiRnd::WiiRnd() {
  TheRnd = this;
  SetPlatformRnd(this);
  Rnd::SetClearColor(Cvn::Color(0, 0, 0, 0));
}

void WiiRnd::WiiPreInit() {
  ServiceLog("WiiRnd::WiiPreInit");
  Rnd::PreInit();
  Cvn::Object::RegisterFactory(Symbol("Tex"), WiiTex::NewObject);
  WiiMat::PreInit();
  WiiParticleSys::Init();
  WiiMovie::Init();
  // Meshes made before Init (texts, lines) are the console's already; Init sets up the rest.
  Cvn::Object::RegisterFactory(Symbol("Mesh"), WiiMesh::NewObject);
  WiiPostProc::PreInit();
}

void WiiRnd::Init() {
  PreInit();
  SetScreenSize(608, 456);
  TheDebug.SetModalCallback(WiiModal);
  LCEnable();
  GXReInit(false);
  MemFree(mFontData);
  OSHostResetFont();
  mFontData = MemAlloc(int(OS_FONT_SIZE_ANSI), 32);
  if (mFontData) OSInitFont(static_cast<OSFontHeader*>(mFontData));
  // Scene files name the neutral classes and get the console's; the classes not built yet
  // (meshes, multi-meshes, particles, post-processing) join in this order as they come.
  Cvn::Object::RegisterFactory(Symbol("Cam"), WiiCam::NewObject);
  Cvn::Object::RegisterFactory(Symbol("Environ"), WiiEnviron::NewObject);
  Cvn::Object::RegisterFactory(Symbol("Light"), WiiLight::NewObject);
  WiiMat::Init();
  Cvn::Object::RegisterFactory(Symbol("TexRenderer"), WiiTexRenderer::NewObject);
  WiiPostProc::Init();
  Cvn::Object::RegisterFactory(Symbol("DOFProc"), WiiDOFProc::NewObject);
  WiiMesh::Init();
  Cvn::Object::RegisterFactory(Symbol("MultiMesh"), WiiMultiMesh::NewObject);
  CreateDefaults();
  gGPUMem[0].Init();
  GPUQueue::Swap();
  gGPUMem[1].Init();
  GPUQueue::Swap();
  delete mAlleyColorTex;
  delete mAlleyDepthTex;
  mAlleyColorTex = new WiiTex;
  mAlleyColorTex->SetBitmap(128, 256, 16, RndTex::kRendered, false, nullptr);
  mAlleyColorTex->DisableFiltering(true);
  mAlleyDepthTex = new WiiTex;
  mAlleyDepthTex->SetBitmap(128, 256, 24, RndTex::kDepthVolumeMap, false, nullptr);
  mAlleyDepthTex->DisableFiltering(true);
  gInitComplete = true;
  mUnblank = true;
  SetMovieDisplay(&TheWiiMovieDisplay);
  delete mSplitPostProc;
  mSplitPostProc = new WiiSplitPostProc;
  Rnd::Init();
  DOFProc::Init();
  // "host_shot" and the window read what the renderer copies out.
}

void WiiRnd::Terminate() {
  delete mSplitPostProc;
  mSplitPostProc = nullptr;
  RndPostProc::Reset();
  WiiPostProc::Terminate();
  // Its textures wait in the delayed free emptied below.
  DOFProc::Terminate();
  delete mAlleyColorTex;
  delete mAlleyDepthTex;
  mAlleyColorTex = mAlleyDepthTex = nullptr;
  WiiMat::Terminate();
  WiiMesh::Terminate();
  // What waits in the delayed free goes once the graphics processor has drawn everything.
  if (gPreInitComplete) GXDrawDone();
  for (void* p : sNextFreeList) MemFree(p);
  for (void* p : sDelayedFreeList) MemFree(p);
  sNextFreeList.clear();
  sDelayedFreeList.clear();
  MemFree(mFifoMem);
  MemFree(mXfb[0]);
  MemFree(mXfb[1]);
  OSHostResetFont();
  MemFree(mFontData);
  mFifoMem = mXfb[0] = mXfb[1] = mFontData = nullptr;
  Rnd::Terminate();
}

void WiiRnd::InstallFrameQueue() {
  GXSetBreakPtCallback(OnGXBreakpoint);
  VISetPreRetraceCallback(OnVIPreRetrace);
  VISetPostRetraceCallback(OnVIPostRetrace);
  bool level = OSDisableInterrupts();
  sDispFB = mXfb[0];
  sCopyFB = mXfb[1];
  sBPSet = sBPWait = sBPGo = false;
  sDoneCount = 0;
  OSInitThreadQueue(&sThreadQueue);
  sCurrentFrame = nullptr;
  sFreeFrame = &sFrameQueue[0];
  for (int i = 0; i < kQueuedFrames; i++) sFrameQueue[i].next = i + 1 < kQueuedFrames ? &sFrameQueue[i + 1] : nullptr;
  OSRestoreInterrupts(level);
}

void WiiRnd::InstallDrawSync() { GXSetDrawSyncCallback(OnDrawSync); }

// ---- The frame ----------------------------------------------------------------------------------

int WiiRnd::FrameQueueSize() {
  int n = 0;
  for (QueuedFrame* f = sCurrentFrame; f; f = f->next) n++;
  return n;
}

void* WiiRnd::DisplayFrameBuffer() { return sDispFB; }

void* WiiRnd::CopyFrameBuffer() { return sCopyFB; }

void WiiRnd::SetFrameDepthAndCopyClear() {
  GXSetZMode(GX_TRUE, GX_LEQUAL, GX_TRUE);
  GXSetColorUpdate(GX_TRUE);
  GXSetAlphaUpdate(GX_TRUE);
  auto byte = [](float v) { return uint8_t(std::clamp(v * 256.0f, 0.0f, 255.0f)); };
  const Cvn::Color& c = ClearColor();
  GXSetCopyClear(GXColor{byte(c.r), byte(c.g), byte(c.b), byte(c.a)}, 0xFFFFFF);
}

// Frames nobody sees (the null executor, the retraces unpaced: a pumped headless run) may fill
// the queue: waiting for the graphics thread to catch up each frame would only add its wake-ups
// to the main thread's time. Stepped by hand, the pacing is the one asked for.
int WiiRnd::PacedFrames() const {
  bool unseen = !VIHostPaced() && !GXHostManualGpu() && GXHostRunningExecutor() == kGXHostNull;
  return unseen ? kMaxFramesBuffered : mFramesBuffered;
}

void WiiRnd::Pace() {
  bool level = OSDisableInterrupts();
  if (FrameQueueSize() > PacedFrames() - 1) OSSleepThread(&sThreadQueue);
  OSRestoreInterrupts(level);
}

void WiiRnd::Unblank() {
  if (!mUnblank) return;
  VISetBlack(false);
  VIFlush();
  mUnblank = false;
}

void WiiRnd::ClearSwapTables() {
  for (int i = 0; i < GX_MAX_TEVSTAGE; i++) GXSetTevSwapMode(i, GX_TEV_SWAP0, GX_TEV_SWAP0);
}

// What a texture renderer drew while the null executor ran kept no pixels: one that draws only
// when changed (a composed print) draws again once OpenGL runs the frames.
void WiiRnd::RedrawTargetsAfterNullFrames() {
  const GXHostExecutorKind running = GXHostRunningExecutor();
  if (running == kGXHostGL && mLastExecutor == kGXHostNull) {
    for (RndDrawable* d : PreClearDraws()) {
      if (auto* r = dynamic_cast<RndTexRenderer*>(d)) r->SetDirty();
    }
  }
  mLastExecutor = running;
}

void WiiRnd::BeginDrawing() {
  ThePlatformMgr.InitGQR();
  SetClearAlpha(0);
  if (!gPreInitComplete) return;
  SetFrameDepthAndCopyClear();
  Pace();
  Unblank();
  if (!gInitComplete) return;
  GetProcCounter().SetEvenOddDisabled(!InGame());
  ResetStats();
  SyncDestroy();
  GPUQueue::Swap();
  GPUMem->Begin();
  Rnd::BeginDrawing();
  ClearSwapTables();
  GXInvalidateTexAll();
  WiiMat::sCurrent = nullptr;
  WiiPostProc::Reset();
  RedrawTargetsAfterNullFrames();
  DrawPreClear();
  mInWorld = true;
  DoWorldBegin();
}

void WiiRnd::BeginDrawing(bool light) {
  if (!light) {
    BeginDrawing();
    return;
  }
  if (!gPreInitComplete) return;
  if (!gInitComplete) {
    SetFrameDepthAndCopyClear();
    Unblank();
    if (Sync() != 0) VIWaitForRetrace();
    return;
  }
  Unblank();
  Pace();
  SyncDestroy();
  GPUQueue::Swap();
  GPUMem->Begin();
  Rnd::BeginDrawing();
  WiiMat::sCurrent = nullptr;
  ClearSwapTables();
  // No world end and no post-processing in this frame.
  SetWorldEnded(true);
}

void WiiRnd::EndDrawing() {
  ServiceLog("WiiRnd::EndDrawing");
  // No frame queue exists before the video set-up.
  if (!gPreInitComplete) return;
  if (gInitComplete) {
    Rnd::EndDrawing();
    GPUMem->End();
    // The draw-sync handler reads the list on the graphics thread.
    bool level = OSDisableInterrupts();
    if (mPointTestsDone) {
      mPointTestsDone = false;
      mPointTests.clear();
    }
    // A flare keeps one test, its newest: frames without a test pass would pile them up.
    for (const PointTest& t : PointTests()) {
      auto same = std::find_if(mPointTests.begin(), mPointTests.end(),
                               [&](const PointTest& o) { return o.flare == t.flare; });
      if (same != mPointTests.end()) *same = t;
      else mPointTests.push_back(t);
    }
    OSRestoreInterrupts(level);
  }
  void* writePtr = nullptr;
  GXGetFifoPtrs(GXGetCPUFifo(), nullptr, &writePtr);
  bool level = OSDisableInterrupts();
  QueuedFrame* f = sFreeFrame;
  if (f) {
    sFreeFrame = f->next;
    f->breakPt = writePtr;
    f->copyFB = sCopyFB;
    f->next = nullptr;
    f->procCmds = TheWiiRnd.ProcCmds();
    QueuedFrame** tail = &sCurrentFrame;
    while (*tail) tail = &(*tail)->next;
    *tail = f;
  }
  OSRestoreInterrupts(level);
  if (f && !sBPSet) {
    sBPSet = true;
    GXEnableBreakPt(writePtr);
  }
  CopyBuffer();
  sCopyFB = sCopyFB == mXfb[0] ? mXfb[1] : mXfb[0];
  VIHostPoll();
  // A window on the manual clock: the time moves by the retraces the graphics thread runs as it
  // halts at each frame's end, which would race the next pass's reads of the clock. The next pass
  // begins once the frame is released, as it mostly is by then, so it reads the same time in
  // every run however loaded the machine.
  if (OSManualClock() && VIHostWindowShown() && !GXHostManualGpu() && VIHostHaltsRetrace()) {
    level = OSDisableInterrupts();
    while (FrameQueueSize() > 0) OSSleepThread(&sThreadQueue);
    OSRestoreInterrupts(level);
  }
}

void WiiRnd::CopyBuffer() {
  GXSetCopyFilter(mRenderMode.aa, mRenderMode.sample_pattern, GX_TRUE, mRenderMode.vfilter);
  GXCopyDisp(sCopyFB, GX_TRUE);
  GXSetCopyFilter(GX_FALSE, nullptr, GX_FALSE, nullptr);
}

void WiiRnd::SetSync(int sync) { Rnd::SetSync(sync); }

void WiiRnd::SyncFree(void* p) {
  if (p) sDelayedFreeList.push_back(p);
}

int WiiRnd::PendingFrees(bool nextStart) { return int(nextStart ? sNextFreeList.size() : sDelayedFreeList.size()); }

void WiiRnd::SyncDestroy() {
  for (void* p : sNextFreeList) MemFree(p);
  sNextFreeList.clear();
  sNextFreeList.swap(sDelayedFreeList);
}

// ---- World end, post-processing, point tests ----------------------------------------------------

void WiiRnd::DoWorldEnd() {
  if (ProcCmds() & 4) GXSetDrawSync(kPointTestToken);
  ClearSwapTables();
  Rnd::DoWorldEnd();
}

void WiiRnd::DoPostProcess() {
  Rnd::DoPostProcess();
  mInWorld = false;
  // What the compositor finished goes on the screen; with every processor switched off the
  // frame stays as drawn, since no picture was finished from it.
  if (mSplitPostProc && !PostProcsSuppressed()) mSplitPostProc->DrawFinalTex();
  WiiMat::sCurrent = nullptr;
}

WiiTex* WiiRnd::PostProcessTexture() const {
  return mSplitPostProc && mSplitPostProc->FinalCaptured() ? mSplitPostProc->FinalTex() : nullptr;
}

void WiiRnd::DoPointTests() {
  // A depth test finds the point visible when what was drawn lies farther than it; an area test
  // takes the whole rectangle as visible.
  for (PointTest& t : mPointTests) {
    if (!t.flare) continue;
    bool visible = false;
    if (t.flare->PointTest()) {
      uint32_t z = 0;
      GXPeekZ(uint16_t(std::clamp(t.x, 0, 0xFFFF)), uint16_t(std::clamp(t.y, 0, 0xFFFF)), &z);
      visible = z > uint32_t(t.z);
    }
    t.flare->Resolve(visible);
  }
  mPointTestsDone = true;
}

void WiiRnd::RemovePointTest(RndFlare* flare) {
  bool level = OSDisableInterrupts();
  std::erase_if(mPointTests, [flare](const PointTest& t) { return t.For(flare); });
  OSRestoreInterrupts(level);
  Rnd::RemovePointTest(flare);
}

void WiiRnd::InvalidateTextureCache() { GXInvalidateTexAll(); }

// ---- Script messages ------------------------------------------------------------------------------

DataNode WiiRnd::OnTriFrame(DataArray* msg) {
  if (msg->Size() < 3) {
    TheDebug.Notify(kNoticeRnd, "tri_frame takes a number");
    return DataNode(0);
  }
  SetTriFrameRendering(msg->Int(2) != 0);
  return DataNode(0);
}

DataNode WiiRnd::OnFramesBuffered(DataArray* msg) {
  if (msg->Size() < 3) {
    TheDebug.Notify(kNoticeRnd, "frames_buffered takes a number");
    return DataNode(0);
  }
  int n = msg->Int(2);
  if (n < kMinFramesBuffered || n > kMaxFramesBuffered) {
    TheDebug.Notify(kNoticeRnd, "frames_buffered %d is outside %d to %d; %d is taken", n, kMinFramesBuffered,
                    kMaxFramesBuffered, std::clamp(n, kMinFramesBuffered, kMaxFramesBuffered));
    n = std::clamp(n, kMinFramesBuffered, kMaxFramesBuffered);
  }
  mFramesBuffered = n;
  return DataNode(0);
}

BEGIN_HANDLERS(WiiRnd)
  HANDLE(tri_frame, OnTriFrame)
  HANDLE(frames_buffered, OnFramesBuffered)
  HANDLE_SUPERCLASS(Rnd)
END_HANDLERS

void WiiRnd::SetTriFrameRendering(bool on) {
  // A PAL console in interlaced mode keeps the two-frame cycle.
  if (VIGetTvFormat() == VI_PAL && !mProgressive) return;
  GetProcCounter().SetTriFrameRendering(on);
}

// ---- Statistics ---------------------------------------------------------------------------------

void WiiRnd::ResetStats() {
  int bits = ProcCmds();
  NgStats* s = bits == 1 || bits == 7 ? &gNgStats[0] : bits == 4 ? &gNgStats[1] : &gNgStats[2];
  std::memset(s, 0, sizeof(*s));
  TheNgStats = s;
}

float WiiRnd::UpdateOverlay(RndOverlay* overlay, float y) {
  static const char* const kNames[] = {"faces", "parts", "part_sys", "reg_meshes", "mut_meshes",
                                       "bones", "mats",  "cams",     "lights",     "multimesh"};
  if (!overlay || overlay != RndOverlay::Find(Symbol("stats"), false)) return Rnd::UpdateOverlay(overlay, y);
  overlay->Clear();
  const int* a = &gNgStats[0].faces;
  const int* b = &gNgStats[1].faces;
  for (int i = 0; i < 10; i++) {
    if (ProcCmds() == 7) overlay->Print(MakeString("%s %d\n", kNames[i], a[i]));
    else overlay->Print(MakeString("%s %d %d\n", kNames[i], a[i], b[i]));
  }
  TheNgStats = &gNgStats[2];
  return y;
}

// ---- Matrices -----------------------------------------------------------------------------------

void WiiRnd::MakeWiiMtx(const Transform& t, Mtx out) {
  // A row stored whole: the matrix goes straight to the state calls, which read it a row at a
  // time, and element stores had not landed by then.
  for (int i = 0; i < 3; i++) _mm_storeu_ps(out[i], _mm_setr_ps(t.m.x[i], t.m.y[i], t.m.z[i], t.v[i]));
}

void WiiRnd::MakeWiiMtxTex(const Transform& t, bool centred, Mtx out) {
  const Vector3 &x = t.m.x, &y = t.m.y;
  float c0, c1, c2;
  if (centred) {
    float px = -t.v.x - 0.5f, py = t.v.y - 0.5f;
    c0 = px * x.x + py * -y.x + 0.5f;
    c1 = px * -x.y + py * y.y + 0.5f;
    c2 = 1.0f;
  } else {
    c0 = t.v.x, c1 = t.v.y, c2 = t.v.z;
  }
  out[0][0] = x.x, out[0][1] = -y.x, out[0][2] = c0, out[0][3] = 0;
  out[1][0] = -x.y, out[1][1] = y.y, out[1][2] = c1, out[1][3] = 0;
  out[2][0] = 0, out[2][1] = 0, out[2][2] = c2, out[2][3] = 0;
}

// ---- Tests --------------------------------------------------------------------------------------

void WiiRnd::ResetForTest() {
  bool level = OSDisableInterrupts();
  sCurrentFrame = nullptr;
  sFreeFrame = nullptr;
  sBPSet = sBPWait = sBPGo = false;
  sDoneCount = 0;
  sDispFB = sCopyFB = nullptr;
  OSRestoreInterrupts(level);
  GXDisableBreakPt();
  GXSetBreakPtCallback(nullptr);
  GXSetDrawSyncCallback(nullptr);
  VISetPreRetraceCallback(nullptr);
  VISetPostRetraceCallback(nullptr);
  // The delayed free is emptied there, once the graphics processor has drawn.
  Terminate();
  mPreInitDone = false;
  gPreInitComplete = gInitComplete = false;
  mUnblank = true;
  mFramesBuffered = 1;
  GetProcCounter().SetTriFrameRendering(false);
  mOverscan = false;
  mInWorld = false;
  mPointTests.clear();
  mPointTestsDone = false;
  mRenderMode = GXRenderModeObj();
}
