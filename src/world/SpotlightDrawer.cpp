// SpotlightDrawer: the queues, the batched drawing at the end of the world pass, the stored form.
#include "world/SpotlightDrawer.h"

#include <algorithm>

#include "character/Character.h"
#include "platform/Debug.h"
#include "render/Env.h"
#include "render/Flare.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/MultiMesh.h"
#include "render/Rnd.h"
#include "render/Tex.h"
#include "script/PropSync.h"
#include "world/LightsUtl.h"
#include "world/Spotlight.h"

// The drawer registered with the renderer. The queues below are static too, so whichever drawer is
// current at the end of the world pass draws what was queued before it was selected.
SpotlightDrawer* SpotlightDrawer::sCurrent = nullptr;
SpotlightDrawer* SpotlightDrawer::sDefault = nullptr;
RndEnviron* SpotlightDrawer::sEnviron = nullptr;
RndMultiMesh* SpotlightDrawer::sMultiMesh = nullptr;
std::vector<SpotlightDrawer::SpotlightEntry> SpotlightDrawer::sLights;
std::vector<SpotlightDrawer::SpotMeshEntry> SpotlightDrawer::sCans;
std::vector<Spotlight*> SpotlightDrawer::sShadowSpots;
// Survives ClearLights and is reset by ClearPostDraw. Left set over empty queues it costs nothing,
// since DrawWorld returns when both are empty.
bool SpotlightDrawer::sNeedDraw = false;
// These four flags cover the whole queue, not one colour group. They let DrawWorld skip a kind of
// part altogether, and the drawing methods still test each spotlight.
bool SpotlightDrawer::sHaveAdditionals = false;
bool SpotlightDrawer::sHaveLenses = false;
bool SpotlightDrawer::sHaveFlares = false;
bool SpotlightDrawer::sHaveFloorSpots = false;

namespace {
// The queues keep plain pointers between frames (a frame whose work mask lacks 2 draws nothing
// and keeps them). Spotlights empty the queues when they go; the cans' meshes and environments
// are watched here, and one deleted or replaced meanwhile takes its entries with it.
class SpotQueueWatch : public ObjRef {
 public:
  Cvn::Object* RefOwner() override { return nullptr; }
  // Drops every hold on the object, as one can be held several times, so that ReleaseAll does not
  // later call Release on something already gone.
  void Replace(Cvn::Object* from, Cvn::Object*) override {
    // from is no longer whole: entries are matched by the bases taken when they were queued.
    mHeld.erase(std::remove(mHeld.begin(), mHeld.end(), from), mHeld.end());
    auto& cans = SpotlightDrawer::sCans;
    cans.erase(std::remove_if(cans.begin(), cans.end(),
                              [&](const SpotlightDrawer::SpotMeshEntry& e) {
                                if (e.meshBase != from && e.envBase != from) return false;
                                // The entry's other object stays held until the queue empties.
                                return true;
                              }),
               cans.end());
  }
  // Adds one reference per call, even for an object already held, and ReleaseAll gives back one
  // per entry. Null is accepted because a can may be queued with no current environment.
  void Hold(Cvn::Object* o) {
    if (!o) return;
    o->AddRef(this);
    mHeld.push_back(o);
  }
  void ReleaseAll() {
    std::vector<Cvn::Object*> held;
    // The list is emptied before the first Release, so a call back into this watch cannot change
    // the vector being walked.
    held.swap(mHeld);
    for (Cvn::Object* o : held) o->Release(this);
  }

 private:
  std::vector<Cvn::Object*> mHeld;
};

SpotQueueWatch& SpotWatch() {
  // Allocated once and not destroyed, so it is still there for objects that go during static
  // destruction.
  static SpotQueueWatch* sWatch = new SpotQueueWatch;
  return *sWatch;
}
}  // namespace

// ---- Params ---------------------------------------------------------------------------------

void SpotlightDrawer::SpotDrawParams::Load(BinStream& s, int rev) {
  // Older layouts carry values that are no longer kept. They are still read, in their place, so
  // that the fields after them and whatever follows in the stream line up.
  s >> mTotal;
  if (rev >= 4) {
    s >> mBaseIntensity >> mSmokeIntensity >> mUnexposed;
  } else {
    float f[4] = {0, 0, 0, 0};
    s >> f[0] >> f[1] >> f[2] >> f[3];
    // Of the four old floats only the third counts, and it picks between two presets: 0.7 gives
    // base 0.15 and smoke 1, while 0.2 gives 0.1 and 0.5. mUnexposed keeps the value it had.
    mBaseIntensity = f[2] < 0.5f ? 0.1f : 0.15f;
    mSmokeIntensity = f[2] < 0.5f ? 0.5f : 1.0f;
  }
  s >> mColor;
  if (rev <= 3) {
    float unused;
    for (int k = 0; k < 5; k++) s >> unused;
  }
  s >> mTexture >> mProxy;
  if (rev <= 2) {
    uint8_t unused;
    s >> unused;
  }
}

// mOwner is not copied, since these parameters go on belonging to their own drawer.
void SpotlightDrawer::SpotDrawParams::Copy(const SpotDrawParams& f) {
  mTotal = f.mTotal;
  mColor = f.mColor;
  mBaseIntensity = f.mBaseIntensity;
  mSmokeIntensity = f.mSmokeIntensity;
  mUnexposed = f.mUnexposed;
  mTexture = f.mTexture.Ptr();
  mProxy = f.mProxy.Ptr();
}

// ---- Life -----------------------------------------------------------------------------------

SpotlightDrawer::SpotlightDrawer() : mParams(this) {}

SpotlightDrawer::~SpotlightDrawer() {
  // Hands over to the default first. This drawer is still current afterwards only if it is the
  // default or there is none, and the next block covers that case.
  DeSelect();
  if (sCurrent == this) {
    // The default itself is going.
    if (TheRnd) TheRnd->UnregisterPostProcessor(this);
    sCurrent = nullptr;
  }
  if (sDefault == this) sDefault = nullptr;
  // The queues are shared, so the end of any drawer drops everything queued, even if another one
  // is current. The swaps below also give back the vectors' memory.
  ClearLights();
  std::vector<SpotlightEntry>().swap(sLights);
  std::vector<SpotMeshEntry>().swap(sCans);
  std::vector<Spotlight*>().swap(sShadowSpots);
  delete sMultiMesh;
  // The remaining drawers share this object, and without one DrawMeshVec and DrawAccessories draw
  // nothing.
  sMultiMesh = LightsNew<RndMultiMesh>();
}

// May run more than once: the default drawer and the current selection are kept, while the
// environment and multi-mesh are replaced.
void SpotlightDrawer::Init() {
  // The environment and multi-mesh are made again of the classes registered now (the
  // back-end's, once it has started).
  delete sEnviron;
  sEnviron = LightsNew<RndEnviron>();
  delete sMultiMesh;
  sMultiMesh = nullptr;
  // Has to come before NewObject, which makes the default drawer through the registered factory.
  REGISTER_OBJ_FACTORY(SpotlightDrawer);
  if (!sDefault) {
    sDefault = dynamic_cast<SpotlightDrawer*>(Cvn::Object::NewObject(StaticClassName()));
    if (sDefault) sDefault->Select();
  } else if (sCurrent && TheRnd) {
    // A renderer made since: the current drawer joins its post-processors, once.
    TheRnd->UnregisterPostProcessor(sCurrent);
    TheRnd->RegisterPostProcessor(sCurrent);
  }
  if (!sMultiMesh) sMultiMesh = LightsNew<RndMultiMesh>();
}

void SpotlightDrawer::Terminate() {
  // The default goes first because its destructor makes a new multi-mesh; the delete below then
  // frees that one.
  delete sDefault;
  sDefault = nullptr;
  delete sMultiMesh;
  sMultiMesh = nullptr;
  delete sEnviron;
  sEnviron = nullptr;
}

// Keeps one drawer registered at a time. With no renderer yet the choice is still recorded, and a
// later Init registers it.
void SpotlightDrawer::Select() {
  if (sCurrent == this) return;
  if (sCurrent && TheRnd) TheRnd->UnregisterPostProcessor(sCurrent);
  sCurrent = this;
  if (TheRnd) TheRnd->RegisterPostProcessor(this);
}

void SpotlightDrawer::DeSelect() {
  // Does nothing for a drawer that is not current, nor for the default itself, so deselecting
  // never leaves the renderer without a drawer.
  if (sCurrent == this && sDefault && sDefault != this) sDefault->Select();
}

// ---- Queueing -------------------------------------------------------------------------------

void SpotlightDrawer::DrawLight(Spotlight* s) {
  if (!s) return;
  const uint32_t key = s->ColorKey();
  // A key of 0 means the packed colour is black. A brightest channel of 0.003 after intensity
  // gives 0.765, which truncates to 0 and is not queued; 0.004 gives 1.02 and is.
  if (key != 0 && s->TargetResolved() && s->Showing()) {
    if (s->Target() && s->TargetShadow()) sShadowSpots.push_back(s);
    sLights.push_back({key, s});
    if (!s->AdditionalObjects().empty()) sHaveAdditionals = true;
    if (s->FlareEnabled() && s->Flare()) sHaveFlares = true;
    if (s->LensMat()) sHaveLenses = true;
    if (s->DoFloorSpot()) sHaveFloorSpots = true;
    sNeedDraw = true;
  }
  // Judged apart from the light: a can is queued even when its spotlight is dark, hidden or has no
  // resolved target.
  RndMesh* can = s->LightCan();
  if (can && !s->LightCanSort() && can->Showing() && !LightsCulled(can, s->LightCanXfm())) {
    RndEnviron* env = RndEnviron::sCurrent;
    // The transform is copied, so the can is drawn where it stood when queued. The last two fields
    // convert the pointers to their object bases now, for SpotQueueWatch to compare later.
    sCans.push_back({can, env, s, s->LightCanXfm(), can, env});
    SpotWatch().Hold(can);
    SpotWatch().Hold(env);
    sNeedDraw = true;
  }
}

void SpotlightDrawer::ClearLights() {
  sLights.clear();
  sShadowSpots.clear();
  sCans.clear();
  // The holds last until here, even though DrawWorld empties sCans sooner. Releasing follows the
  // clearing, so no entry is left naming an object that is no longer watched.
  SpotWatch().ReleaseAll();
  sHaveAdditionals = sHaveLenses = sHaveFlares = sHaveFloorSpots = false;
}

void SpotlightDrawer::ClearPostDraw() {
  ClearLights();
  sNeedDraw = false;
}

// A flat beam loses 0.7 of each side border; a cone has no soft sides and keeps its full radii.
// Radii of 4 and 30 with borders 0.1 and 0.3 and an expand of 1 give 3.72 and 23.7.
Vector2 SpotlightDrawer::NGRadii(const Spotlight::BeamDef& b) {
  Vector2 r(b.mTopRadius * b.mExpand, b.mBottomRadius * b.mExpand);
  if (!b.mIsCone) {
    r.x *= 1 - 0.7f * b.mTopSideBorder;
    r.y *= 1 - 0.7f * b.mBottomSideBorder;
  }
  return r;
}

// ---- Drawing --------------------------------------------------------------------------------

void SpotlightDrawer::EndWorld() {
  if (!TheRnd || !(TheRnd->ProcCmds() & 2) || !sNeedDraw) return;
  DrawWorld();
  // Runs even when DrawWorld returned early because the drawer is hidden, so a hidden drawer
  // discards the frame's queue instead of letting it grow.
  ClearPostDraw();
}

void SpotlightDrawer::SetAmbientColor(const Cvn::Color& c) {
  if (!sEnviron) return;
  // Starts from the present ambient colour to keep its alpha; the alpha passed in is ignored.
  Cvn::Color a = sEnviron->AmbientColor();
  a.r = c.r, a.g = c.g, a.b = c.b;
  sEnviron->SetAmbientColor(a);
  sEnviron->Select(nullptr);
}

void SpotlightDrawer::SortLights() {
  // Sorting only has to bring equal keys together, and two entries are adjacent in either order.
  // Entries with equal keys may end up in any order among themselves.
  if (sLights.size() > 2) {
    std::sort(sLights.begin(), sLights.end(),
              [](const SpotlightEntry& a, const SpotlightEntry& b) { return a.key < b.key; });
  }
  if (sCans.size() > 2) {
    std::sort(sCans.begin(), sCans.end(), [](const SpotMeshEntry& a, const SpotMeshEntry& b) {
      // Environment before mesh, so DrawMeshVec selects each environment for one unbroken run. The
      // addresses serve only to group.
      if (a.envBase != b.envBase) return a.envBase < b.envBase;
      return a.meshBase < b.meshBase;
    });
  }
}

void SpotlightDrawer::DrawWorld() {
  if ((sLights.empty() && sCans.empty()) || !Showing()) return;
  SortLights();
  DrawMeshVec(sCans);
  sCans.clear();
  if (sLights.empty()) return;
  RndEnviron* oldEnv = RndEnviron::sCurrent;
  const Vector3 oldPos = RndEnviron::sCurrentPos ? *RndEnviron::sCurrentPos : Vector3();
  // Kept apart from the copied position so that a missing position is restored as null and not as
  // a point.
  const bool hadPos = RndEnviron::sCurrentPos != nullptr;
  if (sEnviron) sEnviron->Select(nullptr);
  DrawShadow();
  // Beam meshes are left out for a subclass that reports IsNG and during draw pass 4; the other
  // parts of each group are still drawn.
  const bool beams = !IsNG() && !(TheRnd && TheRnd->DrawPass() == 4);
  // Each turn takes one run of equal keys: keys 5, 5, 9 make a group of two and a group of one.
  // This relies on SortLights having run, as a scattered colour would only be split into more
  // groups.
  for (Group begin = sLights.begin(); begin != sLights.end();) {
    Group end = begin;
    while (end != sLights.end() && end->key == begin->key) ++end;
    Spotlight* first = begin->spot;
    // The first spotlight speaks for the group. Members may differ by less than one packed step:
    // red at 0.500 and 0.501 both pack to 127.
    const Cvn::Color& c = first->Color();
    const float i = first->Intensity();
    SetAmbientColor(Cvn::Color(c.r * i, c.g * i, c.b * i, 1));
    if (sHaveAdditionals) DrawAdditional(begin, end);
    if (sHaveLenses) DrawAccessories(begin, end, true);
    if (beams) DrawBeams(begin, end);
    if (sHaveFlares) DrawFlares(begin, end);
    if (sHaveFloorSpots) DrawAccessories(begin, end, false);
    begin = end;
  }
  if (oldEnv) oldEnv->Select(hadPos ? &oldPos : nullptr);
}

void SpotlightDrawer::DrawShadow() {
  for (Spotlight* s : sShadowSpots) {
    // A target can be any transformable, and only characters cast this shadow. A target cleared
    // since queueing gives null here and is passed over too.
    Character* c = dynamic_cast<Character*>(s->Target());
    if (!c) continue;
    // A horizontal plane 1.5 units above the character's origin, not at the origin itself.
    Plane plane(c->WorldXfm().v + Vector3(0, 0, 1.5f), Vector3(0, 0, 1));
    c->DrawShadow(s->WorldXfm(), plane);
  }
}

// Gathers neighbours that share mesh and environment into one instanced draw. Any order draws
// correctly, but a sorted list needs fewer draws. Two cans of mesh A followed by one of mesh B,
// under one environment, take two draws: one at the change and one after the loop.
void SpotlightDrawer::DrawMeshVec(std::vector<SpotMeshEntry>& v) {
  if (v.empty() || !sMultiMesh) return;
  RndMultiMesh* mm = sMultiMesh;
  mm->mInstances.clear();
  RndMesh* mesh = v.front().mesh;
  RndEnviron* env = v.front().env;
  mm->SetMesh(mesh);
  if (env) env->Select(nullptr);
  for (const SpotMeshEntry& e : v) {
    if (e.env != env || e.mesh != mesh) {
      // The waiting instances must be drawn before the switch, or they would appear with the next
      // entry's mesh or environment.
      mm->DrawShowing();
      mm->mInstances.clear();
      if (e.env != env) {
        env = e.env;
        if (env) env->Select(nullptr);
      }
      if (e.mesh != mesh) {
        mesh = e.mesh;
        mm->SetMesh(mesh);
      }
    }
    mm->mInstances.push_back(RndMultiMesh::Instance(e.xfm));
  }
  mm->DrawShowing();
  mm->mInstances.clear();
}

// Draws one colour group's discs through the shared multi-mesh. Materials M, M, N take two draws,
// and spotlights skipped on the way do not break a batch.
void SpotlightDrawer::DrawAccessories(Group begin, Group end, bool lens) {
  RndMesh* disk = Spotlight::sDiskMesh;
  RndMultiMesh* mm = sMultiMesh;
  if (!disk || !mm) return;
  mm->mInstances.clear();
  RndMesh* lastMesh = nullptr;
  RndMat* lastMat = nullptr;
  for (Group it = begin; it != end; ++it) {
    Spotlight* s = it->spot;
    RndMat* mat = lens ? s->LensMat() : s->SpotMat();
    // Needed for each spotlight because the sHave flags say only that some spotlight in the queue
    // has the part.
    if (lens ? !mat : !s->DoFloorSpot()) continue;
    const Transform& xfm = lens ? s->LensXfm() : s->FloorSpotXfm();
    if (!disk->Showing() || LightsCulled(disk, xfm)) continue;
    // The material is set on the one shared disc, so waiting instances are drawn before SetMat
    // changes it under them.
    if ((disk != lastMesh || mat != lastMat) && !mm->mInstances.empty()) {
      mm->DrawShowing();
      mm->mInstances.clear();
    }
    if (disk != lastMesh) mm->SetMesh(disk);
    if (disk != lastMesh || mat != lastMat) disk->SetMat(mat);
    lastMesh = disk;
    lastMat = mat;
    mm->mInstances.push_back(RndMultiMesh::Instance(xfm));
  }
  if (!mm->mInstances.empty()) {
    mm->DrawShowing();
    mm->mInstances.clear();
  }
}

void SpotlightDrawer::DrawAdditional(Group begin, Group end) {
  for (Group it = begin; it != end; ++it) {
    for (RndDrawable* d : it->spot->AdditionalObjects()) {
      // A spotlight listed among its own objects is passed over: drawing it would queue it again
      // while DrawWorld is walking sLights.
      if (d && d != static_cast<RndDrawable*>(it->spot)) d->Draw();
    }
  }
}

void SpotlightDrawer::DrawBeams(Group begin, Group end) {
  for (Group it = begin; it != end; ++it) {
    if (RndMesh* beam = it->spot->BeamMesh()) beam->DrawShowing();
  }
}

void SpotlightDrawer::DrawFlares(Group begin, Group end) {
  for (Group it = begin; it != end; ++it) {
    RndFlare* f = it->spot->Flare();
    if (f && f->GetMat()) f->Draw();
  }
}

void SpotlightDrawer::DrawLenses(Group begin, Group end) {
  RndMesh* disk = Spotlight::sDiskMesh;
  if (!disk) return;
  for (Group it = begin; it != end; ++it) {
    if (!it->spot->LensMat()) continue;
    disk->SetMat(it->spot->LensMat());
    disk->SetWorldXfm(it->spot->LensXfm());
    disk->Draw();
  }
}

void SpotlightDrawer::DrawFloorSpot(Group begin, Group end) {
  RndMesh* disk = Spotlight::sDiskMesh;
  if (!disk) return;
  for (Group it = begin; it != end; ++it) {
    if (!it->spot->DoFloorSpot()) continue;
    disk->SetMat(it->spot->SpotMat());
    disk->SetWorldXfm(it->spot->FloorSpotXfm());
    disk->Draw();
  }
}

void SpotlightDrawer::ListDrawChildren(std::list<RndDrawable*>& children) {
  if (mParams.mProxy) children.push_back(mParams.mProxy);
}

// ---- Stored form ----------------------------------------------------------------------------

void SpotlightDrawer::Save(BinStream& s) {
  s << int32_t(kRev);
  RndDrawable::Save(s);
  // The order must match what Load reads for revision 4; a change of layout needs a higher kRev
  // and a branch in SpotDrawParams::Load.
  s << mParams.mTotal << mParams.mBaseIntensity << mParams.mSmokeIntensity << mParams.mUnexposed << mParams.mColor
    << mParams.mTexture << mParams.mProxy;
}

void SpotlightDrawer::Load(BinStream& s) {
  int32_t word = 0;
  s >> word;
  // Only the low 16 bits hold the revision, so a word of 0x10004 loads as revision 4.
  const int rev = word & 0xffff;
  if (rev > kRev) {
    TheDebug.Notify(kNoticeWorld, "%s: spotlight drawer revision %d is newer than %d; nothing more is read",
                    Cvn::PathName(this), rev, kRev);
    return;
  }
  // Revision 0 stored only the object part where later ones store the drawable part, so exactly
  // one of the two is read.
  if (rev == 0) Cvn::Object::Load(s);
  if (rev >= 1) RndDrawable::Load(s);
  mParams.Load(s, rev);
}

void SpotlightDrawer::Copy(const Cvn::Object* from, CopyType type) {
  RndDrawable::Copy(from, type);
  // Only the parameters are taken over. Being current stays with the drawer that was selected, and
  // a source of another class leaves the parameters alone.
  if (auto* f = dynamic_cast<const SpotlightDrawer*>(from)) mParams.Copy(f->mParams);
}

BEGIN_HANDLERS(SpotlightDrawer)
  HANDLE_SUPERCLASS(RndDrawable)
  HANDLE_SUPERCLASS(Cvn::Object)
  HANDLE_ACTION(select, Select())
  HANDLE_ACTION(deselect, DeSelect())
END_HANDLERS

bool SpotlightDrawer::SyncProperty(DataNode& _val, DataArray* _prop, int _i, PropOp _op) {
  // Tested before PathKey, because a path that has reached its end has no element _i to read.
  if (_i == _prop->Size()) return true;
  const Symbol _sym = Cvn::PathKey(_prop, _i);
  SYNC_PROP(total, mParams.mTotal)
  SYNC_PROP(base_intensity, mParams.mBaseIntensity)
  SYNC_PROP(smoke_intensity, mParams.mSmokeIntensity)
  SYNC_PROP(color, mParams.mColor)
  SYNC_PROP(proxy, mParams.mProxy)
  return false;
}
