// WorldMapDir: the globe turned toward the selected town, the highlights, culling, depth of field
// and the stored form.
#include "bandobjects/WorldMapDir.h"

#include "math/Geo.h"
#include "math/Rot.h"
#include "platform/Debug.h"
#include "render/Cam.h"
#include "render/DOFProc.h"
#include "render/Draw.h"
#include "render/Group.h"
#include "render/PostProc.h"
#include "render/Trans.h"
#include "script/DataArray.h"
#include "script/DirLoader.h"
#include "script/ObjClass.h"
#include "script/PropSync.h"
#include "script/Task.h"
#include "util/BinStream.h"
#include "util/MakeString.h"

// Scripts drive the map through Sync, which compares the request with the stored town, destination
// and zoom, swaps the highlight groups and has SetTown work out mTargetRotation. Poll then moves
// the globe toward that target, and DrawShowing hides far towns just before drawing. mFirstSync
// ties these together: Enter raises it, Sync jumps instead of easing while it is up, and Poll
// lowers it, so a sync meant to snap has to come before the first Poll after entering. Enter also
// gathers the towns that culling works on, and Exit empties that list.
const char* const kOccludingEarthName = "new_world_ocean.mesh";

DataArray* WorldMapDir::sTownList = nullptr;

namespace {
constexpr int32_t kWorldMapDirRev = 2;
constexpr float kEaseRate = 3.0f;

const char* GlobeName() { return "world_all.trans"; }

// The stored bounding sphere in the world, or, without one, the sphere of what it draws.
Sphere WorldSphere(RndDrawable* d) {
  Sphere s;
  if (!d->MakeWorldSphere(s, false)) d->MakeWorldSphere(s, true);
  return s;
}
}  // namespace

void WorldMapDir::Init() {
  // A repeated call keeps the list that scripts may already have filled.
  if (!sTownList) sTownList = new DataArray(0);
  REGISTER_OBJ_FACTORY(WorldMapDir);
}

WorldMapDir::WorldMapDir()
    : mTownDrawables(this), mOccluder(this), mPostProc(this), mDestinationGroup(this), mTownGroup(this) {}

WorldMapDir::~WorldMapDir() {}

void WorldMapDir::SetType(Symbol type) { SetTypeDef(type.Null() ? nullptr : FindTypeDef(StaticClassName(), type)); }

// ---- Entering and leaving -----------------------------------------------------------------------

void WorldMapDir::Enter() {
  // Makes the next Sync treat town and zoom as changed, whatever mZoomed still holds from the last
  // visit.
  mFirstSync = true;
  mTown = Symbol();
  mDestination = Symbol();
  if (TheDOFProc) TheDOFProc->Set(Cam(), mFocalDistance, mBlurDepth, mMaxBlur, mMinBlur);
  // Emptied before filling, so entering twice without an Exit lists no town twice.
  mTownDrawables.clear();
  for (int i = 0; sTownList && i < sTownList->Size(); i++) {
    if (RndDrawable* d = Find<RndDrawable>(MakeString("%s.grp", sTownList->ForceSym(i).Str()), false)) {
      mTownDrawables.push_back(d);
    }
  }
  mOccluder = Find<RndDrawable>(kOccludingEarthName, false);
  // Last, so that entry scripts that sync find the first sync's state.
  PanelDir::Enter();
}

void WorldMapDir::Exit() {
  PanelDir::Exit();
  if (TheDOFProc) TheDOFProc->UnSet();
  mTownDrawables.clear();
}

// ---- Selecting a town ---------------------------------------------------------------------------

void WorldMapDir::HighlightGroup(RndGroup* group, bool on) {
  if (!group) return;
  // With end at 60, switching on plays frames 0 to 60 and then loops 15 to 45; the loop range runs
  // forward only when end is above 30.
  const float end = group->EndFrame();
  const RndAnimatable::Rate rate = RndAnimatable::k30_fps_ui;
  if (on) {
    group->Animate(0.0f, false, 0.0f, rate, 0.0f, end, 0.0f, 1.0f, Symbol());
    group->Animate(0.1f, false, 0.5f, rate, 15.0f, end - 15.0f, 0.0f, 1.0f, Symbol("loop"));
  } else {
    // Starts from the frame the group is on, so a highlight cut short runs out from where it
    // stands instead of jumping.
    group->Animate(0.0f, false, 0.0f, rate, group->GetFrame(), end, 0.0f, 1.0f, Symbol("dest"));
  }
}

void WorldMapDir::Sync(Symbol town, Symbol destination, bool zoomed) {
  const bool townChanged = mFirstSync || town != mTown;
  const bool zoomChanged = mFirstSync || zoomed != mZoomed;
  const bool destinationChanged = destination != mDestination;
  if (townChanged) {
    // The old group has to be switched off before the pointer moves to the new one, or nothing
    // would stop its loop. A null group is ignored, which covers the very first sync.
    HighlightGroup(mTownGroup, false);
    mTownGroup = Find<RndGroup>(MakeString("%s_anims.grp", town.Str()), false);
    HighlightGroup(mTownGroup, true);
  }
  if (townChanged || zoomChanged) SetTown(town, mFirstSync, zoomed);
  if (zoomChanged) {
    if (mFirstSync) {
      // On the first sync the zoom group is put straight on its last or first frame; later changes
      // go to the type's script to be played.
      if (RndGroup* zoom = Find<RndGroup>("zoom.grp", false)) zoom->SetFrame(zoomed ? zoom->EndFrame() : 0.0f, 1.0f);
    } else {
      static const Symbol kZoomIn("zoom_in_impl"), kZoomOut("zoom_out_impl");
      DataArray* msg = new DataArray(2);
      // Node 1 holds the message name; arguments would start at node 2, where OnSync reads its
      // own.
      msg->Node(1) = DataNode(zoomed ? kZoomIn : kZoomOut);
      if (TypeDef()) HandleType(msg);
      msg->Release();
    }
    // SetTown has already dropped the destination when zooming out, unless it returned early for
    // want of a marker; this covers that case.
    if (!zoomed && !mFirstSync) {
      HighlightGroup(mDestinationGroup, false);
      mDestinationGroup = nullptr;
    }
  }
  // The group's name joins town and destination, so a change of either one calls for a new lookup.
  if (zoomed && (zoomChanged || destinationChanged || townChanged)) {
    HighlightGroup(mDestinationGroup, false);
    mDestinationGroup = Find<RndGroup>(MakeString("%s_%s.grp", town.Str(), destination.Str()), false);
    HighlightGroup(mDestinationGroup, true);
  }
  mTown = town;
  mDestination = destination;
  mZoomed = zoomed;
}

void WorldMapDir::SetTown(Symbol town, bool snap, bool zoomed) {
  RndTransformable* marker = Find<RndTransformable>(MakeString("marker_%s.mesh", town.Str()), false);
  if (zoomed) {
    if (auto* close = Find<RndTransformable>(MakeString("marker_%s_close.mesh", town.Str()), false)) marker = close;
  }
  // Without a marker the old target rotation stays, and the globe keeps turning toward it.
  if (!marker) return;
  const Transform& local = marker->LocalXfm();
  Vector3 d, y, x;
  // Builds a right-handed frame whose z axis is the direction from the globe's origin to the
  // marker. This needs a marker away from the origin whose x axis is not parallel to that
  // direction; otherwise the cross product is zero.
  Normalize(local.v, d);
  Normalize(Cross(d, local.m.x), y);
  x = Cross(y, d);
  Cvn::Quat q;
  q.Set(Cvn::Matrix3(x, y, d));
  // A quarter turn about x after the marker's rotation undone: the marker faces the camera.
  const Cvn::Quat p(1, 0, 0, 1), c(-q.x, -q.y, -q.z, q.w);
  // The product p * c, written out. For a marker on +z with its x axis along +x, q is the identity
  // and the product is (1, 0, 0, 1), which normalizes to about (0.707, 0, 0, 0.707), a quarter
  // turn about x. Normalizing also removes the length that p brings in.
  const Cvn::Quat product(p.w * c.x + p.x * c.w + p.y * c.z - p.z * c.y, p.w * c.y - p.x * c.z + p.y * c.w + p.z * c.x,
                          p.w * c.z + p.x * c.y - p.y * c.x + p.z * c.w, p.w * c.w - p.x * c.x - p.y * c.y - p.z * c.z);
  Normalize(product, mTargetRotation);
  if (snap) {
    if (auto* globe = Find<RndTransformable>(GlobeName(), false)) MakeRotMatrix(mTargetRotation, globe->DirtyLocalXfm().m);
  }
  if (!zoomed) {
    HighlightGroup(mDestinationGroup, false);
    mDestinationGroup = nullptr;
  }
}

// ---- The frames ---------------------------------------------------------------------------------

void WorldMapDir::Poll() {
  PanelDir::Poll();
  auto* globe = Find<RndTransformable>(GlobeName(), false);
  if (!globe) return;
  Cvn::Quat current, eased;
  current.Set(globe->LocalXfm().m);
  // The step is a share of what is left: at 1/60 second it is 0.05, so the globe slows as it nears
  // the target.
  Interp(current, mTargetRotation, kEaseRate * TheTaskMgr.DeltaSeconds(), eased);
  MakeRotMatrix(eased, globe->DirtyLocalXfm().m);
  // Reached only when the globe exists, so until then a sync still counts as the first.
  mFirstSync = false;
}

void WorldMapDir::DrawShowing() {
  if (mDoCulling && mOccluder) {
    const Sphere earth = WorldSphere(mOccluder);
    RndCam* cam = Cam() ? Cam() : RndCam::sCurrent;
    if (cam) {
      const Vector3 eye = cam->WorldXfm().v;
      const float r = earth.radius;
      // Compares squared distances of centres, which needs no root. With the eye 10 from the
      // centre and a radius of 3, the limit is 100 - 9 + 36 = 127: a town 11 away (121) shows, one
      // 12 away (144) is hidden.
      const float threshold = DistanceSquared(earth.center, eye) - r * r + (2 * r) * (2 * r);
      for (RndDrawable* town : mTownDrawables) {
        const Sphere s = WorldSphere(town);
        town->SetShowing(DistanceSquared(s.center, eye) <= threshold);
      }
    }
  }
  PanelDir::DrawShowing();
}

void WorldMapDir::SetDoCulling(bool on) {
  mDoCulling = on;
  if (!on) {
    // DrawShowing stops touching the flags once culling is off, so towns it hid would otherwise
    // stay hidden.
    for (RndDrawable* town : mTownDrawables) town->SetShowing(true);
  }
}

void WorldMapDir::SetPostProc(RndPostProc* proc) { mPostProc = proc; }

// ---- Stored form --------------------------------------------------------------------------------

void WorldMapDir::Save(BinStream& s) {
  s << kWorldMapDirRev;
  PanelDir::Save(s);
  s << mFocusScale << mPostProc << mFocalDistance << mBlurDepth << mMinBlur << mMaxBlur << mDoCulling << mTown;
}

void WorldMapDir::PreLoad(BinStream& s) {
  int32_t rev = 0;
  s >> rev;
  if (rev < 0 || rev > kWorldMapDirRev) {
    SceneDamage(s, MakeString("%s: WorldMapDir revision %d is not one this program reads (0 to %d)", Cvn::PathName(this),
                              rev, kWorldMapDirRev));
  } else {
    PanelDir::PreLoad(s);
  }
  // Pushed even for a refused revision, because PostLoad pops one every time; it repeats the range
  // check and then reads nothing.
  PushRev(rev);
}

void WorldMapDir::PostLoad(BinStream& s) {
  int rev = PopRev();
  if (rev < 0 || rev > kWorldMapDirRev) return;
  PanelDir::PostLoad(s);
  s >> mFocusScale;
  mPostProc = ReadObjRef<RndPostProc>(s, this);
  s >> mFocalDistance >> mBlurDepth >> mMinBlur >> mMaxBlur;
  if (rev >= 2) {
    bool culling = true;
    s >> culling >> mTown;
    SetDoCulling(culling);
  }
  Sync(mTown, Symbol(), false);
}

void WorldMapDir::Copy(const Cvn::Object* from, CopyType type) {
  PanelDir::Copy(from, type);
  const auto* w = dynamic_cast<const WorldMapDir*>(from);
  if (!w) return;
  mFocusScale = w->mFocusScale;
  mPostProc = w->mPostProc.Ptr();
  mFocalDistance = w->mFocalDistance;
  mBlurDepth = w->mBlurDepth;
  mMinBlur = w->mMinBlur;
  mMaxBlur = w->mMaxBlur;
  SetDoCulling(w->mDoCulling);
  // mTown is left for Sync to set, so that Sync can see the town change.
  Sync(w->mTown, Symbol(), false);
}

// ---- Messages and properties --------------------------------------------------------------------

DataNode WorldMapDir::OnSync(DataArray* msg) {
  const DataNode town = msg->Evaluate(2), destination = msg->Evaluate(3), zoomed = msg->Evaluate(4);
  Sync(town.ForceSym(msg), destination.ForceSym(msg), zoomed.Int(msg) != 0);
  return DataNode(0);
}

// Setting the town property goes through Sync with no destination and no zoom, so it also zooms
// the map out. A postprocess value that is not an RndPostProc clears the reference.
BEGIN_HANDLERS(WorldMapDir)
  HANDLE_EXPR(get_town_list, DataNode(sTownList, kDataArray))
  HANDLE(sync, OnSync)
  HANDLE_SUPERCLASS(PanelDir)
END_HANDLERS

BEGIN_PROPSYNCS(WorldMapDir)
  SYNC_PROP(focus_scale, mFocusScale)
  SYNC_PROP(focal_distance, mFocalDistance)
  SYNC_PROP(blur_depth, mBlurDepth)
  SYNC_PROP(min_blur, mMinBlur)
  SYNC_PROP(max_blur, mMaxBlur)
  SYNC_PROP_SET(postprocess, static_cast<Cvn::Object*>(mPostProc.Ptr()),
                SetPostProc(_val.Type() == kDataObject ? dynamic_cast<RndPostProc*>(_val.GetObj()) : nullptr))
  SYNC_PROP_SET(do_culling, mDoCulling ? 1 : 0, SetDoCulling(_val.Int() != 0))
  SYNC_PROP_SET(town, mTown, Sync(_val.ForceSym(), Symbol(), false))
  SYNC_SUPERCLASS(PanelDir)
END_PROPSYNCS
