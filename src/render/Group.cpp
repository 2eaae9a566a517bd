// RndGroup: its members and lists, level of detail and budgeted drawing, collision, frames, the
// saved form of every revision, copying, messages and properties.
#include "render/Group.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/Debug.h"
#include "platform/Timer.h"
#include "render/Cam.h"
#include "render/Env.h"
#include "render/Utl.h"
#include "script/Dir.h"
#include "script/PropSync.h"
#include "util/BinStream.h"

namespace {
// Holds an ordered list of member objects and draws, animates, collides and saves them as one.
// mObjects is the master list; mDraws and mAnims are the same members sorted by role, and they
// have to be rebuilt or amended whenever it changes. AddObject screens a new member for cycles,
// while code that fills mObjects in bulk calls DropSelfHolding and then Update. Drawing can stop
// when its time budget runs out, and mDrawCursor remembers where to resume.
const uint32_t kGroupRev = 14;
// Set while Replace moves a member: the draw-only reference follows the replacement by itself.
bool gInReplace = false;
}  // namespace

RndGroup::RndGroup()
    : mObjects(this, kObjListToOwner),
      mEnv(this),
      mDrawOnly(this),
      mLod(this),
      mLodScreenSize(0),
      mSortInWorld(false),
      mDrawCursor(0) {}

// ---- Members -----------------------------------------------------------------------------------

// A group it holds at any depth, or the directory it lies in (the directory draws it): either
// would draw the group inside itself without end.
bool RndGroup::WouldHoldSelf(Cvn::Object* o) {
  // Compared as plain objects, so that the group itself is refused before any cast.
  if (o == static_cast<Cvn::Object*>(this)) return true;
  if (RndGroup* g = dynamic_cast<RndGroup*>(o)) return GroupedUnder(g, this);
  // A member drawing or animating the group (a texture renderer drawing it, say).
  if (LeadsTo(o, this)) return true;
  if (ObjectDir* d = dynamic_cast<ObjectDir*>(o)) {
    // Climbs from the group's directory through the enclosing ones, and stops at a directory that
    // is its own parent. A group in A, with A inside B, can hold neither A nor B.
    for (ObjectDir* in = Dir(); in; in = in->Dir() == in ? nullptr : in->Dir()) {
      if (in == d) return true;
    }
  }
  return false;
}

void RndGroup::AddObject(Cvn::Object* o, Cvn::Object* before) {
  // A null object or one that is already a member is ignored, so adding twice changes nothing.
  if (!o || mObjects.find(o) != mObjects.end()) return;
  if (WouldHoldSelf(o)) {
    TheDebug.Notify(kNoticeRnd, "%s: %s holds the group; it cannot be a member", Cvn::PathName(this),
                    Cvn::PathName(o));
    return;
  }
  if (before) {
    // When before is not a member, find gives the end and o goes last. The position within the
    // role lists is not known here, so Update rebuilds them from mObjects.
    mObjects.insert(mObjects.find(before), o);
    Update();
    return;
  }
  // Appending keeps the order of the three lists the same without a rebuild.
  mObjects.push_back(o);
  if (RndAnimatable* a = dynamic_cast<RndAnimatable*>(o)) mAnims.push_back(a);
  if (RndDrawable* d = dynamic_cast<RndDrawable*>(o)) mDraws.push_back(d);
  mDrawCursor = 0;
}

// o may be on its way out (Replace from its destructor): it is found by object only, and its
// roles are not asked for.
void RndGroup::RemoveObject(Cvn::Object* o) {
  // Goes on until none is found, since a list that was loaded or assigned can hold an object more
  // than once.
  for (auto it = mObjects.find(o); it != mObjects.end(); it = mObjects.find(o)) mObjects.erase(it);
  int d = mDraws.Find(o);
  bool drawOnly = false;
  if (d >= 0) {
    drawOnly = mDrawOnly && mDraws[d] == mDrawOnly.Ptr();
    mDraws.erase(d);
  } else if (!gInReplace && mDrawOnly) {
    // The object has no entry among the drawables, so the cast is the only way left to tell
    // whether it is the draw-only one. It is skipped during Replace, when the object may already
    // be half destroyed.
    drawOnly = dynamic_cast<RndDrawable*>(o) == mDrawOnly.Ptr();
  }
  mAnims.RemoveFirst(o);
  if (drawOnly && !gInReplace) mDrawOnly = nullptr;
  // The indices may have shifted, so a paused draw starts from the first member again.
  mDrawCursor = 0;
}

void RndGroup::SetEnv(RndEnviron* env) { mEnv = env; }

// Update finds no drawables and so lets go of the draw-only reference too. The environment and the
// level-of-detail object stay.
void RndGroup::ClearObjects() {
  mObjects.clear();
  Update();
}

// AddObject does the screening, so members held by both groups are not doubled and one that holds
// this group is refused with a notice.
void RndGroup::Merge(const RndGroup* other) {
  if (!other) return;
  for (Cvn::Object* o : other->mObjects) AddObject(o, nullptr);
}

// For lists that were filled without AddObject. Null entries go silently, the others with a
// notice. The role lists are not touched, so Update has to follow.
void RndGroup::DropSelfHolding() {
  for (auto it = mObjects.begin(); it != mObjects.end();) {
    Cvn::Object* o = *it;
    if (o && !WouldHoldSelf(o)) {
      ++it;
      continue;
    }
    if (o) {
      TheDebug.Notify(kNoticeRnd, "%s: %s holds the group; it cannot be a member", Cvn::PathName(this),
                      Cvn::PathName(o));
    }
    it = mObjects.erase(it);
  }
}

// Walks mObjects in order, which makes the member order the drawing order. A draw-only reference
// that is not among the members is cleared, so set it before this call, not after.
void RndGroup::Update() {
  mAnims.clear();
  mDraws.clear();
  for (Cvn::Object* o : mObjects) {
    if (RndAnimatable* a = dynamic_cast<RndAnimatable*>(o)) mAnims.push_back(a);
    if (RndDrawable* d = dynamic_cast<RndDrawable*>(o)) mDraws.push_back(d);
  }
  if (mDrawOnly && mDraws.Find(mDrawOnly.Ptr()) < 0) mDrawOnly = nullptr;
  mDrawCursor = 0;
}

// The drawables are taken out of the member list and put back at its end in sorted order. Members
// A, D2 and D1, with A not drawable and D1 sorting first, become A, D1, D2. The animatables are
// then listed again, because their order may have changed.
void RndGroup::SortDraws() {
  for (const auto& e : mDraws) {
    for (auto it = mObjects.find(e.obj); it != mObjects.end(); it = mObjects.find(e.obj)) mObjects.erase(it);
  }
  SortDrawList(mDraws);
  for (const auto& e : mDraws) mObjects.push_back(e.obj);
  mAnims.clear();
  for (Cvn::Object* o : mObjects) {
    if (RndAnimatable* a = dynamic_cast<RndAnimatable*>(o)) mAnims.push_back(a);
  }
}

void RndGroup::Replace(Cvn::Object* from, Cvn::Object* to) {
  RndTransformable::Replace(from, to);
  if (mObjects.find(from) == mObjects.end()) return;
  // The new object goes in while the old one still marks the place, so it inherits the position in
  // the drawing order. If it is refused or already a member, the old one is simply removed.
  AddObject(to, from);
  gInReplace = true;
  RemoveObject(from);
  gInReplace = false;
}

// An environment is taken as the group's own if it has none yet, and a camera is ignored. Anything
// else ends up last, even if it was a member before, because it is removed and added again.
void RndGroup::TakeOldChild(Cvn::Object* o) {
  if (!o) return;
  if (RndEnviron* env = dynamic_cast<RndEnviron*>(o)) {
    if (!mEnv) mEnv = env;
  } else if (!dynamic_cast<RndCam*>(o)) {
    RemoveObject(o);
    AddObject(o, nullptr);
  }
}

// ---- Drawing and collision ----------------------------------------------------------------------

namespace {
// The budget of a draw that has none.
constexpr float kNoBudget = 1e30f;
}  // namespace

void RndGroup::DrawShowing() { DrawShowingBudget(kNoBudget); }

bool RndGroup::DrawShowingBudget(float budget) {
  Sphere s;
  RndCam* cam = RndCam::sCurrent;
  // A screen size of 0 turns the level of detail off. It also needs a current camera and a sphere
  // of the group's own, without which the members are drawn as usual.
  if (mLodScreenSize != 0 && cam && MakeWorldSphere(s, false)) {
    Vector3 v;
    Multiply(s.center, cam->ViewXfm(), v);
    // The radius projected at the centre's depth. A radius of 2, a projection factor of 1.5, a
    // depth of 30 and a screen height of 1 give 0.1, which is below a limit of 0.2. At depth 0 the
    // size counts as huge, which also avoids the division.
    float size = v.y == 0 ? 1e30f
                          : std::fabs(s.radius * cam->LocalProjectXfm().m.z.y / v.y) * cam->ScreenRect().h;
    if (size < mLodScreenSize) {
      // Its showing flag is not asked.
      if (mLod) mLod->DrawShowing();
      return true;
    }
  }
  if (mDraws.empty()) return true;
  // Lasts until the function returns, so it covers the members but not the level-of-detail object,
  // which was drawn before it.
  EnvironScope env(mEnv, &WorldXfm().v);
  if (mDrawOnly) {
    // Drawn whole, whatever the budget.
    mDrawOnly->Draw();
    return true;
  }
  // A finished draw leaves the cursor at the end, so the next one starts over. A cursor left in
  // the middle goes on from there.
  if (mDrawCursor >= mDraws.size()) mDrawCursor = 0;
  if (budget >= kNoBudget) {
    // No time can run over it (what is left of it stays the same), so none is taken.
    for (; mDrawCursor < mDraws.size(); mDrawCursor++) {
      if (!mDraws[mDrawCursor]->DrawBudget(budget)) return false;
    }
    return true;
  }
  Timer timer;
  timer.Start();
  while (mDrawCursor < mDraws.size()) {
    float elapsed = timer.SplitMs();
    // With a budget of 5 ms and 6 ms gone after three members, the answer is false with the cursor
    // at 3, and the next call starts with the fourth. Otherwise the member gets what is left: 3 ms
    // after 2 ms.
    if (elapsed > budget) return false;
    // Unfinished, the same drawable is asked again next time.
    if (!mDraws[mDrawCursor]->DrawBudget(budget - elapsed)) return false;
    mDrawCursor++;
  }
  return true;
}

void RndGroup::ListDrawChildren(std::list<RndDrawable*>& children) {
  mDraws.AppendTo(children);
  if (mLod) children.push_back(mLod);
}

void RndGroup::ListAnimChildren(std::list<RndAnimatable*>& children) const { mAnims.AppendTo(children); }

RndDrawable* RndGroup::CollideShowing(const Segment& seg, float& dist, Plane& plane) {
  return CollideDraws(mDraws, seg, dist, plane, nullptr);
}

int RndGroup::CollidePlane(const Plane& plane) { return CollidePlaneDraws(mDraws, plane); }

void RndGroup::CollideList(const Segment& seg, std::list<Collision>& hits) {
  // One test against the group's sphere spares the members when the segment misses it, so that
  // sphere must enclose them.
  if (!CollideSphere(seg)) return;
  for (int i = 0; i < mDraws.size(); i++) mDraws[i]->CollideList(seg, hits);
}

// The total sphere is gathered from the drawables and always answers true. The other is the stored
// one, and its answer tells whether there is one to use.
bool RndGroup::MakeWorldSphere(Sphere& s, bool total) {
  if (total) {
    MakeTotalWorldSphere(mDraws, s);
    return true;
  }
  return MakeOwnWorldSphere(this, WorldXfm(), s);
}

void RndGroup::UpdateSphere() {
  Sphere world;
  MakeWorldSphere(world, true);
  SetSphere(LocalSphere(world, WorldXfm()));
}

// ---- Frames ----------------------------------------------------------------------------------

void RndGroup::SetFrame(float frame, float blend) {
  // A hidden group passes no frame on and does not record it for itself either.
  if (!Showing()) return;
  RndAnimatable::SetFrame(frame, blend);
  for (int i = 0; i < mAnims.size(); i++) mAnims[i]->SetFrame(frame, blend);
}

float RndGroup::EndFrame() { return LastEndFrame(mAnims); }

// ---- Saved form and copy ----------------------------------------------------------------------

void RndGroup::Save(BinStream& s) {
  s << kGroupRev;
  Cvn::Object::Save(s);
  RndAnimatable::Save(s);
  RndTransformable::Save(s);
  RndDrawable::Save(s);
  // Load reads these in the same order. A new field goes at the end with a higher revision, so
  // that older files can still be told apart.
  s << mObjects << mEnv << mDrawOnly << mLod << mLodScreenSize << mSortInWorld;
}

void RndGroup::Load(BinStream& s) {
  uint32_t rev = 0;
  s >> rev;
  if (rev >= 8) Cvn::Object::Load(s);
  RndAnimatable::Load(s);
  RndTransformable::Load(s);
  RndDrawable::Load(s);
  if (rev < 11) return;
  mObjects.Load(s, true);
  // The list was filled straight from the stream, so cycles are taken out before Update builds the
  // lists that drawing follows.
  DropSelfHolding();
  s >> mEnv;
  if (rev < 13) {
    mDrawOnly = nullptr;
  } else {
    s >> mDrawOnly;
  }
  // Comes after the draw-only reference is read, so that the reference is checked against the
  // loaded members.
  Update();
  if (rev >= 12) s >> mLod >> mLodScreenSize;
  if (rev >= 14) s >> mSortInWorld;
}

void RndGroup::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  RndAnimatable::Copy(from, type);
  RndDrawable::Copy(from, type);
  RndTransformable::Copy(from, type);
  if (const RndGroup* g = dynamic_cast<const RndGroup*>(from)) {
    mEnv = g->mEnv.Ptr();
    mDrawOnly = g->mDrawOnly.Ptr();
    mLod = g->mLod.Ptr();
    mLodScreenSize = g->mLodScreenSize;
    mSortInWorld = g->mSortInWorld;
    // A full copy replaces the members and a content-only copy adds to them. With another type the
    // group keeps its own, and Update then clears the copied draw-only reference if it is not
    // among them.
    if (type == kCopyFull) {
      mObjects = g->mObjects;
      DropSelfHolding();
    } else if (type == kCopyContentOnly) {
      Merge(g);
    }
  }
  Update();
}

// ---- Messages and properties ------------------------------------------------------------------

DataNode RndGroup::OnGetDraws(DataArray*) {
  DataArrayPtr draws;
  draws->Resize(mDraws.size() + 1);
  // The first entry is a null object and the drawables follow from index 1, so three drawables
  // give an array of four.
  draws->Node(0) = DataNode(static_cast<Cvn::Object*>(nullptr));
  for (int i = 0; i < mDraws.size(); i++) draws->Node(i + 1) = DataNode((mDraws.begin() + i)->obj);
  return DataNode(draws);
}

BEGIN_HANDLERS(RndGroup)
  HANDLE_ACTION(sort_draws, SortDraws())
  HANDLE_ACTION(add_object, AddObject(_msg->GetObj(2), nullptr))
  HANDLE_ACTION(remove_object, RemoveObject(_msg->GetObj(2)))
  HANDLE_ACTION(clear_objects, ClearObjects())
  HANDLE(get_draws, OnGetDraws)
  HANDLE_SUPERCLASS(RndAnimatable)
  HANDLE_SUPERCLASS(RndDrawable)
  HANDLE_SUPERCLASS(RndTransformable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(RndGroup)
  SYNC_PROP_MODIFY(objects, mObjects, {
    DropSelfHolding();
    Update();
  })
  SYNC_PROP(environ, mEnv)
  SYNC_PROP(draw_only, mDrawOnly)
  SYNC_PROP(lod, mLod)
  SYNC_PROP(lod_screen_size, mLodScreenSize)
  SYNC_PROP(sort_in_world, mSortInWorld)
  SYNC_SUPERCLASS(RndDrawable)
  SYNC_SUPERCLASS(RndTransformable)
  SYNC_SUPERCLASS(RndAnimatable)
END_PROPSYNCS
