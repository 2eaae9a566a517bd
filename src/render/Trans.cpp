// RndTransformable: the world transform and its constraints, re-parenting, messages,
// properties, the saved form of every revision and copying.
#include "render/Trans.h"

#include <algorithm>
#include <cmath>

#include "math/Rot.h"
#include "platform/Debug.h"
#include "platform/System.h"
#include "render/Cam.h"
#include "render/KeyUtl.h"
#include "render/TransAnim.h"
#include "render/Utl.h"
#include "script/DataFunc.h"
#include "script/DirLoader.h"
#include "script/PropSync.h"
#include "util/BinStream.h"

namespace {
// Save writes this number and Load branches on it, so a change to the saved fields needs a new
// number and a branch for the older form.
const uint32_t kTransRev = 9;

// Stands in for the world transform of a missing parent in SetTransParent.
Transform Identity() {
  Transform t;
  t.Reset();
  return t;
}

// The inverse of a rotation: the transpose, the position carried back through it.
void RigidInvert(const Transform& t, Transform& out) {
  Transform r;
  // The transpose undoes the matrix only when its axes are perpendicular and of unit length; a
  // scale would not be undone. With no rotation and a position of (3, 0, 0), the result has (-3,
  // 0, 0). It is built in r, so out may be t itself.
  r.m.Set(t.m.x.x, t.m.y.x, t.m.z.x, t.m.x.y, t.m.y.y, t.m.z.y, t.m.x.z, t.m.y.z, t.m.z.z);
  Multiply(t.v, r.m, r.v);
  r.v = -r.v;
  out = r;
}
}  // namespace

Plane RndTransformable::sShadowPlane;

// Reads the plane that ApplyDynamicConstraint flattens shadows onto. A missing entry and a plane
// with a zero normal both fall back to z = 0, since the projection divides by a component of the
// normal.
void RndTransformable::Init() {
  REGISTER_OBJ_FACTORY(RndTransformable);
  DataArray* rnd = SystemConfig("rnd");
  if (!rnd || !rnd->FindData("shadow_plane", sShadowPlane, false)) {
    TheDebug.Fail(kNoticeRnd, "the configuration has no rnd shadow_plane; shadows fall on z = 0");
    sShadowPlane = Plane(0, 0, 1, 0);
  } else if (sShadowPlane.Normal() == Vector3()) {
    TheDebug.Notify(kNoticeRnd, "rnd shadow_plane has no normal; shadows fall on z = 0");
    sShadowPlane = Plane(0, 0, 1, 0);
  }
}

// The table follows the order of the enum, so the two have to change together. Constraints arrive
// as plain integers from files and messages, hence the range test; a value outside it gives an
// empty name.
const char* ConstraintName(RndTransformable::Constraint c) {
  static const char* const kNames[] = {"None",        "LocalRotate", "ParentWorld",  "LookAtTarget",    "ShadowTarget",
                                       "BillboardZ", "BillboardXZ", "BillboardXYZ", "FastBillboardXYZ"};
  return c >= 0 && c <= RndTransformable::kFastBillboardXYZ ? kNames[c] : "";
}

// It starts dirty, so the first WorldXfm works the world transform out.
RndTransformable::RndTransformable()
    : mParent(this), mDirty(true), mConstraint(kNone), mPreserveScale(false), mTarget(this) {
  mLocalXfm.Reset();
  mWorldXfm.Reset();
}

// The children become roots, placed by their local transforms alone. Their parent pointers are
// cleared directly: SetTransParent would erase each child from mChildren while this loop walks it.
RndTransformable::~RndTransformable() {
  RemoveFromParent();
  mParent = nullptr;
  for (RndTransformable* c : mChildren) {
    c->mParent = nullptr;
    c->SetDirty();
  }
  mChildren.clear();
}

// Changes only the parent's list. mParent still points there afterwards, so the caller has to
// reset it, as the destructor and SetTransParent do.
void RndTransformable::RemoveFromParent() {
  if (mParent) std::erase(mParent->mChildren, this);
}

// ---- The world transform ----------------------------------------------------------------------

void RndTransformable::SetLocalXfm(const Transform& xfm) {
  mLocalXfm = xfm;
  SetDirty();
}

// For changing the local transform in place. Write through the reference before the next WorldXfm:
// that read clears the flag, and a later write would go unnoticed until something else sets it.
Transform& RndTransformable::DirtyLocalXfm() {
  SetDirty();
  return mLocalXfm;
}

void RndTransformable::SetLocalPos(const Vector3& pos) {
  mLocalXfm.v = pos;
  SetDirty();
}

// Builds the whole matrix anew from the angles, so a scale held in it is lost; OnSetLocalRotIndex
// is the one that puts it back.
void RndTransformable::SetLocalRot(const Vector3& degrees) {
  MakeRotMatrix(degrees * kDegToRad, mLocalXfm.m, true);
  SetDirty();
}

// Reads the parent's stored world transform without checking it, so the parent has to be worked
// out first; WorldXfm sees to that order. The flag is cleared at the start because
// ApplyDynamicConstraint sets it again.
void RndTransformable::Recompute() {
  mDirty = false;
  if (!mParent) {
    mWorldXfm = mLocalXfm;
  } else if (mConstraint == kParentWorld) {
    // The local transform has no effect here; the two world transforms are equal.
    mWorldXfm = mParent->mWorldXfm;
  } else if (mConstraint == kLocalRotate) {
    // The parent moves the position but does not turn or scale the axes: under a parent turned by
    // 90 degrees the child swings round to its new place and still faces as before.
    mWorldXfm.m = mLocalXfm.m;
    Multiply(mLocalXfm.v, mParent->mWorldXfm, mWorldXfm.v);
  } else {
    Multiply(mLocalXfm, mParent->mWorldXfm, mWorldXfm);
  }
  // UpdatedWorldXfm is told only of results that last; a dynamic one is replaced at the next read.
  if (Dynamic(mConstraint, mTarget)) {
    ApplyDynamicConstraint();
  } else {
    UpdatedWorldXfm();
  }
}

// Starts from the world transform the parent gave and then bends it towards the target or the
// current camera.
void RndTransformable::ApplyDynamicConstraint() {
  Transform& w = mWorldXfm;
  if (mConstraint == kShadowTarget) {
    // The projection is simple in the target's space, where it runs along the y axis. So the plane
    // is carried into that space, and w goes through a into it, through b onto the plane, and
    // through t back to the world.
    const Transform& t = mTarget->WorldXfm();
    Transform a;
    RigidInvert(t, a);
    Plane p;
    Multiply(sShadowPlane, a, p);
    // A target whose y axis runs along the plane casts no shadow onto it: the transform is left
    // where its parent puts it.
    if (p.b != 0) {
      Transform b;
      // Keeps x and z and solves the plane for y: y = -(a x + c z + d) / b. With a plane of (1, 2,
      // 0, -4), the point (2, 7, 3) gets y = 1, and 2 + 2 - 4 is 0, so it lies on the plane.
      b.m.Set(1, -p.a / p.b, 0, 0, 0, 0, 0, -p.c / p.b, 1);
      b.v.Set(0, -p.d / p.b, 0);
      Multiply(w, a, w);
      Multiply(w, b, w);
      Multiply(w, t, w);
    }
  } else if (RndCam* cam = RndCam::sCurrent) {
    // Without a current camera none of these constraints acts, look-at included, and the transform
    // stays where its parent put it.
    const Transform& c = cam->WorldXfm();
    Vector3 s;
    // The lengths of the axes are measured before the cases below overwrite them, and put back at
    // the end.
    if (mPreserveScale) MakeScale(w.m, s);
    Cvn::Matrix3& m = w.m;
    switch (mConstraint) {
      case kFastBillboardXYZ:
        // Takes the camera's axes as they are, so every such transform faces the same way wherever
        // it stands.
        m = c.m;
        break;
      case kBillboardXYZ:
        // The y axis points away from the camera. The camera's z serves only as a hint for up: x
        // is made perpendicular to both, then z is made again from x and y so that all three are
        // perpendicular.
        m.z = c.m.z;
        Normalize(w.v - c.v, m.y);
        Normalize(Cross(m.y, m.z), m.x);
        m.z = Cross(m.x, m.y);
        break;
      case kBillboardXZ:
        // As for XYZ, but the hint for up is the transform's own z, so it does not roll with the
        // camera.
        Normalize(w.v - c.v, m.y);
        Normalize(Cross(m.y, m.z), m.x);
        m.z = Cross(m.x, m.y);
        break;
      case kBillboardZ:
        // Here z stays put and the transform turns only around it. The first y gives just a
        // direction for x; the final one is perpendicular to both z and x.
        m.y = w.v - c.v;
        // z is not rebuilt in this case and still carries its scale. Without this step a z of
        // length 2 would come out 4 long once Scale is applied.
        if (mPreserveScale) Normalize(m.z, m.z);
        Normalize(Cross(m.y, m.z), m.x);
        m.y = Cross(m.z, m.x);
        break;
      case kLookAtTarget:
        // The y axis points at the target; the present z is the hint for up.
        Normalize(mTarget->WorldXfm().v - w.v, m.y);
        Normalize(Cross(m.y, m.z), m.x);
        m.z = Cross(m.x, m.y);
        break;
      default:
        break;
    }
    if (mPreserveScale) Scale(s, m, m);
  }
  // It follows what does not tell it of a move, so it is worked out again on every read.
  mDirty = true;
}

// A loop rather than recursion: scene files may nest transforms deeply.
const Transform& RndTransformable::WorldXfm() {
  if (!mDirty) return mWorldXfm;
  RndTransformable* chain[64];
  int n = 0;
  std::vector<RndTransformable*> deep;
  // Climbs to the first clean ancestor, whose stored world transform serves as it is. The first 64
  // levels sit on the stack, so ordinary depths allocate nothing.
  for (RndTransformable* t = this; t && t->mDirty; t = t->mParent) {
    if (n < 64) {
      chain[n++] = t;
    } else {
      deep.push_back(t);
    }
  }
  // Parents before children: both lists run from this transform upwards, so they are walked
  // backwards, the deep part first. With 70 dirty levels, deep holds the topmost 6.
  for (auto it = deep.rbegin(); it != deep.rend(); ++it) (*it)->Recompute();
  while (n > 0) chain[--n]->Recompute();
  return mWorldXfm;
}

// Overrides the world transform without touching the local one, so it lasts only until something
// makes this transform dirty. SetDirty is called on the children alone; on this transform it would
// discard the value just set.
void RndTransformable::SetWorldXfm(const Transform& xfm) {
  mWorldXfm = xfm;
  mDirty = false;
  UpdatedWorldXfm();
  for (RndTransformable* c : mChildren) c->SetDirty();
}

void RndTransformable::SetWorldPos(const Vector3& pos) {
  mWorldXfm.v = pos;
  mDirty = false;
  UpdatedWorldXfm();
  for (RndTransformable* c : mChildren) c->SetDirty();
}

void RndTransformable::SetDirty() {
  // Stopping here relies on everything below a dirty transform being dirty already. A dynamic
  // transform stays dirty and so would pass no change on, which is why SetTransParent and
  // SetTransConstraint keep it from having children.
  if (mDirty) return;
  mDirty = true;
  if (mChildren.empty()) return;
  // Animations dirty their transforms every frame: the list keeps its room between calls (it
  // calls nothing that could come back here).
  thread_local std::vector<RndTransformable*> todo;
  // An explicit stack in place of recursion, as in WorldXfm, so a deep tree cannot exhaust the
  // call stack.
  todo.assign(mChildren.begin(), mChildren.end());
  while (!todo.empty()) {
    RndTransformable* t = todo.back();
    todo.pop_back();
    if (t->mDirty) continue;
    t->mDirty = true;
    todo.insert(todo.end(), t->mChildren.begin(), t->mChildren.end());
  }
}

void RndTransformable::SetTransParent(RndTransformable* parent, bool recalcLocal) {
  // Still marks the transform dirty, which Copy needs: it has replaced the local transform and may
  // pass the parent already set.
  if (parent == mParent) {
    SetDirty();
    return;
  }
  // Refused without a notice: a dynamic parent does not tell its children when it moves.
  if (parent && Dynamic(parent->mConstraint, parent->mTarget)) return;
  // Starts at the new parent itself, so a transform cannot become its own parent either. A loop of
  // parents would keep the climb in WorldXfm from ending.
  for (RndTransformable* p = parent; p; p = p->mParent) {
    if (p == this) {
      TheDebug.Notify(kNoticeRnd, "%s: %s lies under it and cannot be its parent", Cvn::PathName(this),
                      Cvn::PathName(parent));
      return;
    }
  }
  // Keeps the place in the world: the new local transform is local x old parent x inverse of new
  // parent. Going from a parent at x = 10 to one at x = 4, a local x of 1 becomes 7, and the world
  // x stays 11. Without recalcLocal the local transform is kept and the object moves with its new
  // parent.
  if (recalcLocal) {
    Transform from = mParent ? mParent->WorldXfm() : Identity();
    Transform to = parent ? parent->WorldXfm() : Identity();
    Transform toInv, change;
    Invert(to, toInv);
    Multiply(from, toInv, change);
    Multiply(mLocalXfm, change, mLocalXfm);
    // The transform animations that drive this transform play the same world motion under the
    // new parent; keys that several of them share move once. Collected first: the walk must not
    // meet a holder that changes.
    std::vector<RndTransAnim*> anims;
    for (ObjRef* r : Refs()) {
      RndTransAnim* a = r ? dynamic_cast<RndTransAnim*>(r->RefOwner()) : nullptr;
      if (!a || a->Trans() != this) continue;
      auto same = [a](RndTransAnim* b) { return &b->TransKeys() == &a->TransKeys(); };
      if (std::none_of(anims.begin(), anims.end(), same)) anims.push_back(a);
    }
    for (RndTransAnim* a : anims) TransformKeys(a, change);
  }
  // Has to come before mParent changes, since it finds the list to leave through mParent.
  RemoveFromParent();
  mParent = parent;
  if (parent) parent->mChildren.push_back(this);
  SetDirty();
}

void RndTransformable::SetTransConstraint(Constraint c, RndTransformable* target, bool preserveScale) {
  // The other half of the rule in SetTransParent: a transform with children does not become
  // dynamic. The whole call is then dropped, target and preserve scale included.
  if (!mChildren.empty() && Dynamic(c, target)) return;
  mConstraint = c;
  mTarget = target;
  mPreserveScale = preserveScale;
  SetDirty();
}

// The local transform is kept, so the object takes the same place relative to the new parent. A
// replacement that is null or not a transform leaves it without a parent.
void RndTransformable::Replace(Cvn::Object* from, Cvn::Object* to) {
  if (from != mParent.TargetObj()) return;
  SetTransParent(dynamic_cast<RndTransformable*>(to), false);
}

void RndTransformable::Highlight() { UtilDrawAxes(WorldXfm(), 3.0f, Cvn::Color(1, 1, 1, 1)); }

void RndTransformable::Print() {
  TheDebug << "   localXfm: " << mLocalXfm << "\n";
  // Printed as stored, without working it out, so it can lag behind the local one while the
  // transform is dirty.
  TheDebug << "   worldXfm: " << mWorldXfm << "\n";
  TheDebug << "   constraint: " << ConstraintName(mConstraint) << "\n";
  TheDebug << "   preserveScale: " << mPreserveScale << "\n";
  TheDebug << "   parent: " << (mParent ? mParent->Name() : "<null>") << "\n";
}

// ---- Messages and properties ------------------------------------------------------------------

namespace {
// An axis index of a message: 0, 1 or 2; anything else is refused with a notice.
bool AxisArg(DataArray* msg, int i) { return DataArgIndex(msg, msg->Int(i), 3, "the axes x, y and z"); }
}  // namespace

DataNode RndTransformable::OnCopyLocalTo(DataArray* msg) {
  DataArray* list = msg->Array(2);
  for (int i = 0; list && i < list->Size(); i++) {
    RndTransformable* t = dynamic_cast<RndTransformable*>(list->GetObj(i));
    // Objects in the list that are not transforms are skipped.
    if (t) t->SetLocalXfm(mLocalXfm);
  }
  return DataNode(0);
}

DataNode RndTransformable::OnSetConstraint(DataArray* msg) {
  // The target is optional. This message also turns preserve scale off.
  RndTransformable* target = msg->Size() > 3 ? dynamic_cast<RndTransformable*>(msg->GetObj(3)) : nullptr;
  SetTransConstraint(Constraint(msg->Int(2)), target, false);
  return DataNode(0);
}

DataNode RndTransformable::OnSetLocalRotIndex(DataArray* msg) {
  if (!AxisArg(msg, 2)) return DataNode(0);
  Vector3 euler, scale;
  // Splits the matrix into angles and scale, changes one angle, builds the matrix again and puts
  // the scale back. The other two angles are therefore those read from the matrix, not the ones
  // once set.
  MakeEulerScale(mLocalXfm.m, euler, scale);
  euler[msg->Int(2)] = msg->Float(3) * kDegToRad;
  Cvn::Matrix3& m = DirtyLocalXfm().m;
  MakeRotMatrix(euler, m, true);
  Scale(scale, m, m);
  return DataNode(0);
}

DataNode RndTransformable::OnSetLocalPosIndex(DataArray* msg) {
  if (!AxisArg(msg, 2)) return DataNode(0);
  DirtyLocalXfm().v[msg->Int(2)] = msg->Float(3);
  return DataNode(0);
}

DataNode RndTransformable::OnGetLocalRot(DataArray* msg) {
  Cvn::Matrix3 m = mLocalXfm.m;
  // Rebuilds the axes from y and z in a copy, so that scale does not disturb the angles and the
  // transform itself stays as it is.
  MakeRotMatrix(m.y, m.z, m);
  Vector3 euler;
  MakeEuler(m, euler);
  return OnGetVector(msg, euler * kRadToDeg);
}

DataNode RndTransformable::OnGetLocalRotIndex(DataArray* msg) {
  if (!AxisArg(msg, 2)) return DataNode(0.0f);
  Vector3 euler, scale;
  MakeEulerScale(mLocalXfm.m, euler, scale);
  return DataNode(euler[msg->Int(2)] * kRadToDeg);
}

DataNode RndTransformable::OnGetLocalPosIndex(DataArray* msg) {
  if (!AxisArg(msg, 2)) return DataNode(0.0f);
  return DataNode(mLocalXfm.v[msg->Int(2)]);
}

DataNode RndTransformable::OnSetLocalScaleIndex(DataArray* msg) {
  if (!AxisArg(msg, 2)) return DataNode(0);
  Vector3 scale;
  // All three scales are measured first, so that the two not named are set again to what they
  // were.
  MakeScale(mLocalXfm.m, scale);
  scale[msg->Int(2)] = msg->Float(3);
  SetLocalScale(this, scale);
  return DataNode(0);
}

DataNode RndTransformable::OnGetLocalScale(DataArray* msg) {
  Vector3 scale;
  MakeScale(mLocalXfm.m, scale);
  return OnGetVector(msg, scale);
}

DataNode RndTransformable::OnGetWorldRot(DataArray* msg) {
  Vector3 euler;
  MakeEuler(WorldXfm().m, euler);
  return OnGetVector(msg, euler * kRadToDeg);
}

DataNode RndTransformable::OnGetLocalScaleIndex(DataArray* msg) {
  if (!AxisArg(msg, 2)) return DataNode(0.0f);
  Vector3 scale;
  MakeScale(mLocalXfm.m, scale);
  return DataNode(scale[msg->Int(2)]);
}

// The vector into the three variables of the message.
DataNode RndTransformable::OnGetVector(DataArray* msg, const Vector3& v) {
  *msg->Var(2) = DataNode(v.x);
  *msg->Var(3) = DataNode(v.y);
  *msg->Var(4) = DataNode(v.z);
  return DataNode(0);
}

// set_trans_parent keeps the local transform unless element 3 is given and not zero, while the
// property trans_parent keeps the place in the world. Handlers that write the local matrix go
// through DirtyLocalXfm, so the change is noticed.
BEGIN_HANDLERS(RndTransformable)
  HANDLE(copy_local_to, OnCopyLocalTo)
  HANDLE(set_constraint, OnSetConstraint)
  HANDLE_ACTION(set_local_rot, SetLocalRot(Vector3(_msg->Float(2), _msg->Float(3), _msg->Float(4))))
  HANDLE(set_local_rot_index, OnSetLocalRotIndex)
  HANDLE_ACTION(set_local_rot_mat,
                DirtyLocalXfm().m.Set(_msg->Float(2), _msg->Float(3), _msg->Float(4), _msg->Float(5),
                                      _msg->Float(6), _msg->Float(7), _msg->Float(8), _msg->Float(9),
                                      _msg->Float(10)))
  HANDLE_ACTION(set_local_pos, SetLocalPos(Vector3(_msg->Float(2), _msg->Float(3), _msg->Float(4))))
  HANDLE(set_local_pos_index, OnSetLocalPosIndex)
  HANDLE(get_local_rot, OnGetLocalRot)
  HANDLE(get_local_rot_index, OnGetLocalRotIndex)
  HANDLE_EXPR(get_local_pos, OnGetVector(_msg, mLocalXfm.v))
  HANDLE(get_local_pos_index, OnGetLocalPosIndex)
  HANDLE_ACTION(set_local_scale, SetLocalScale(this, Vector3(_msg->Float(2), _msg->Float(3), _msg->Float(4))))
  HANDLE(set_local_scale_index, OnSetLocalScaleIndex)
  HANDLE(get_local_scale, OnGetLocalScale)
  HANDLE(get_local_scale_index, OnGetLocalScaleIndex)
  HANDLE_ACTION(normalize_local, MakeRotMatrix(mLocalXfm.m.y, mLocalXfm.m.z, DirtyLocalXfm().m))
  HANDLE_EXPR(get_world_forward, OnGetVector(_msg, WorldXfm().m.y))
  HANDLE_EXPR(get_world_pos, OnGetVector(_msg, WorldXfm().v))
  HANDLE(get_world_rot, OnGetWorldRot)
  HANDLE_ACTION(set_trans_parent, SetTransParent(dynamic_cast<RndTransformable*>(_msg->GetObj(2)),
                                                 _msg->Size() > 3 && _msg->Int(3) != 0))
  HANDLE_EXPR(trans_parent, static_cast<Cvn::Object*>(mParent.Ptr()))
  HANDLE_ACTION(reset_xfm, DirtyLocalXfm().Reset())
  // Only a plain transform ends its chain here; the classes that take the role go on to theirs.
  if (ClassName() == StaticClassName()) HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(RndTransformable)
  SYNC_PROP_SET(trans_parent, static_cast<Cvn::Object*>(mParent.Ptr()),
                SetTransParent(dynamic_cast<RndTransformable*>(_val.GetObj()), true))
  SYNC_PROP_SET(trans_constraint, int(mConstraint),
                SetTransConstraint(Constraint(_val.Int()), mTarget, mPreserveScale))
  SYNC_PROP_SET(trans_target, static_cast<Cvn::Object*>(mTarget.Ptr()),
                SetTransConstraint(mConstraint, dynamic_cast<RndTransformable*>(_val.GetObj()), mPreserveScale))
  SYNC_PROP_SET(preserve_scale, mPreserveScale ? 1 : 0,
                SetTransConstraint(mConstraint, mTarget, _val.Int() != 0))
END_PROPSYNCS

// ---- Saved form and copy ----------------------------------------------------------------------

void RndTransformable::Save(BinStream& s) {
  s << kTransRev;
  // A derived class such as RndText saves the Object part itself, and it would be written twice
  // without this test. Load and Copy make the same test.
  if (ClassName() == StaticClassName()) Cvn::Object::Save(s);
  s << mLocalXfm << mWorldXfm << int32_t(mConstraint) << mTarget << mPreserveScale << mParent;
}

// Older files numbered the constraints otherwise, and kept preserve scale in them.
void RndTransformable::LoadConstraint(BinStream& s, uint32_t rev) {
  // Revision 0 stored no constraint; the present one stays.
  if (rev == 0) return;
  int32_t c = mConstraint;
  if (rev >= 9) {
    s >> c;
  } else if (rev >= 7) {
    s >> c;
    // Only 2, 3 and 4 had other meanings in revisions 7 and 8; the remaining numbers are taken as
    // they are.
    if (c == 2) c = kLookAtTarget;
    else if (c == 3) c = kShadowTarget;
    else if (c == 4) c = kNone;
  } else if (rev == 6) {
    s >> c;
    // From 10 up the number also means preserve scale: 10 and 6 both become 5, the first with the
    // scale preserved and the second without.
    mPreserveScale = c >= 10;
    if (c >= 10) c -= 5;
    else if (c >= 3) c -= 1;
  } else if (rev >= 3) {
    uint32_t w = 0;
    s >> w;
    // A set of bits, with 0x80 for preserve scale: 0x84 is kBillboardZ with it, 0x04 without. A
    // combination not listed gives no constraint.
    mPreserveScale = (w & 0x80) != 0;
    switch (w) {
      case 0x40: c = kLocalRotate; break;
      case 0x04: case 0x84: c = kBillboardZ; break;
      case 0x08: case 0x88: c = kBillboardXZ; break;
      case 0x10: case 0x90: c = kBillboardXYZ; break;
      case 0x20: case 0xA0: c = kFastBillboardXYZ; break;
      default: c = kNone; break;
    }
  } else {
    static const int32_t kOld[] = {kNone, kNone, kNone, kBillboardZ, kBillboardXZ, kBillboardXYZ};
    uint32_t i = 0;
    s >> i;
    // An index past the table gives no constraint.
    c = i < 6 ? kOld[i] : kNone;
  }
  mConstraint = Constraint(c);
}

void RndTransformable::Load(BinStream& s) {
  uint32_t rev = 0;
  s >> rev;
  if (ClassName() == StaticClassName()) Cvn::Object::Load(s);
  // A proxy loaded from its file keeps the placement it already has.
  const bool keep = gLoadingProxyFromDisk;
  // Read even when the placement is kept, so that the stream stays in step.
  Transform local, world;
  s >> local >> world;
  if (!keep) {
    mLocalXfm = local;
    mWorldXfm = world;
  }
  // Before revision 9 a parent listed its children; now each child names its parent. The children
  // keep their local transforms.
  if (rev < 9) {
    ObjPtrList<RndTransformable> children(this);
    children.Load(s, true);
    for (RndTransformable* c : children) c->SetTransParent(this, false);
  }
  LoadConstraint(s, rev);
  if (rev >= 1 && rev <= 6) {
    Vector3 unused;
    s >> unused;
  }
  if (rev >= 2 && rev <= 4) {
    uint8_t unused = 0;
    s >> unused;
  }
  if (rev == 6 || rev == 7) {
    Sphere sphere;
    s >> sphere;
    // These revisions stored the bounding sphere with the transform. It goes to the drawable side
    // of the same object, if it has one.
    if (RndDrawable* d = dynamic_cast<RndDrawable*>(this)) d->SetSphere(sphere);
  }
  if (rev >= 6) {
    RndTransformable* target = ReadObjRef<RndTransformable>(s, this);
    if (!keep) mTarget = target;
  }
  // Revisions 3 to 6 held this inside the constraint number, which LoadConstraint has already
  // taken apart.
  if (rev >= 7) s >> mPreserveScale;
  if (rev >= 9) {
    RndTransformable* parent = ReadObjRef<RndTransformable>(s, this);
    if (!keep) SetTransParent(parent, false);
  } else if (rev >= 7) {
    char name[128];
    Cvn::Object* o = ReadObjRefName(s, this, name);
    // A reference to the object itself changes nothing. Another object becomes the parent, and its
    // world transform is then used as it is.
    if (o != this) {
      SetTransParent(dynamic_cast<RndTransformable*>(o), false);
      mConstraint = kParentWorld;
    }
  } else if (rev == 6 && mConstraint == kParentWorld) {
    // In revision 6 this constraint followed the target, so the target becomes the parent.
    SetTransParent(mTarget, false);
  }
  // The world transform just read gives way to one worked out from the local transform and the
  // parent.
  if (!keep) SetDirty();
}

void RndTransformable::Copy(const Cvn::Object* from, CopyType type) {
  if (ClassName() == StaticClassName()) Cvn::Object::Copy(from, type);
  const RndTransformable* t = dynamic_cast<const RndTransformable*>(from);
  if (!t) return;
  mWorldXfm = t->mWorldXfm;
  mLocalXfm = t->mLocalXfm;
  if (type != kCopyContentOnly) {
    mPreserveScale = t->mPreserveScale;
    mConstraint = t->mConstraint;
    mTarget = t->mTarget.Ptr();
  } else if (mConstraint == t->mConstraint) {
    // A content-only copy keeps its own constraint, and takes the target only when both have the
    // same one.
    mTarget = t->mTarget.Ptr();
  }
  // Adds the copy to the source's parent beside the source, with the local transform copied above.
  SetTransParent(t->mParent, false);
}
