// Rnd: start-up and its class table, the defaults, the frame and the post-processor chain,
// pre-clear drawables, point tests, screen-space helpers, the modal message, the overlays it
// feeds, and the "rnd" script messages.
#include "render/Rnd.h"

#include "render/Bitmap.h"
#include "render/Blur.h"
#include "render/CubeTex.h"
#include "render/Movie.h"
#include "render/Tex.h"
#include "render/TexRenderer.h"
#include "render/Utl.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "math/Geo.h"
#include "platform/AutoTimer.h"
#include "platform/Debug.h"
#include "platform/File.h"
#include "platform/HostWatch.h"
#include "platform/Joypad.h"
#include "platform/JoypadWii.h"
#include "platform/Keyboard.h"
#include "platform/System.h"
#include "render/AnimFilter.h"
#include "render/Cam.h"
#include "render/CamAnim.h"
#include "render/Console.h"
#include "render/DOFProc.h"
#include "render/Dir.h"
#include "render/Distort.h"
#include "render/Draw.h"
#include "render/Env.h"
#include "render/EnvAnim.h"
#include "render/Flare.h"
#include "render/Font.h"
#include "render/Fur.h"
#include "render/Graph.h"
#include "render/HiResScreen.h"
#include "render/Generator.h"
#include "render/Group.h"
#include "render/Line.h"
#include "render/Lit.h"
#include "render/LightAnim.h"
#include "render/Mat.h"
#include "render/MatAnim.h"
#include "render/Mesh.h"
#include "render/MeshAnim.h"
#include "render/MeshDeform.h"
#include "render/MultiMesh.h"
#include "render/Morph.h"
#include "render/ParticleSys.h"
#include "render/ParticleSysAnim.h"
#include "render/PostProc.h"
#include "render/PostProcBlendTask.h"
#include "render/ScreenMask.h"
#include "render/Set.h"
#include "render/Splash.h"
#include "render/TexBlender.h"
#include "render/Text.h"
#include "render/EventTrigger.h"
#include "render/PropAnim.h"
#include "render/Trans.h"
#include "render/TransAnim.h"
#include "render/TransArray.h"
#include "render/Utl.h"
#include "render/UtlMesh.h"
#include "render/UtlScale.h"
#include "render/Wind.h"
#include "script/DataArray.h"
#include "script/Dir.h"
#include "script/PropSync.h"
#include "util/FileStream.h"
#include "util/MakeString.h"
#include "util/MemMgr.h"
#include "util/Option.h"
#include "util/ServiceLog.h"

// Takes the renderer from start-up through its frames to shutdown. PreInit reads the configuration
// and runs the class table before it looks up the overlays and makes the default objects, because
// both depend on what the table sets up. A frame runs from BeginDrawing to EndDrawing; EndWorld
// runs the post-processors once in between, and the flag mWorldEnded keeps a second call from
// running them again. Flare tests queued by TestPoint last until the next BeginDrawing clears
// them. The overlays call back into UpdateOverlay for their contents, and scripts reach the same
// setters through the handler table at the end.
Rnd* TheRnd = nullptr;

namespace {
#ifdef ZORA_DEVELOPMENT
constexpr bool kDevelopmentBuild = true;
#else
constexpr bool kDevelopmentBuild = false;
#endif
// The heap the heap overlay shows.
int gCurHeap = 0;
// Four blanks, as wide as " gs " and " cpu", so the rate line keeps its length whichever suffix it
// carries.
const char* const kNoSuffix = "    ";
}  // namespace

// The order is fixed: a later class's factory and initialisation take their places here as the
// class is built. The console back-end registers its own classes under the same names afterwards.
const std::vector<Rnd::ClassStep>& Rnd::ClassSteps() {
  // A row holds either a factory or an initialiser. PreInit uses the name of a factory row as the
  // class name to register, while the name of an initialiser row goes just to the service log.
  static const std::vector<ClassStep> sSteps = {
      {"DOFProc", DOFProc::NewObject, nullptr},
      {"Fur", RndFur::NewObject, nullptr},
      {"RndTransformable::Init", nullptr, RndTransformable::Init},
      {"Set", RndSet::NewObject, nullptr},
      {"AnimFilter", RndAnimFilter::NewObject, nullptr},
      {"Flare", RndFlare::NewObject, nullptr},
      {"Blur", RndBlur::NewObject, nullptr},
      {"Cam", RndCam::NewObject, nullptr},
      {"Mesh", RndMesh::NewObject, nullptr},
      {"MeshDeform", RndMeshDeform::NewObject, nullptr},
      {"RndText::Init", nullptr, RndText::Init},
      {"Font", RndFont::NewObject, nullptr},
      {"Environ", RndEnviron::NewObject, nullptr},
      {"Mat", RndMat::NewObject, nullptr},
      {"Tex", nullptr, RndTex::Init},
      {"CubeTex", nullptr, RndCubeTex::Init},
      {"Movie", nullptr, RndMovie::Init},
      {"Light", RndLight::NewObject, nullptr},
      {"TransAnim", RndTransAnim::NewObject, nullptr},
      {"LightAnim", RndLightAnim::NewObject, nullptr},
      {"MeshAnim", RndMeshAnim::NewObject, nullptr},
      {"MatAnim", RndMatAnim::NewObject, nullptr},
      {"TransArray", RndTransArray::NewObject, nullptr},
      {"Line", RndLine::NewObject, nullptr},
      {"Generator", RndGenerator::NewObject, nullptr},
      {"ParticleSys", RndParticleSys::NewObject, nullptr},
      {"ParticleSysAnim", RndParticleSysAnim::NewObject, nullptr},
      {"MultiMesh", RndMultiMesh::NewObject, nullptr},
      {"RndMultiMeshProxy", RndMultiMeshProxy::NewObject, nullptr},
      {"Morph", RndMorph::NewObject, nullptr},
      {"CamAnim", RndCamAnim::NewObject, nullptr},
      {"EnvAnim", RndEnvAnim::NewObject, nullptr},
      {"Trans", RndTransformable::NewObject, nullptr},
      {"Group", RndGroup::NewObject, nullptr},
      {"RndDir", RndDir::NewObject, nullptr},
      {"TexBlendController", RndTexBlendController::NewObject, nullptr},
      {"TexBlender", RndTexBlender::NewObject, nullptr},
      {"TexRenderer", RndTexRenderer::NewObject, nullptr},
      {"ScreenMask", RndScreenMask::NewObject, nullptr},
      {"PostProc", RndPostProc::NewObject, nullptr},
      {"Distort", RndDistort::NewObject, nullptr},
      {"RndOverlay::Init", nullptr, RndOverlay::Init},
      {"PropAnim", RndPropAnim::NewObject, nullptr},
      {"EventTrigger::Init", nullptr, EventTrigger::Init},
      {"PostProcBlendTask::Init", nullptr, PostProcBlendTask::Init},
      {"RndWind::Init", nullptr, RndWind::Init},
      {"InitShaderOptions", nullptr, InitShaderOptions},
  };
  return sSteps;
}

// The size and depth set here stand when there is no rnd configuration. mWorldEnded starts true,
// so an EndWorld before the first BeginDrawing does nothing, and the overlay, console and font
// pointers stay null until PreInit, which is why their users test them.
Rnd::Rnd()
    : mClearColor(0.3f, 0.3f, 0.3f, 1.0f),
      mWidth(640),
      mHeight(480),
      mBpp(16),
      mFrameCount(0),
      mTimersOverlay(nullptr),
      mRateOverlay(nullptr),
      mHeapOverlay(nullptr),
      mStatsOverlay(nullptr),
      mConsole(nullptr),
      mDefaultMat{ObjPtr<RndMat>(this), ObjPtr<RndMat>(this), ObjPtr<RndMat>(this)},
      mDefaultCam(this),
      mDefaultEnv(this),
      mDefaultLight(this),
      mRateTotal(0),
      mRateCount(6),
      mRateSuffix(kNoSuffix),
      mFont(nullptr),
      mSync(1),
      mGSTiming(false),
      mShowSafeArea(false),
      mDrawing(false),
      mWorldEnded(true),
      mAspect(kRegular),
      mShrinkToSafeArea(true),
      mInGame(false),
      mTimersVerbose(false),
      mPostProcsSuppressed(false),
      mPreClearDraws(this),
      mProcCmds(7),
      mLastProcCmds(7) {}

// Static renderers end after the debug module: the exit callback is left to find no renderer.
Rnd::~Rnd() {
  mPreClearDraws.clear();
  mPostProcessors.clear();
  mPointTests.clear();
  // Cleared just when it points here, so the end of one renderer does not unhook another that has
  // taken its place.
  if (TheRnd == this) TheRnd = nullptr;
}

// ---- Start-up ---------------------------------------------------------------------------------

void Rnd::PreInit() {
  ServiceLog("Rnd::PreInit");
  SetName("rnd", ObjectDir::sMainDir);
  // Removed before it is added, so that a repeated PreInit leaves a single entry for the callback.
  TheDebug.RemoveExitCallback(TerminateCallback);
  TheDebug.AddExitCallback(TerminateCallback);
  if (DataArray* cfg = SystemConfig("rnd")) {
    cfg->FindData("bpp", mBpp, false);
    cfg->FindData("height", mHeight, false);
    cfg->FindData("width", mWidth, false);
    cfg->FindData("clear_color", mClearColor, false);
    cfg->FindData("sync", mSync, false);
  }
  if (OptionBool("widescreen", false)) mAspect = kWidescreen;
  SetupFont();
  RndGraph::Init();
  RndUtlPreInit();
  // Has to run before the overlay lookup and CreateDefaults below: RndOverlay::Init is one of the
  // rows, and NewDefault returns null for a class that has no factory yet.
  for (const ClassStep& step : ClassSteps()) {
    if (step.mFactory) {
      Cvn::Object::RegisterFactory(step.mName, step.mFactory);
    } else if (step.mInit) {
      step.mInit();
    } else {
      continue;
    }
    ServiceLog("Rnd::PreInit", step.mName);
  }
  // Holds the addresses of the members, so that one loop can fill all four. The order must match
  // names, entry for entry.
  RndOverlay** hooked[] = {&mRateOverlay, &mHeapOverlay, &mStatsOverlay, &mTimersOverlay};
  const char* names[] = {"rate", "heap", "stats", "timers"};
  for (int i = 0; i < 4; i++) {
    *hooked[i] = RndOverlay::Find(names[i], false);
    // A missing overlay leaves its member null, and the code that uses the member checks for that.
    if (*hooked[i]) {
      (*hooked[i])->SetCallback(this);
    } else {
      TheDebug.Notify(kNoticeRnd, "rnd overlays has no %s overlay; the renderer does without it", names[i]);
    }
  }
  // A repeated PreInit would otherwise leak the console of the first one; on the first run the
  // pointer is null and the delete does nothing.
  delete mConsole;
  mConsole = new RndConsole(kDevelopmentBuild);
  mDrawing = false;
  mWorldEnded = true;
  // Timing starts in step with the timers overlay, so this has to follow the lookup that fills
  // mTimersOverlay.
  mGSTiming = ShowTimers();
  CreateDefaults();
  InitParticleSystem();
  RndUtlInit();
  // The on-screen keyboard's pointer reaches further across a wide screen.
  JoypadSetAspectFunc([] { return TheRnd ? int(TheRnd->GetAspect()) : 0; });
}

void Rnd::Init() {
  ServiceLog("Rnd::Init");
  DataArray* cfg = SystemConfig("rnd");
  // Element 0 of the found array is its key and element 1 the value, hence the test for more than
  // one element before Int(1). A non-zero value starts the timers shown and verbose.
  DataArray* stats = cfg ? cfg->FindArray("timer_stats", false) : nullptr;
  if (stats && stats->Size() > 1 && stats->Int(1) != 0) SetShowTimers(true, true);
}

void Rnd::Terminate() {
  delete mConsole;
  mConsole = nullptr;
  // After an explicit Terminate the exit callback must not run the shutdown a second time.
  TheDebug.RemoveExitCallback(TerminateCallback);
  RndOverlay::Terminate();
  RndMultiMesh::Terminate();
  // The overlays have just been shut down, so the pointers are dropped; ShowTimers and
  // UpdateOverlay then treat them as absent.
  mRateOverlay = mHeapOverlay = mStatsOverlay = mTimersOverlay = nullptr;
  DOFProc::Terminate();
  // The font belongs to the configuration, so it is let go here and not released.
  mFont = nullptr;
  SetName(nullptr, nullptr);
}

void Rnd::TerminateCallback() {
  RndUtlTerminate();
  // TheRnd is null once the renderer has been destroyed, and then just the utilities are shut
  // down.
  if (TheRnd) TheRnd->Terminate();
}

// The lower-case letters are the capitals squashed into the lower part of the cell.
void Rnd::SetupFont() {
  DataArray* cfg = SystemConfig("rnd");
  // Borrowed from the configuration. The lower-case glyphs made below are written into this same
  // array.
  mFont = cfg ? cfg->FindArray("font", false) : nullptr;
  if (!mFont) {
    TheDebug.Notify(kNoticeRnd, "the configuration has no rnd font; debug text draws nothing");
    return;
  }
  // The glyph of code c sits at element c + 1, after the key. 'z' is 122, so element 123 must
  // exist and the array needs at least 124 elements. In the message, Size() - 2 is the last code
  // present: 97 elements reach code 95.
  if (mFont->Size() <= 'z' + 1) {
    TheDebug.Notify(kNoticeRnd, "rnd font has glyphs to code %d, not to 122; its lower case is left as it is",
                    mFont->Size() - 2);
    return;
  }
  for (int c = 'A'; c <= 'Z'; c++) {
    // A capital without a glyph array is skipped, and the matching small letter keeps whatever it
    // had.
    if (mFont->Type(c + 1) != kDataArray) continue;
    // A copy of its own, because the strokes are rewritten below and the capital must keep its
    // shape.
    DataArray* glyph = mFont->Array(c + 1)->Clone(true, false);
    for (int k = 0; k < glyph->Size(); k++) {
      if (glyph->Type(k) != kDataArray) continue;
      DataArray* stroke = glyph->Array(k);
      // Scales every second element from index 1 on and leaves the ones between alone: 0 becomes
      // 0.3, 0.5 becomes 0.65 and 1 stays 1, so the glyph loses height at one end and keeps its
      // width.
      for (int j = 1; j < stroke->Size(); j += 2) stroke->Node(j) = DataNode(0.7f * stroke->Float(j) + 0.3f);
    }
    // 'A' is 65 and is read from element 66; its copy goes to element 98, the place of 'a'.
    mFont->Node(c - 'A' + 'a' + 1) = DataNode(glyph, kDataArray);
    // Gives up the reference that came with Clone; the node written above keeps the glyph alive.
    glyph->Release();
  }
}

// ---- Defaults ---------------------------------------------------------------------------------

namespace {
// What the class's factory makes, named in the main directory; null while no class of that name
// is registered.
template <class T>
T* NewDefault(const char* cls, const char* name) {
  if (!Cvn::Object::RegisteredFactory(cls)) return nullptr;
  Cvn::Object* o = Cvn::Object::NewObject(cls);
  T* t = dynamic_cast<T*>(o);
  // The cast also fails when the factory makes an object of some other class. That object is
  // destroyed, so a caller has one failure to test for, a null result.
  if (!t) {
    delete o;
    return nullptr;
  }
  if (name) t->SetName(name, ObjectDir::sMainDir);
  return t;
}
}  // namespace

void Rnd::CreateDefaults() {
  // The old objects go first, because the new ones take the same names in the main directory. On
  // the first run the pointers are null and the deletes do nothing.
  delete mDefaultCam.Ptr();
  delete mDefaultEnv.Ptr();
  delete mDefaultLight.Ptr();
  for (ObjPtr<RndMat>& m : mDefaultMat) delete m.Ptr();
  mDefaultCam = NewDefault<RndCam>("Cam", "[default cam]");
  mDefaultEnv = NewDefault<RndEnviron>("Environ", "[default env]");
  mDefaultLight = NewDefault<RndLight>("Light", "[default lit]");
  if (mDefaultLight) {
    // Parented to the default camera, so the light moves with it.
    mDefaultLight->SetTransParent(mDefaultCam, false);
    if (mDefaultEnv) mDefaultEnv->AddLight(mDefaultLight);
  }
  for (int i = 0; i < 3; i++) CreateDefaultMat(i);
  for (int i = 0; i < kNumDefaultTextures; i++) {
    // Each texture is replaced in its own turn; an entry becomes null when no "Tex" factory is
    // registered.
    delete mDefaultTex[i].Ptr();
    mDefaultTex[i] = CreateDefaultTexture(DefaultTextureType(i));
  }
}

// Set through their properties, so that each change marks the material as its setter would.
void Rnd::CreateDefaultMat(int i) {
  // The three materials differ by index: 0 is prelit and keeps its default blend, 1 is prelit with
  // blend and z_mode set, 2 is not prelit and has blend, a colour and an alpha of 0.2. None of
  // them uses an environment. They get no name, so they are reached through mDefaultMat and not
  // through the directory; DrawTimers draws its bars with number 1.
  RndMat* m = NewDefault<RndMat>("Mat", nullptr);
  mDefaultMat[i] = m;
  if (!m) return;
  m->SetProperty(Symbol("use_environ"), DataNode(0));
  if (i < 2) m->SetProperty(Symbol("prelit"), DataNode(1));
  if (i >= 1) m->SetProperty(Symbol("blend"), DataNode(3));
  if (i == 1) m->SetProperty(Symbol("z_mode"), DataNode(3));
  if (i == 2) {
    m->SetProperty(Symbol("color"), DataNode(0x0000FF));
    m->SetProperty(Symbol("alpha"), DataNode(0.2f));
  }
}

// Made through the factory, so that the back-end's texture class takes them once it is registered.
RndTex* Rnd::CreateDefaultTexture(DefaultTextureType type) {
  RndTex* tex = NewDefault<RndTex>("Tex", nullptr);
  if (!tex) return nullptr;
  RndBitmap bitmap;
  MakeDefaultTextureBitmap(type, bitmap);
  // The bitmap is a local that ends with this method, so the texture must have taken what it needs
  // from it by the time SetBitmap returns.
  tex->SetBitmap(bitmap, nullptr, true);
  return tex;
}

// ---- Settings ---------------------------------------------------------------------------------

void Rnd::SetClearColor(const Cvn::Color& color) {
  ServiceLog("Rnd::SetClearColor");
  mClearColor = color;
}

float Rnd::YRatio() {
  // Height over width, indexed by the aspect value, so the order has to follow the enumeration:
  // 0.75 is 3 to 4 and 0.5625 is 9 to 16. An aspect outside the table gets 0.75.
  static const float kRatios[] = {1.0f, 0.75f, 0.5625f, 0.75f};
  return mAspect >= kSquare && mAspect <= kLetterbox ? kRatios[mAspect] : 0.75f;
}

void Rnd::ShowConsole(bool show) {
  // There is no console before PreInit or after Terminate, and the call then does nothing.
  if (mConsole) mConsole->SetShowing(show);
}

bool Rnd::ConsoleShowing() const { return mConsole && mConsole->Showing(); }

// The overlay itself holds the state; there is no separate flag that could drift from it.
bool Rnd::ShowTimers() const { return mTimersOverlay && mTimersOverlay->Showing(); }

void Rnd::SetShowTimers(bool show, bool verbose) {
  if (mTimersOverlay) {
    mTimersOverlay->SetShowing(show);
    mTimersOverlay->ShowTimer().Restart();
  }
  // Recorded even when there is no timers overlay, and the timing is switched in that case too.
  mTimersVerbose = verbose;
  SetGSTiming(show);
}

// ---- The frame --------------------------------------------------------------------------------

void Rnd::BeginDrawing() {
  ServiceLog("Rnd::BeginDrawing");
  mDrawing = true;
  // Arms EndWorld for this frame.
  mWorldEnded = false;
  mFrameTimer.Restart();
  // Saved before the next line overwrites it, so that last_proc_cmds reports the value of the
  // previous frame. The counter is asked once per frame, here.
  mLastProcCmds = mProcCmds;
  mProcCmds = mProcCounter.ProcCommands();
  // Each frame starts from the default camera and environment, whatever the previous frame left
  // selected.
  if (mDefaultCam) mDefaultCam->Select();
  if (mDefaultEnv) mDefaultEnv->Select(nullptr);
  // Tests belong to a single frame; whatever is still queued from the last one is dropped.
  mPointTests.clear();
  mFrameCount++;
  if (RndPostProc* pp = RndPostProc::Current()) pp->SetBloomColor();
}

void Rnd::EndWorld() {
  // A caller may end the world early and go on to draw things that the post-processors should not
  // touch. The call from EndDrawing then finds the flag set and returns.
  if (mWorldEnded) return;
  // Every processor hears the end of the world before the first one starts its DoPost, which is
  // why these are two passes over the chain and not one.
  DoWorldEnd();
  DoPostProcess();
  mWorldEnded = true;
}

// The console draws over everything else of the frame.
void Rnd::EndDrawing() {
  ServiceLog("Rnd::EndDrawing");
  // Covers frames in which nobody ended the world earlier. It has to come before the console,
  // which would otherwise be drawn into the picture that the processors work on.
  EndWorld();
  if (mConsole) mConsole->Draw();
  mDrawing = false;
}

// Copied first: a processor may register or unregister others while it runs.
void Rnd::DoWorldBegin() {
  if (mPostProcsSuppressed) return;
  // A processor registered during this pass is first called in the next one. One that is
  // unregistered during the pass is still called from the copy, so it has to stay alive until the
  // pass is over.
  std::vector<PostProcessor*> procs = mPostProcessors;
  for (PostProcessor* p : procs) p->BeginWorld();
}

void Rnd::DoWorldEnd() {
  if (mPostProcsSuppressed) return;
  std::vector<PostProcessor*> procs = mPostProcessors;
  for (PostProcessor* p : procs) p->EndWorld();
}

void Rnd::DoPostProcess() {
  if (mPostProcsSuppressed) return;
  std::vector<PostProcessor*> procs = mPostProcessors;
  for (PostProcessor* p : procs) p->DoPost();
}

// Ascending: the depth of field (1.1) and the settings (1.2) run before the compositor (10).
// Priorities are read again at every registration.
void Rnd::RegisterPostProcessor(PostProcessor* proc) {
  if (!proc) return;
  // There is no test for duplicates: a processor registered twice runs twice, and
  // UnregisterPostProcessor removes both entries.
  mPostProcessors.push_back(proc);
  // Each priority is read once and kept beside its processor, so the sort compares fixed values.
  // Equal priorities keep their order and a newcomer goes behind its equals: adding 1.2 to a chain
  // of 1.1 and 10 gives 1.1, 1.2, 10.
  std::vector<std::pair<float, PostProcessor*>> keyed;
  for (PostProcessor* p : mPostProcessors) keyed.emplace_back(p->Priority(), p);
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (size_t i = 0; i < keyed.size(); i++) mPostProcessors[i] = keyed[i].second;
}

void Rnd::UnregisterPostProcessor(PostProcessor* proc) { std::erase(mPostProcessors, proc); }

void Rnd::AddPreClearDraw(RndDrawable* d) {
  // A drawable is listed at most once, so it is drawn once per DrawPreClear.
  if (!d || mPreClearDraws.find(d) != mPreClearDraws.end()) return;
  mPreClearDraws.push_back(d);
  if (mPreClearDraws.size() < 2) return;
  // std::stable_sort needs random access, which a linked list does not offer, so the order is
  // worked out in a vector and written back over the existing entries. Their number does not
  // change, so the iterator cannot run past the end.
  std::vector<RndDrawable*> sorted(mPreClearDraws.begin(), mPreClearDraws.end());
  std::stable_sort(sorted.begin(), sorted.end(), SortDraws);
  auto it = mPreClearDraws.begin();
  for (RndDrawable* s : sorted) mPreClearDraws.Set(it++, s);
}

void Rnd::RemovePreClearDraw(RndDrawable* d) {
  for (auto it = mPreClearDraws.begin(); it != mPreClearDraws.end();) {
    // The iterator moves on through erase's return value, because the erased one is no longer
    // valid.
    it = *it == d ? mPreClearDraws.erase(it) : std::next(it);
  }
}

void Rnd::DrawPreClear() {
  if (mPreClearDraws.empty()) return;
  // Walks a copy, since drawing may add or remove pre-clear drawables.
  ObjPtrList<RndDrawable> draws(mPreClearDraws);
  // Textures drawn where no frame is ever read would never be looked at; their renderers' scripts
  // still hear that they would be.
  if (SystemHostUnseen()) {
    for (RndDrawable* d : draws) {
      // Drawables that are not texture renderers are left out altogether in this case.
      if (auto* r = dynamic_cast<RndTexRenderer*>(d)) r->DrawToTexture(false);
    }
    return;
  }
  // Remembered because a drawable may select a camera of its own. It is selected again below if it
  // is no longer the current one; when there was none, nothing is restored.
  RndCam* cam = RndCam::sCurrent;
  for (RndDrawable* d : draws) {
    if (d) d->DrawPreClear();
  }
  if (cam && RndCam::sCurrent != cam) cam->Select();
}

void Rnd::ResetProcCounter() {
  if (mDrawing) {
    // Within a frame the counter restarts at once. Between frames the low bit of the last value is
    // set instead, turning 4 into 5 and leaving 7 as it is; the next BeginDrawing overwrites it.
    mProcCounter.Reset();
  } else {
    mLastProcCmds |= 1;
  }
}

// ---- Point tests ------------------------------------------------------------------------------

void Rnd::TestPoint(const Vector3& pos, RndFlare* flare) {
  if (!flare) return;
  RndCam* cam = RndCam::sCurrent;
  Vector2 screen;
  // A camera that renders into a texture does not show the point on the screen, so it counts as
  // outside, as does having no camera. The screen position is filled in just on the other path,
  // and the test below checks the camera first so that it is not read without that.
  float depth = cam && !cam->TargetTex() ? cam->WorldToScreen(pos, screen) : 0;
  // Asked as "inside", so that a point of no numbers is outside too.
  const bool inside = cam && !cam->TargetTex() && depth >= cam->NearPlane() && depth <= cam->FarPlane() &&
                      screen.x >= 0 && screen.y >= 0 && screen.x < 1 && screen.y < 1;
  if (!inside) {
    // Answered on the spot: the flare is told that its test is done and that it is hidden, and
    // nothing is queued.
    flare->SetTestDone(true);
    flare->SetVisible(false);
    return;
  }
  // Stored in pixels: (0.5, 0.25) on a 640 by 480 screen becomes (320, 120). Because x and y are
  // below 1, the pixel stays within the screen. The entry keeps the flare's test state and not the
  // flare itself.
  mPointTests.push_back({int(screen.x * float(mWidth)), int(screen.y * float(mHeight)), int(cam->ProjectZ(depth)),
                         flare->TestState()});
}

// A null flare matches no test, so RemovePointTest with null removes nothing.
bool Rnd::PointTest::For(const RndFlare* f) const { return f && flare == f->TestState(); }

void Rnd::RemovePointTest(RndFlare* flare) {
  mPointTests.remove_if([flare](const PointTest& t) { return t.For(flare); });
}

// ---- Drawing helpers --------------------------------------------------------------------------

Vector2& Rnd::DrawString(const char* text, const Vector2& pos, const Cvn::Color& color, bool markup) {
  // One result shared by all calls: the next string overwrites it, so a caller must read the
  // position before it draws again. No text is drawn here, and the position comes back unchanged.
  static Vector2 sNext;
  sNext = pos;
  return sNext;
}

void Rnd::DrawRectScreen(const Cvn::Rect& rect, const Cvn::Color& color, RndMat* mat, const Cvn::Color* c2,
                         const Cvn::Color* c3) {
  float w = float(mWidth), h = float(mHeight);
  // Takes fractions of the screen: x 0.5 and width 0.25 on a 640 pixel screen give 320 and 160.
  DrawRect(Cvn::Rect(rect.x * w, rect.y * h, rect.w * w, rect.h * h), color, mat, c2, c3);
}

Vector2& Rnd::DrawStringScreen(const char* text, const Vector2& pos, const Cvn::Color& color) {
  float w = float(mWidth), h = float(mHeight);
  // The position comes back in pixels and is scaled in place to fractions, so the caller can pass
  // it straight to another screen-space call.
  Vector2& next = DrawString(text, Vector2(pos.x * w, pos.y * h), color, true);
  next.x /= w;
  next.y /= h;
  return next;
}

// ---- Screenshots ------------------------------------------------------------------------------

// The back-end's texture class reads the front buffer; a file that cannot be opened (one outside
// the output folder among them) is passed over without a word.
void Rnd::ScreenDump(const char* file) {
  RndTex* tex = NewDefault<RndTex>("Tex", nullptr);
  if (!tex) return;
  // No size is given; the front-buffer type tells the texture where its picture comes from.
  tex->SetBitmap(0, 0, 0, RndTex::kFrontBuffer, false, nullptr);
  RndBitmap bitmap;
  tex->LockBitmap(bitmap, 1);
  {
    FileStream f(file, FileStream::kWriteOutput, true);
    if (!f.Fail()) bitmap.SaveBmp(&f);
  }
  delete tex;
}

void Rnd::ScreenDumpUnique(const char* base) { ScreenDump(UniqueFileName(base)); }

const char* Rnd::UniqueFileName(const char* base) {
  for (int i = 1;; i++) {
    const char* name = MakeString("%s_%d.bmp", base, i);
    File* f = NewFile(name, kFileWrite | kFileOutput);
    if (!f) return name;
    delete f;
  }
}

// ---- Modal messages ---------------------------------------------------------------------------

namespace {
// Lines end at the source's newlines or at width characters, broken at a blank of the last ten
// when there is one; copying stops two bytes before the end of dst.
void WordWrap(const char* src, int width, char* dst, int size) {
  // n counts the bytes written and lineStart marks where the current output line begins. n never
  // exceeds size - 2, so the terminator at the end has room.
  int n = 0, lineStart = 0;
  while (*src && n < size - 2) {
    char c = *src++;
    dst[n++] = c;
    if (c == '\n') {
      lineStart = n;
      continue;
    }
    if (n - lineStart < width) continue;
    int blank = -1;
    for (int k = n - 1; k >= lineStart && k >= n - 10; k--) {
      if (dst[k] == ' ') {
        blank = k;
        break;
      }
    }
    if (blank >= 0) {
      // The blank itself becomes the newline, so the text does not grow, and the characters after
      // it already belong to the next line. With a width of 90 and a blank at column 85, the new
      // line starts with 4 characters.
      dst[blank] = '\n';
      lineStart = blank + 1;
    } else if (n < size - 2) {
      // With no blank near the end the word is split, which adds a byte; hence the second check
      // for room.
      dst[n++] = '\n';
      lineStart = n;
    }
  }
  dst[n] = 0;
}
}  // namespace

void Rnd::Modal(bool fatal, char* message, bool wait) {
  if (!CanModal(fatal)) return;
  Timer::sSlowFrame = true;
  static const char* const kWaiting = "\n\n-- Waiting on Stack Trace --\n";
  static const char* const kEnded = "\n\n-- Program ended --\n";
  static const char* const kPress = "\n\n-- Press any button to continue --\n";
  // Not waiting takes precedence over fatal: a fatal message shown without waiting says that the
  // stack trace is still to come, and the ended text appears when it is shown with waiting.
  const char* trailer = !wait ? kWaiting : fatal ? kEnded : kPress;
  // Room kept for the trailer after the wrapped text.
  char text[4096 + 64];
  // A null message is treated as empty, which leaves just the trailer.
  WordWrap(message ? message : "", 90, text, 4096);
  // strncat adds its terminator beyond the count it is given, so one byte is held back for it.
  std::strncat(text, trailer, sizeof(text) - std::strlen(text) - 1);
  // The console is hidden while the message is up, and the last line of the method puts it back as
  // it was.
  bool console = ConsoleShowing();
  ShowConsole(false);
  if (TheSplasher) TheSplasher->Suspend();
  ModalDraw(fatal, text);
  if (wait) {
    // A fatal message accepts a single button bit, any other message accepts every bit. The
    // message is drawn again on each round until an accepted button comes in.
    uint32_t awaited = fatal ? 0x800 : ~0u;
    while (!(JoypadPollForButton(-1) & awaited)) {
      KeyboardPoll();
      ModalDraw(fatal, text);
    }
    ShowConsole(false);
    ModalDraw(fatal, "");
  }
  if (TheSplasher) TheSplasher->Resume();
  ShowConsole(console);
}

// ---- Overlays ---------------------------------------------------------------------------------

float Rnd::UpdateOverlay(RndOverlay* overlay, float y) {
  // Has to come first: with a null argument and no rate overlay the comparison below would match,
  // and UpdateRate would write through a null pointer.
  if (!overlay) return y;
  if (overlay == mRateOverlay) {
    UpdateRate();
  } else if (overlay == mHeapOverlay) {
    UpdateHeap();
  } else if (overlay == mTimersOverlay) {
    // The timers draw themselves and return the position below their last label. The rate and heap
    // branches write text into their overlay instead, so y goes back unchanged.
    return DrawTimers(y);
  }
  return y;
}

void Rnd::UpdateRate() {
  mRateTotal += mFrameTimer.GetLastMs();
  Timer* cpu = AutoTimer::GetTimer("cpu");
  Timer* gs = AutoTimer::GetTimer("gs");
  // Names the slower side when gs takes longer than 16.7 ms, about one frame at 60 per second: gs
  // if it exceeds cpu by more than 0.1 ms, cpu otherwise. The last slow frame of the group
  // decides, since a quick one leaves the suffix alone.
  if (cpu && gs && gs->GetLastMs() > 16.7f) mRateSuffix = gs->GetLastMs() > cpu->GetLastMs() + 0.1f ? " gs " : " cpu";
  if (--mRateCount > 0) return;
  // Six frames in mRateTotal milliseconds make 6000 / total frames per second, rounded: 100.2 ms
  // gives 60 and 200 ms gives 30. The 6000 belongs to the count of 6 below, so the two must change
  // together. A total of zero prints 0 and avoids the division.
  int rate = mRateTotal == 0 ? 0 : int(6000.0f / mRateTotal + 0.5f);
  *mRateOverlay << "rate:" << rate << mRateSuffix << "\n";
  mRateCount = 6;
  mRateTotal = 0;
  mRateSuffix = kNoSuffix;
}

void Rnd::UpdateHeap() {
  // OnToggleHeap shares this index; one beyond the present heaps falls back to the first.
  if (gCurHeap >= MemNumHeaps()) gCurHeap = 0;
  int blocks = 0, free = 0, largest = 0;
  MemFreeBlockStats(gCurHeap, blocks, free, largest);
  *mHeapOverlay << MakeString(" [%s] free:%d big:%d frag:%d total:%d\n", MemHeapName(gCurHeap), free / 1024,
                              largest / 1024, blocks, MemHeapSize(gCurHeap));
}

float Rnd::DrawTimers(float y) {
  static const Symbol kTimerScript("timer_script");
  DataArray* cfg = SystemConfig("rnd");
  // Element 0 is the key, so the script runs from element 1, each time the overlay is drawn.
  if (DataArray* script = cfg ? cfg->FindArray(kTimerScript, false) : nullptr) script->ExecuteScript(1, nullptr, nullptr, 0);
  if (mTimersVerbose) AutoTimer::CollectTimerStats();
  // All in fractions of the screen. At 0.019 per millisecond the panel's width of 0.95 stands for
  // 50 ms, and a bar is lower than its row so that a gap remains between timers.
  constexpr float kMsWidth = 0.019f, kRow = 0.045f, kBar = 0.0268f, kLeft = 0.025f;
  int n = 0;
  // The same Draw test is used here, for the bars and for the labels, so the panel's height and
  // the rows of the three loops agree.
  for (auto& t : AutoTimer::sTimers) n += t.first.Draw() ? 1 : 0;
  const float height = float(n) * kRow;
  RndMat* mat = mDefaultMat[1];
  DrawRectScreen(Cvn::Rect(kLeft, y, 0.95f, height), Cvn::Color(0, 0, 0, 0.5f), mat, nullptr, nullptr);
  const Cvn::Color grey(0.5f, 0.5f, 0.5f, 1), red(0.5f, 0, 0, 1), cyan(0, 0.5f, 0.5f, 1), white(1, 1, 1, 1);
  int row = 0;
  for (auto& [t, stats] : AutoTimer::sTimers) {
    if (!t.Draw()) continue;
    float ry = y + float(row++) * kRow;
    float last = t.GetLastMs(), budget = t.Budget(), x = kLeft;
    // A budget of 0 means that none is set. With a budget of 10 ms and a time of 12 ms, grey
    // covers 0.19 from the left edge, red the next 0.038, and x ends at 0.253.
    if (budget != 0 && last > budget) {
      DrawRectScreen(Cvn::Rect(x, ry, budget * kMsWidth, kBar), grey, mat, nullptr, nullptr);
      x += budget * kMsWidth;
      DrawRectScreen(Cvn::Rect(x, ry, (last - budget) * kMsWidth, kBar), red, mat, nullptr, nullptr);
      x += (last - budget) * kMsWidth;
    } else {
      DrawRectScreen(Cvn::Rect(x, ry, last * kMsWidth, kBar), grey, mat, nullptr, nullptr);
      x += last * kMsWidth;
    }
    // x stands at the end of the current time, so the cyan part runs on from there to the worst
    // time.
    if (t.GetWorstMs() > last) {
      DrawRectScreen(Cvn::Rect(x, ry, (t.GetWorstMs() - last) * kMsWidth, kBar), cyan, mat, nullptr, nullptr);
    }
  }
  // Marks every 5 ms from 0 to 45 over the full height of the panel.
  for (int k = 0; k < 10; k++) {
    DrawRectScreen(Cvn::Rect(kLeft + float(k) * 5 * kMsWidth, y, 0.001f, height), Cvn::Color(0.25f, 0.25f, 0.25f, 1),
                   mat, nullptr, nullptr);
  }
  // The labels have a loop of their own after the bars and marks, so that nothing of the panel
  // covers the text. With no timer to draw, y is returned as it came.
  float below = y;
  row = 0;
  for (auto& [t, stats] : AutoTimer::sTimers) {
    if (!t.Draw()) continue;
    const char* label;
    // Times this small would print as 0.0, so the name stands alone.
    if (t.GetLastMs() < 0.05f) {
      label = t.Name().Str();
    } else if (mTimersVerbose && AutoTimer::CollectingStats()) {
      label = MakeString("%s %2.1f (%.2f, %.2f) %.2f", t.Name(), t.GetLastMs(), stats.mAvgMs, stats.mStdDevMs,
                         stats.mMaxMs);
    } else {
      label = MakeString("%s %.1f (%.1f)", t.Name(), t.GetLastMs(), t.GetWorstMs());
    }
    below = DrawStringScreen(label, Vector2(kLeft + 0.00391f, y + 0.00446f + float(row++) * kRow), white).y;
  }
  return below;
}

// ---- Messages ---------------------------------------------------------------------------------

namespace {
// Truncates and keeps the low eight bits: 0.3 gives 76 and 1 gives 255. The mask keeps a value
// above 1 from spilling into the next channel of the packed colour, though it wraps: 2 gives 254.
int RndChannel(float c) { return int(c * 255.0f) & 0xFF; }
}  // namespace

DataNode Rnd::OnSetClearColor(DataArray* msg) {
  // Arguments start at element 2, after the receiver and the message name, here and in the other
  // handlers.
  SetClearColor(Cvn::Color(msg->Float(2), msg->Float(3), msg->Float(4), 1));
  return DataNode(0);
}

DataNode Rnd::OnSetClearColorPacked(DataArray* msg) {
  // Red is in the low byte, then green, then blue, the order in which clear_color_packed answers:
  // 0x0000FF is full red and 0xFF8000 is full blue with about half green.
  int packed = msg->Int(2);
  SetClearColor(Cvn::Color(float(packed & 0xFF) / 255, float((packed >> 8) & 0xFF) / 255,
                           float((packed >> 16) & 0xFF) / 255, 1));
  return DataNode(0);
}

DataNode Rnd::OnSetDofTint(DataArray* msg) {
  if (DOFProc* dof = DOFProc::Params()) {
    dof->SetTint(msg->Int(2) != 0, Cvn::Color(msg->Float(3), msg->Float(4), msg->Float(5), 1));
  }
  return DataNode(0);
}

DataNode Rnd::OnToggleOverlay(DataArray* msg) {
  if (RndOverlay* o = RndOverlay::Find(msg->Sym(2), false)) {
    o->SetShowing(!o->Showing());
    o->ShowTimer().Restart();
    if (o->Showing()) o->SetEchoCount(1);
  }
  return DataNode(0);
}

DataNode Rnd::OnShowOverlay(DataArray* msg) {
  if (RndOverlay* o = RndOverlay::Find(msg->Sym(2), false)) {
    o->SetShowing(msg->Int(3) != 0);
    o->ShowTimer().Restart();
    // The timeout is an optional last argument; without it the overlay keeps the one it has.
    if (msg->Size() > 4) o->SetTimeout(msg->Float(4));
  }
  return DataNode(0);
}

DataNode Rnd::OnOverlayShowing(DataArray* msg) {
  RndOverlay* o = RndOverlay::Find(msg->Sym(2), false);
  return DataNode(o && o->Showing() ? 1 : 0);
}

DataNode Rnd::OnReflect(DataArray* msg) {
  RndOverlay* o = RndOverlay::Find(msg->Sym(2), false);
  // With the overlay missing or hidden the remaining arguments are not evaluated at all, so a
  // script must not count on their side effects.
  if (!o || !o->Showing()) return DataNode(0);
  // The previous target is put back afterwards, so a reflect among the arguments returns to this
  // overlay when it ends.
  TextStream* old = TheDebug.Reflect();
  TheDebug.SetReflect(o);
  for (int i = 3; i < msg->Size(); i++) msg->Evaluate(i);
  TheDebug.SetReflect(old);
  return DataNode(0);
}

// Repeated toggles walk through the heaps, then hide.
DataNode Rnd::OnToggleHeap(DataArray* msg) {
  if (mHeapOverlay) {
    // With two heaps, the first call shows heap 0, the second heap 1, and the third hides the
    // overlay and goes back to 0 for the next time.
    if (!mHeapOverlay->Showing()) {
      mHeapOverlay->SetShowing(true);
    } else if (++gCurHeap >= MemNumHeaps()) {
      gCurHeap = 0;
      mHeapOverlay->SetShowing(false);
    }
    mHeapOverlay->ShowTimer().Restart();
  }
  return DataNode(0);
}

DataNode Rnd::OnToggleTimers(DataArray* msg) {
  // From the verbose display this goes to the plain one and keeps the timers visible; from the
  // plain display it switches them off, and from hidden on.
  SetShowTimers(mTimersVerbose ? true : !ShowTimers(), false);
  return DataNode(0);
}

DataNode Rnd::OnFixVertOrder(DataArray* msg) {
  RndMesh* ref = msg->Obj<RndMesh>(2);
  RndMesh* mesh = msg->Obj<RndMesh>(3);
  if (ref && mesh) FixVertOrder(ref, mesh);
  return DataNode(0);
}

// The expression handlers answer with a value, the action handlers carry out a statement, and the
// plain ones pass the whole message to a method above. toggle_all_postprocs does both: it flips
// the flag and answers 1 when the processors are now suppressed. The set_dof messages write to one
// static override in RndPostProc, not to a particular post-processor object.
BEGIN_HANDLERS(Rnd)
  HANDLE_ACTION(set_aspect, SetAspect(Aspect(_msg->Int(2))))
  HANDLE_EXPR(aspect, int(mAspect))
  HANDLE_EXPR(screen_width, mWidth)
  HANDLE_EXPR(screen_height, mHeight)
  HANDLE_EXPR(highlight_style, RndDrawable::sHighlightStyle)
  HANDLE_ACTION(set_highlight_style, RndDrawable::sHighlightStyle = _msg->Int(2))
  HANDLE_EXPR(get_normal_display_length, RndDrawable::sNormalDisplayLength)
  HANDLE_ACTION(set_normal_display_length, RndDrawable::sNormalDisplayLength = _msg->Float(2))
  HANDLE_ACTION(set_sync, SetSync(_msg->Int(2)))
  HANDLE_ACTION(set_shrink_to_safe, SetShrinkToSafeArea(_msg->Int(2) != 0))
  HANDLE_EXPR(show_safe_area, mShowSafeArea ? 1 : 0)
  HANDLE_ACTION(set_show_safe_area, mShowSafeArea = _msg->Int(2) != 0)
  HANDLE_ACTION(set_in_game, SetInGame(_msg->Int(2) != 0))
  HANDLE_ACTION(toggle_in_game, SetInGame(!mInGame))
  HANDLE_ACTION(set_gfx_mode, SetGfxMode(GfxMode(_msg->Int(2))))
  HANDLE_EXPR(default_cam, static_cast<Cvn::Object*>(mDefaultCam))
  HANDLE_EXPR(clear_color_r, mClearColor.r)
  HANDLE_EXPR(clear_color_g, mClearColor.g)
  HANDLE_EXPR(clear_color_b, mClearColor.b)
  HANDLE_EXPR(clear_color_packed,
              RndChannel(mClearColor.r) | (RndChannel(mClearColor.g) << 8) | (RndChannel(mClearColor.b) << 16))
  HANDLE(set_clear_color, OnSetClearColor)
  HANDLE(set_clear_color_packed, OnSetClearColorPacked)
  HANDLE_ACTION(reset_postproc, RndPostProc::Reset())
  HANDLE_ACTION(set_dof_depth_scale, RndPostProc::sDOFOverride.mDepthScale = _msg->Float(2))
  HANDLE_ACTION(set_dof_depth_offset, RndPostProc::sDOFOverride.mDepthOffset = _msg->Float(2))
  HANDLE_ACTION(set_dof_min_scale, RndPostProc::sDOFOverride.mMinScale = _msg->Float(2))
  HANDLE_ACTION(set_dof_min_offset, RndPostProc::sDOFOverride.mMinOffset = _msg->Float(2))
  HANDLE_ACTION(set_dof_max_scale, RndPostProc::sDOFOverride.mMaxScale = _msg->Float(2))
  HANDLE_ACTION(set_dof_max_offset, RndPostProc::sDOFOverride.mMaxOffset = _msg->Float(2))
  HANDLE_ACTION(set_dof_width_scale, RndPostProc::sDOFOverride.mWidthScale = _msg->Float(2))
  HANDLE(set_dof_tint, OnSetDofTint)
  HANDLE_EXPR(toggle_all_postprocs, (mPostProcsSuppressed = !mPostProcsSuppressed) ? 1 : 0)
  HANDLE_ACTION(proc_lock, SetProcAndLock(!ProcAndLock()))
  HANDLE_EXPR(last_proc_cmds, mLastProcCmds)
  HANDLE_ACTION(show_console, ShowConsole(true))
  HANDLE(toggle_timers, OnToggleTimers)
  HANDLE_ACTION(toggle_timers_verbose, SetShowTimers(!mTimersVerbose, !mTimersVerbose))
  HANDLE(toggle_overlay, OnToggleOverlay)
  HANDLE(show_overlay, OnShowOverlay)
  HANDLE(overlay_showing, OnOverlayShowing)
  HANDLE(reflect, OnReflect)
  HANDLE(toggle_heap, OnToggleHeap)
  HANDLE_ACTION(scale_object, RndScaleObject(_msg->GetObj(2), _msg->Float(3), _msg->Float(4)))
  HANDLE_ACTION(screen_dump, ScreenDump(_msg->Str(2)))
  HANDLE_ACTION(screen_dump_unique, ScreenDumpUnique(_msg->Str(2)))
  HANDLE_ACTION(hi_res_screen, TheHiResScreen.TakeShot("ur_hi", _msg->Int(2)))
  HANDLE(fix_vert_order, OnFixVertOrder)
  HANDLE(test_draw_groups, OnTestDrawGroups)
  HANDLE_ACTION(test_texture_size, TestTextureSize(_msg->Obj<ObjectDir>(2), _msg->Int(3), _msg->Int(4), _msg->Int(5),
                                                   _msg->Int(6), _msg->Int(7)))
  HANDLE_ACTION(test_texture_paths, TestTexturePaths(_msg->Obj<ObjectDir>(2)))
  HANDLE_ACTION(test_material_textures, TestMaterialTextures(_msg->Obj<ObjectDir>(2)))
END_HANDLERS

BEGIN_PROPSYNCS(Rnd)
END_PROPSYNCS
