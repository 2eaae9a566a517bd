// WorldDir: the current world, its frame (the poll with gathered deltas, drawing with the current
// shot's overrides and glow, budgeted and split drawing), the overrides, copying and the stored
// form of every revision.
#include "world/WorldDir.h"

#include <cmath>

#include "platform/AutoTimer.h"
#include "platform/Debug.h"
#include "platform/Paths.h"
#include "platform/Timer.h"
#include "render/Cam.h"
#include "render/Env.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/Rnd.h"
#include "render/Tex.h"
#include "script/DirLoader.h"
#include "script/Msg.h"
#include "script/PropSync.h"
#include "ui/UIManager.h"
#include "util/BinStream.h"
#include "world/CamShot.h"
#include "world/Crowd.h"
#include "world/LightHue.h"
#include "world/LightPreset.h"
#include "world/Spotlight.h"
#include "world/SpotlightDrawer.h"

// Runs a venue directory as the current world. SyncObjects makes a world current, and only the
// current one gathers time deltas, polls the camera and light managers and draws with the shot's
// overrides; another world polls as a plain directory and spreads its drawing over frames. The
// renderer's work bits decide what each frame does. Override lists change objects elsewhere in the
// scene, so they are undone before a list is replaced or the world saved, and applied again
// afterwards. Loading goes from PreLoad to PostLoad, and while a loader is still filling the
// directory the overrides wait for SyncObjects.
WorldDir* TheWorld = nullptr;

namespace {
const int32_t kWorldDirRev = 18;

// Without a renderer every piece of work is due.
int WorldProcCmds() { return TheRnd ? TheRnd->ProcCmds() : 7; }
// Of the bits, 1 is the first drawing slice, 2 the poll and 4 the rest of the drawing; 7 is all of
// them in one frame. The last frame's bits tell which slice a timer reading belongs to.
int WorldLastProcCmds() { return TheRnd ? TheRnd->LastProcCmds() : 7; }

// The global and the script variable "world" have to change together, so both are set only here.
void WorldSetCurrent(WorldDir* world) {
  TheWorld = world;
  *DataVariable(Symbol("world")) = DataNode(static_cast<Cvn::Object*>(world));
}

// The T a stored name names in the owner's directory; silent when there is none.
template <class T>
T* WorldReadRef(BinStream& s, Cvn::Object* owner) {
  char name[128];
  return dynamic_cast<T*>(ReadObjRefName(s, owner, name));
}

// A record list: a count, then each record's two names.
template <class R, class A, class B>
void WorldSaveRecords(BinStream& s, const std::vector<R>& list, ObjPtr<A> R::*a, ObjPtr<B> R::*b) {
  s << int32_t(list.size());
  for (const R& r : list) s << r.*a << r.*b;
}

// Nothing is allocated by the count: records are read until it is used up or the stream fails.
template <class R, class A, class B>
void WorldLoadRecords(BinStream& s, ObjVector<R>& list, ObjPtr<A> R::*a, ObjPtr<B> R::*b) {
  list.clear();
  int32_t count = 0;
  s >> count;
  for (int32_t k = 0; k < count && !s.Fail(); k++) {
    R r = list.MakeElem();
    r.*a = WorldReadRef<A>(s, list.Owner());
    r.*b = WorldReadRef<B>(s, list.Owner());
    // A record cut short by a failing stream is dropped rather than kept half filled.
    if (!s.Fail()) list.push_back(r);
  }
}

// A material of the back-end's class when one is registered.
RndMat* WorldNewMat() {
  Cvn::Object* o = Cvn::Object::RegisteredFactory(RndMat::StaticClassName())
                       ? Cvn::Object::NewObject(RndMat::StaticClassName())
                       : nullptr;
  RndMat* m = dynamic_cast<RndMat*>(o);
  if (!m) {
    // The factory may have made an object of another class; it is of no use here and would leak.
    delete o;
    m = new RndMat;
  }
  return m;
}
}  // namespace

// ---- Override records -----------------------------------------------------------------------

void WorldDir::PresetOverride::Sync(bool apply) {
  // Undoing hands the preset a null hue; the hue it had before is not kept.
  if (preset) preset->SetHue(apply ? hue.Ptr() : nullptr);
}

void WorldDir::MatOverride::Sync(bool apply) {
  if (!mesh || !mat) return;
  if (apply) {
    // Applying twice without an undo between would save the override as the mesh's own material,
    // so callers undo first.
    saved = mesh->Mat();
    // Needed beside saved, because a null saved material can also mean that the mesh had none.
    applied = true;
    mesh->SetMat(mat);
  } else if (applied) {
    // The mesh gets back what it had, no material included.
    mesh->SetMat(saved);
    saved = nullptr;
    applied = false;
  }
}

// The references are re-pointed one by one; this world's own records are never among them.
void WorldDir::BitmapOverride::Sync(bool apply) {
  if (!original || !replacement) return;
  // Applying moves users from the original to the replacement, and undoing runs the same walk the
  // other way.
  RndTex* from = apply ? original.Ptr() : replacement.Ptr();
  RndTex* to = apply ? replacement.Ptr() : original.Ptr();
  Cvn::Object* world = original.Owner();
  ObjectDir* keep = replacement->Dir();
  from->VisitRefs([&](ObjRef* ref) {
    Cvn::Object* owner = ref->RefOwner();
    // Re-pointing this world's records would overwrite their original or replacement, and the undo
    // would have nothing to go by. Owners in the replacement's own directory are skipped so that
    // they keep using it when the override is undone.
    if (!owner || owner == world || owner->Dir() == keep) return;
    ref->Replace(from, to);
  });
}

namespace {
// A record's two fields by name. Editing one: the record's override undone, the field changed,
// the override applied.
template <class R, class A, class B>
bool WorldSyncRecord(R& rec, const Symbol& aName, ObjPtr<A> R::*a, const Symbol& bName, ObjPtr<B> R::*b,
                     DataNode& val, DataArray* path, int i, PropOp op) {
  // The path ends at the record itself, so there is no field to read or change.
  if (i == path->Size()) return true;
  const Symbol s = Cvn::PathKey(path, i);
  auto edit = [&](auto& field) {
    if (op != kPropSet) return PropSync(field, val, path, i + 1, op);
    // Sync works from the fields as they stand, so the undo must come before the change. When mesh
    // goes from A to B, A first gets its own material back, then B receives the override.
    rec.Sync(false);
    bool handled = PropSync(field, val, path, i + 1, op);
    rec.Sync(true);
    return handled;
  };
  if (s == aName) return edit(rec.*a);
  if (s == bName) return edit(rec.*b);
  return false;
}
}  // namespace

bool PropSync(WorldDir::PresetOverride& o, DataNode& val, DataArray* path, int i, PropOp op) {
  static const Symbol kPreset("preset"), kHue("hue");
  return WorldSyncRecord(o, kPreset, &WorldDir::PresetOverride::preset, kHue, &WorldDir::PresetOverride::hue, val,
                         path, i, op);
}

bool PropSync(WorldDir::BitmapOverride& o, DataNode& val, DataArray* path, int i, PropOp op) {
  static const Symbol kOriginal("original"), kReplacement("replacement");
  return WorldSyncRecord(o, kOriginal, &WorldDir::BitmapOverride::original, kReplacement,
                         &WorldDir::BitmapOverride::replacement, val, path, i, op);
}

bool PropSync(WorldDir::MatOverride& o, DataNode& val, DataArray* path, int i, PropOp op) {
  static const Symbol kMesh("mesh"), kMat("mat");
  return WorldSyncRecord(o, kMesh, &WorldDir::MatOverride::mesh, kMat, &WorldDir::MatOverride::mat, val, path, i, op);
}

// ---- The world ----------------------------------------------------------------------------------

WorldDir::WorldDir()
    : mBlurUnits(kTaskBeats),
      mBlurEnd(-1.0e30f),
      mBlurGrow(0),
      mBlurAmount(0),
      mBlurAlpha(1.0f),
      mBlurStartAlpha(0),
      mPresetOverrides(this),
      mBitmapOverrides(this),
      mMatOverrides(this),
      mHideOverrides(this),
      mCamShotOverrides(this),
      mPerPixelShows(this),
      mPerPixelHides(this),
      mCrowds(this),
      mSpotlightDrawer(this),
      mGlowMat(WorldNewMat()),
      mCameraManager(this),
      mLightPresetManager(this),
      mEchoMsgs(false),
      mDeltas{0, 0, 0, 0},
      mPollNow(false),
      mSplitSamples{0, 0},
      mBudgetPos(0),
      mWorldTimer(nullptr),
      mWorldTimerFound(false),
      mApplyPending(false) {
  // The glow is a blended rectangle laid over the drawn scene, so it ignores depth. Its colour
  // comes with each DrawRect call.
  mGlowMat->SetProperty(Symbol("blend"), DataNode(int(RndMat::kBlend)));
  mGlowMat->SetZMode(RndMat::kZModeDisable);
  mGlowMat->SetProperty(Symbol("prelit"), DataNode(1));
}

WorldDir::~WorldDir() {
  // Objects that outlive the world would otherwise keep the replacement textures. While the
  // overrides are still pending nothing was swapped, so there is nothing to undo.
  if (!mApplyPending) SyncBitmaps(false);
  delete mGlowMat;
  mGlowMat = nullptr;
  if (SpotlightDrawer::sCurrent) SpotlightDrawer::sCurrent->ClearLights();
  // Another world may have become current since, and its place must not be cleared.
  if (TheWorld == this) WorldSetCurrent(nullptr);
}

void WorldDir::Init() {
  REGISTER_OBJ_FACTORY(WorldDir);
  WorldSetCurrent(nullptr);
}

void WorldDir::StartBlur(float duration, float amount, TaskUnits units) {
  mBlurUnits = units;
  // The end is a point on the chosen clock: 4 beats started at beat 16 end at beat 20.
  mBlurEnd = TheTaskMgr.Time(units) + duration;
  mBlurAmount = amount;
  // Kept as the value the blur sets out from, since mBlurAlpha may be edited later as a property.
  mBlurStartAlpha = mBlurAlpha;
}

// Shows just the crowds the list names and hides the world's others, so an empty list hides them
// all. If a crowd is listed twice, the first entry sets its rotation.
void WorldDir::SetCrowds(const std::vector<CamShotCrowd>& crowds) {
  for (WorldCrowd* crowd : mCrowds) {
    if (!crowd) continue;
    const CamShotCrowd* entry = nullptr;
    for (const CamShotCrowd& c : crowds) {
      if (c.mCrowd.Ptr() == crowd) {
        entry = &c;
        break;
      }
    }
    crowd->SetShowing(entry != nullptr);
    if (entry) crowd->SetRotateMode(entry->mCrowdRotate);
  }
}

// ---- The frame ----------------------------------------------------------------------------------

void WorldDir::Poll() {
  if (TheWorld != this) {
    RndDir::Poll();
    return;
  }
  float saved[kNumTaskUnits];
  for (int t = 0; t < kNumTaskUnits; t++) {
    saved[t] = TheTaskMgr.DeltaTime(TaskUnits(t));
    // Time adds up over the frames that skip the poll, so none is lost: skipped at 0.016 and
    // polled at 0.017, the objects see 0.033.
    mDeltas[t] += saved[t];
  }
  // Bit 2 is the poll's turn; mPollNow, set by Enter, forces one poll without waiting for it.
  bool poll = mPollNow || (WorldProcCmds() & 2);
  mPollNow = false;
  if (!poll) return;
  for (int t = 0; t < kNumTaskUnits; t++) TheTaskMgr.SetDeltaTime(TaskUnits(t), mDeltas[t]);
  // To the world's own type and to its subscribers (the venue director picks its shots there);
  // the subdirectories' subscribers are not asked.
  static Message sSelectCamera(Symbol("select_camera"));
  MsgSource::Export(sSelectCamera, true);
  // The order matters: the shot is picked first, then the lights and the directory's objects are
  // polled, and the camera manager's main poll comes last, after the objects have moved.
  mCameraManager.PrePoll();
  // Where no frame is ever seen the shots and the presets still run their events, but the camera
  // and the lights are not moved (the shots and the presets leave that out themselves).
  mLightPresetManager.Poll();
  RndDir::Poll();
  mCameraManager.Poll();
  for (int t = 0; t < kNumTaskUnits; t++) {
    mDeltas[t] = 0;
    // Whatever is polled after the world in this frame must see the frame's own delta, not the
    // gathered one.
    TheTaskMgr.SetDeltaTime(TaskUnits(t), saved[t]);
  }
}

void WorldDir::Enter() {
  mBlurEnd = -1.0e30f;
  mLightPresetManager.Enter();
  mCameraManager.Enter();
  PanelDir::Enter();
  // Time gathered before the entry must not reach the first poll, which mPollNow makes happen on
  // the next frame whatever the work bits say.
  for (float& d : mDeltas) d = 0;
  mPollNow = true;
  if (TheRnd) {
    TheRnd->SetProcAndLock(false);
    TheRnd->ResetProcCounter();
  }
  mBudgetPos = 0;
}

void WorldDir::SyncObjects() {
  // PostLoad left the overrides unapplied because the loader was still reading this directory's
  // objects. They are applied once, here, and the flag is cleared so that later calls do not apply
  // them again.
  if (mApplyPending) {
    mApplyPending = false;
    SyncAll(true);
  }
  PanelDir::SyncObjects();
  mCameraManager.SyncObjects();
  mLightPresetManager.SyncObjects();
  mCrowds.clear();
  for (ObjDirItr<WorldCrowd> c(this, true); c; ++c) mCrowds.push_back(c);
  WorldSetCurrent(this);
  // The draw list may have changed, so a position in the old one means nothing.
  mBudgetPos = 0;
}

void WorldDir::DrawShowing() {
  if (mSpotlightDrawer) mSpotlightDrawer->Select();
  if (TheWorld != this) {
    DrawSplitWorld();
    return;
  }
  int cmds = WorldProcCmds();
  CamShot* shot = CamShot::sCurrent;
  // The camera in use is remembered either way, because it is selected again after EndWorld.
  RndCam* cam = CamOverride();
  if (cam) {
    cam->Select();
  } else {
    cam = RndCam::sCurrent;
  }
  // The world's own environment comes first, then the user interface's; with neither, the current
  // one stays.
  RndEnviron* env = GetEnv() ? GetEnv() : TheUI ? TheUI->GetEnv() : nullptr;
  if (env) env->Select(nullptr);

  // A shot with draw overrides replaces the whole directory with its own list, drawn only on
  // frames with bit 1. On its other frames nothing is drawn at this step.
  bool overrides = shot && !shot->DrawOverrides().empty();
  if ((cmds & 1) && overrides) {
    for (RndDrawable* d : shot->DrawOverrides()) {
      if (d) d->DrawShowing();
    }
  } else if (!overrides) {
    RndDir::DrawShowing();
  }
  if ((cmds & 1) && shot && TheRnd) {
    Spotlight* spot = shot->GlowSpot();
    if (spot && spot->Showing() && spot->ColorOwner()->Intensity() > 0) {
      Cvn::Color c = spot->ColorOwner()->Color();
      // The glow takes the spotlight's colour but always a quarter of full opacity.
      c.a = 0.25f;
      TheRnd->DrawRect(Cvn::Rect(0, 0, float(TheRnd->Width()), float(TheRnd->Height())), c, mGlowMat, nullptr,
                       nullptr);
    }
  }
  if (TheRnd) TheRnd->EndWorld();
  if (shot) {
    // The drawing above may have selected other cameras and environments, so both are set again
    // for the drawables that come after the world's end.
    if (cam) cam->Select();
    if (env) env->Select(nullptr);
    for (RndDrawable* d : shot->PostProcOverrides()) {
      if (d) d->DrawShowing();
    }
  }
}

// Draws from mBudgetPos on and returns true once the list is finished. False means that a later
// call goes on from the same place.
bool WorldDir::DrawShowingBudget(float budget) {
  Timer watch;
  watch.Start();
  RndEnviron* oldEnv = RndEnviron::sCurrent;
  const Vector3* oldPos = RndEnviron::sCurrentPos;
  if (GetEnv() && GetEnv() != RndEnviron::sCurrent) GetEnv()->Select(&WorldXfm().v);
  int cmds = WorldProcCmds();
  // Bit 1 opens a new cycle at the head of the list. A frame without it has no time limit, so the
  // rest is finished there.
  if (cmds & 1) mBudgetPos = 0;
  bool done = true;
  const RoleList<RndDrawable>& draws = Draws();
  while (mBudgetPos < draws.size()) {
    float limit = 1.0e30f;
    if (cmds & 1) {
      float elapsed = watch.SplitMs();
      // Stops when the budget is used up or within 1 ms of it. With a budget of 8, 7.2 ms elapsed
      // stops the loop, while 6.5 lets the next drawable have 1.5.
      if (elapsed > budget || std::fabs(budget - elapsed) <= 1.0f) {
        done = false;
        break;
      }
      limit = budget - elapsed;
    }
    // An unfinished drawable does not advance the position, so it is the first one drawn next
    // time.
    if (!draws[mBudgetPos]->DrawBudget(limit)) {
      done = false;
      break;
    }
    mBudgetPos++;
  }
  // The environment and position found on entry are put back, since the caller goes on drawing
  // with them.
  if (oldEnv && oldEnv != RndEnviron::sCurrent) oldEnv->Select(oldPos);
  return done;
}

// The budget is the mean of the "world" timer's two latest readings, taken on the frames that
// drew the first and the third slice of the cycle.
void WorldDir::DrawSplitWorld() {
  // The search is done once, and finding no timer is remembered as well.
  if (!mWorldTimerFound) {
    mWorldTimer = AutoTimer::GetTimer(Symbol("world"));
    mWorldTimerFound = true;
  }
  int cmds = WorldProcCmds();
  // Without a timer there is nothing to measure by, and with all bits set there is no later frame
  // to leave work to, so everything is drawn at once.
  if (!mWorldTimer || cmds == 7) {
    RndDir::DrawShowing();
    return;
  }
  int last = WorldLastProcCmds();
  // The timer's latest reading belongs to the previous frame, hence that frame's bits choose the
  // sample. Samples of 10 and 6 ms give a budget of 8.
  if (last & 1) mSplitSamples[0] = mWorldTimer->GetLastMs();
  if (last & 4) mSplitSamples[1] = mWorldTimer->GetLastMs();
  // A frame that only polls draws nothing.
  if (cmds != 2) DrawBudget((mSplitSamples[0] + mSplitSamples[1]) * 0.5f);
}

// ---- Overrides ----------------------------------------------------------------------------------

void WorldDir::SyncHides(bool apply) {
  for (RndDrawable* d : mHideOverrides) {
    // No earlier state is kept: undoing shows every listed drawable.
    if (d) d->SetShowing(!apply);
  }
}

void WorldDir::SyncCamShots(bool apply) {
  for (CamShot* s : mCamShotOverrides) {
    if (s) s->SetEnabled(!apply);
  }
}

void WorldDir::SyncBitmaps(bool apply) {
  for (BitmapOverride& o : mBitmapOverrides) o.Sync(apply);
}

void WorldDir::SyncMats(bool apply) {
  for (MatOverride& o : mMatOverrides) o.Sync(apply);
}

void WorldDir::SyncPresets(bool apply) {
  for (PresetOverride& o : mPresetOverrides) o.Sync(apply);
}

void WorldDir::SyncAll(bool apply) {
  SyncHides(apply);
  SyncBitmaps(apply);
  SyncMats(apply);
  SyncPresets(apply);
  SyncCamShots(apply);
}

void WorldDir::PreSave(BinStream& s) {
  PanelDir::PreSave(s);
  // Objects must be stored with their own textures, materials and visibility, not the overridden
  // ones. PostSave applies the overrides again; both skip this while the overrides are pending.
  if (!mApplyPending) SyncAll(false);
}

void WorldDir::PostSave(BinStream& s) {
  if (!mApplyPending) SyncAll(true);
  PanelDir::PostSave(s);
}

template <class List>
bool WorldDir::SyncOverrideList(List& list, void (WorldDir::*sync)(bool), DataNode& val, DataArray* path, int i,
                                PropOp op) {
  // Reads leave the scene alone. For a change, the undo runs over the old list and the apply over
  // the new one, so a drawable taken off the list is shown again.
  if (op & (kPropGet | kPropSize)) return PropSync(list, val, path, i, op);
  (this->*sync)(false);
  bool handled = PropSync(list, val, path, i, op);
  (this->*sync)(true);
  return handled;
}

// ---- Messages and properties --------------------------------------------------------------------

DataNode WorldDir::OnStartBlur(DataArray* msg) {
  StartBlur(msg->Float(2), msg->Float(3), TaskUnits(msg->Int(4)));
  return DataNode(0);
}

// The managers answer after the world's own messages; nobody answering is said by the result
// alone.
DataNode WorldDir::Handle(DataArray* _msg, bool) {
  const Symbol _sym = Cvn::MsgSelector(_msg);
  HANDLE(start_blur, OnStartBlur)
  {
    DataNode r = mCameraManager.Handle(_msg, false);
    // Any result but kDataUnhandled ends the search, a plain 0 included.
    if (r.Type() != kDataUnhandled) return r;
  }
  {
    DataNode r = mLightPresetManager.Handle(_msg, false);
    if (r.Type() != kDataUnhandled) return r;
  }
  HANDLE_SUPERCLASS(PanelDir)
  return DataNode(kDataUnhandled, 0);
}

BEGIN_PROPSYNCS(WorldDir)
  SYNC_PROP(blur_grow, mBlurGrow)
  SYNC_PROP(blur_alpha, mBlurAlpha)
  SYNC_PROP(hud_filename, mHudFile)
  SYNC_PROP(echo_msgs, mEchoMsgs)
  {
    // These entries are plain object references with no Sync of their own, so the whole list is
    // undone and applied around an edit. The same goes for the camera shots below.
    OBJ_NAME_MATCHES(hide_overrides) return SyncOverrideList(mHideOverrides, &WorldDir::SyncHides, _val, _prop, _i + 1, _op);
  }
  SYNC_PROP(bitmap_overrides, mBitmapOverrides)
  SYNC_PROP(mat_overrides, mMatOverrides)
  SYNC_PROP(preset_overrides, mPresetOverrides)
  {
    OBJ_NAME_MATCHES(camshot_overrides) {
      return SyncOverrideList(mCamShotOverrides, &WorldDir::SyncCamShots, _val, _prop, _i + 1, _op);
    }
  }
  SYNC_PROP(ps3_per_pixel_hides, mPerPixelHides)
  SYNC_PROP(ps3_per_pixel_shows, mPerPixelShows)
  SYNC_PROP(spotlight_drawer, mSpotlightDrawer)
  SYNC_SUPERCLASS(PanelDir)
END_PROPSYNCS

// ---- Copy -----------------------------------------------------------------------------------------

void WorldDir::Copy(const Cvn::Object* from, CopyType type) {
  PanelDir::Copy(from, type);
  const WorldDir* w = dynamic_cast<const WorldDir*>(from);
  if (!w || w == this) return;
  mBlurGrow = w->mBlurGrow;
  mBlurAlpha = w->mBlurAlpha;
  mHudFile = w->mHudFile;
  // Each list goes through the same three steps: undo over the old entries, replace, apply over
  // the new. Replacing first would leave the old entries' objects overridden with nothing to undo
  // them.
  SyncHides(false);
  mHideOverrides = w->mHideOverrides;
  SyncHides(true);
  SyncBitmaps(false);
  mBitmapOverrides = w->mBitmapOverrides;
  SyncBitmaps(true);
  SyncMats(false);
  mMatOverrides = w->mMatOverrides;
  SyncMats(true);
  SyncPresets(false);
  mPresetOverrides = w->mPresetOverrides;
  SyncPresets(true);
  SyncCamShots(false);
  mCamShotOverrides = w->mCamShotOverrides;
  SyncCamShots(true);
  mPerPixelHides = w->mPerPixelHides;
  mPerPixelShows = w->mPerPixelShows;
  mSpotlightDrawer = w->mSpotlightDrawer.Ptr();
}

// ---- Stored form ----------------------------------------------------------------------------------

void WorldDir::Save(BinStream& s) {
  // What is written before PanelDir::Save is read back by PreLoad, what comes after it by
  // PostLoad, so the order here must match both.
  s << kWorldDirRev << mBlurGrow << mBlurAlpha;
  WriteFilePath(s, mHudFile);
  PanelDir::Save(s);
  Transform camXfm;
  // Without a camera a reset transform is written, so the layout stays the same.
  camXfm.Reset();
  if (RndCam* cam = Cam()) camXfm = cam->LocalXfm();
  s << camXfm << mHideOverrides;
  WorldSaveRecords(s, mBitmapOverrides, &BitmapOverride::original, &BitmapOverride::replacement);
  WorldSaveRecords(s, mMatOverrides, &MatOverride::mesh, &MatOverride::mat);
  WorldSaveRecords(s, mPresetOverrides, &PresetOverride::preset, &PresetOverride::hue);
  s << mCamShotOverrides << mPerPixelHides << mPerPixelShows << mSpotlightDrawer;
}

void WorldDir::PreLoad(BinStream& s) {
  int32_t word = 0;
  s >> word;
  // Only the low 16 bits are the revision: 0x00010012 reads as 18.
  int rev = word & 0xFFFF;
  if (rev > kWorldDirRev) {
    TheDebug.Notify(kNoticeWorld, "%s: world revision %d is newer than %d; it is read as %d", Cvn::PathName(this), rev,
                    kWorldDirRev, kWorldDirRev);
    rev = kWorldDirRev;
  }
  if (rev >= 1 && rev <= 4) {
    char unused[128];
    s.ReadString(unused, sizeof(unused));
  }
  if (rev >= 2) s >> mBlurGrow >> mBlurAlpha;
  if (rev >= 10) ReadFilePath(s, mHudFile);
  if (rev == 8) RndDir::OldLoadProxies(s, 0);
  mLegacyFiles.clear();
  if (rev >= 3 && rev <= 7) {
    int32_t count = 0;
    s >> count;
    // Nothing is allocated by the count: paths are read until it is used up or the stream fails.
    for (int32_t k = 0; k < count && !s.Fail(); k++) {
      // The files are only listed here; their placement data comes after the directory's own
      // record, so PostLoad pairs them up.
      FilePath f;
      ReadFilePath(s, f);
      if (!s.Fail()) mLegacyFiles.push_back(f);
    }
  }
  // PostLoad has to make this same choice of base class.
  if (rev < 4) {
    RndDir::PreLoad(s);
  } else {
    PanelDir::PreLoad(s);
  }
  // PostLoad pops it again; a stack keeps the revisions of loads nested between the two apart.
  PushRev(rev);
}

// A character file the oldest worlds placed themselves, loaded into a directory of its class.
void WorldDir::LoadLegacyChar(BinStream& s, const FilePath& file) {
  char name[128], env[128];
  s.ReadString(name, sizeof(name));
  RndTransformable xfm;
  xfm.RndTransformable::Load(s);
  bool showing = true;
  float order = 0;
  s >> showing >> order;
  s.ReadString(env, sizeof(env));
  // The whole record has been read by now, so leaving early here or below still puts the stream at
  // the next character.
  if (s.Fail() || !name[0]) return;
  // A file loading now (this one, or one that holds it) would load itself over and over.
  if (DirLoader::Find(file)) {
    TheDebug.Notify(kNoticeScene, "%s: the character %s names %s, which is loading; it is left out", Cvn::PathName(this),
                    name, file.c_str());
    return;
  }
  Symbol cls = DirLoader::GetDirClass(file.c_str());
  if (cls.Null() || !Cvn::Object::RegisteredFactory(cls)) return;
  Cvn::Object* o = Cvn::Object::NewObject(cls);
  RndDir* made = dynamic_cast<RndDir*>(o);
  if (!made) {
    delete o;
    return;
  }
  // The name is given before the file is set, because the directory is looked up by that name
  // afterwards.
  made->SetName(name, this);
  made->SetProxyFile(file, false);
  // The load may have put a directory of the file's own class in its place.
  RndDir* dir = Find<RndDir>(name, false);
  if (!dir) return;
  dir->SetLocalXfm(xfm.LocalXfm());
  dir->SetShowing(showing);
  dir->SetOrder(order);
  if (env[0]) {
    if (RndEnviron* e = Find<RndEnviron>(env, false)) dir->SetEnv(e);
  }
}

// Revision 12 stored the replacement as a file path instead of an object name, so the texture is
// found by the file's name or made.
void WorldDir::LoadOldBitmaps(BinStream& s) {
  mBitmapOverrides.clear();
  int32_t count = 0;
  s >> count;
  for (int32_t k = 0; k < count && !s.Fail(); k++) {
    BitmapOverride o(this);
    o.original = WorldReadRef<RndTex>(s, this);
    FilePath path;
    ReadFilePath(s, path);
    if (s.Fail()) break;
    if (!path.empty()) {
      const char* name = FileGetName(path.c_str());
      ObjectDir* dir = Dir() ? Dir() : this;
      RndTex* tex = dir->Find<RndTex>(name, false);
      // A new texture is made only when the name is free. If an object of another class holds it,
      // the replacement stays null and Sync passes the record over.
      if (!tex && !dir->FindObject(name, false)) {
        tex = dynamic_cast<RndTex*>(Cvn::Object::NewObject(RndTex::StaticClassName()));
        if (tex) {
          tex->SetName(name, dir);
          tex->SetBitmap(path);
        }
      }
      o.replacement = tex;
    }
    mBitmapOverrides.push_back(o);
  }
}

void WorldDir::PostLoad(BinStream& s) {
  int rev = PopRev();
  if (rev < 4) {
    RndDir::PostLoad(s);
  } else {
    PanelDir::PostLoad(s);
  }
  if (rev == 5) SetCam(WorldReadRef<RndCam>(s, this));
  if (rev >= 3 && rev <= 7) {
    std::vector<FilePath> files;
    // The list is emptied before any character loads, as those loads run while the loop is going
    // over it.
    files.swap(mLegacyFiles);
    for (const FilePath& f : files) {
      if (s.Fail()) break;
      LoadLegacyChar(s, f);
    }
  }
  // A loader still filling the directory reads its objects after this record.
  DirLoader* loader = GetLoader();
  bool defer = loader && !loader->IsLoaded();
  RndCam* cam = Cam();
  if (rev >= 11) {
    Transform xfm;
    // The transform is read even without a camera, to keep the stream in step.
    s >> xfm;
    if (cam && !s.Fail()) cam->SetLocalXfm(xfm);
  } else if (rev >= 7 && cam) {
    cam->RndTransformable::Load(s);
  }
  if (rev >= 12) {
    // Every override list below is undone before it is read over, and applied at once only when no
    // loader is still at work. Records older than a list's first revision leave that list as it
    // was.
    SyncHides(false);
    mHideOverrides.Load(s, false);
    if (!defer) SyncHides(true);
  }
  if (rev >= 12) {
    SyncBitmaps(false);
    if (rev == 12) {
      LoadOldBitmaps(s);
    } else {
      WorldLoadRecords(s, mBitmapOverrides, &BitmapOverride::original, &BitmapOverride::replacement);
    }
    if (!defer) SyncBitmaps(true);
  }
  if (rev >= 14) {
    SyncMats(false);
    WorldLoadRecords(s, mMatOverrides, &MatOverride::mesh, &MatOverride::mat);
    if (!defer) SyncMats(true);
  }
  if (rev >= 15) {
    SyncPresets(false);
    WorldLoadRecords(s, mPresetOverrides, &PresetOverride::preset, &PresetOverride::hue);
    if (!defer) SyncPresets(true);
  }
  if (rev >= 16) {
    SyncCamShots(false);
    mCamShotOverrides.Load(s, false);
    if (!defer) SyncCamShots(true);
  }
  if (rev >= 17) {
    mPerPixelHides.Load(s, false);
    mPerPixelShows.Load(s, false);
  }
  if (rev >= 18) mSpotlightDrawer = WorldReadRef<SpotlightDrawer>(s, this);
  // While set, saving and destruction skip the undo, and the next SyncObjects applies everything.
  mApplyPending = defer;
}
