// RndTransformable: the world transform, re-parenting, constraints, messages, properties, the
// saved form and copying.
#include "render/Trans.h"

#include <algorithm>

#include "platform/Debug.h"
#include "script/DirLoader.h"
#include "script/PropSync.h"
#include "util/BinStream.h"
#include "util/MakeString.h"

namespace {
const uint32_t kTransRev = 9;

Transform Identity() {
  Transform t;
  t.Reset();
  return t;
}
}  // namespace

void RndTransformable::Init() { REGISTER_OBJ_FACTORY(RndTransformable); }

RndTransformable::RndTransformable()
    : mParent(this), mDirty(true), mConstraint(kNone), mPreserveScale(false), mTarget(this) {
  mLocalXfm.Reset();
  mWorldXfm.Reset();
}

RndTransformable::~RndTransformable() {
  RemoveFromParent();
  mParent = nullptr;
  for (RndTransformable* c : mChildren) {
    c->mParent = nullptr;
    c->SetDirty();
  }
  mChildren.clear();
}

void RndTransformable::RemoveFromParent() {
  if (mParent) std::erase(mParent->mChildren, this);
}

// ---- The world transform ----------------------------------------------------------------------

void RndTransformable::SetLocalXfm(const Transform& xfm) {
  mLocalXfm = xfm;
  SetDirty();
}

Transform& RndTransformable::DirtyLocalXfm() {
  SetDirty();
  return mLocalXfm;
}

void RndTransformable::SetLocalPos(const Vector3& pos) {
  mLocalXfm.v = pos;
  SetDirty();
}

void RndTransformable::Recompute() {
  mDirty = false;
  if (!mParent) {
    mWorldXfm = mLocalXfm;
  } else if (mConstraint == kParentWorld) {
    mWorldXfm = mParent->mWorldXfm;
  } else if (mConstraint == kLocalRotate) {
    mWorldXfm.m = mLocalXfm.m;
    Multiply(mLocalXfm.v, mParent->mWorldXfm, mWorldXfm.v);
  } else {
    Multiply(mLocalXfm, mParent->mWorldXfm, mWorldXfm);
  }
  UpdatedWorldXfm();
}

// A loop rather than recursion: scene files may nest transforms deeply.
const Transform& RndTransformable::WorldXfm() {
  if (!mDirty) return mWorldXfm;
  std::vector<RndTransformable*> chain;
  for (RndTransformable* t = this; t && t->mDirty; t = t->mParent) chain.push_back(t);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) (*it)->Recompute();
  return mWorldXfm;
}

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
  if (mDirty) return;
  std::vector<RndTransformable*> todo{this};
  while (!todo.empty()) {
    RndTransformable* t = todo.back();
    todo.pop_back();
    if (t->mDirty) continue;
    t->mDirty = true;
    todo.insert(todo.end(), t->mChildren.begin(), t->mChildren.end());
  }
}

void RndTransformable::SetTransParent(RndTransformable* parent, bool recalcLocal) {
  if (parent == mParent) {
    SetDirty();
    return;
  }
  if (parent && Dynamic(parent->mConstraint, parent->mTarget)) return;
  for (RndTransformable* p = parent; p; p = p->mParent) {
    if (p == this) {
      TheDebug.Notify(kNoticeRnd, "%s: %s lies under it and cannot be its parent", Cvn::PathName(this),
                      Cvn::PathName(parent));
      return;
    }
  }
  if (recalcLocal) {
    Transform from = mParent ? mParent->WorldXfm() : Identity();
    Transform to = parent ? parent->WorldXfm() : Identity();
    Transform toInv, change;
    Invert(to, toInv);
    Multiply(from, toInv, change);
    Multiply(mLocalXfm, change, mLocalXfm);
  }
  RemoveFromParent();
  mParent = parent;
  if (parent) parent->mChildren.push_back(this);
  SetDirty();
}

void RndTransformable::SetTransConstraint(Constraint c, RndTransformable* target, bool preserveScale) {
  if (!mChildren.empty() && Dynamic(c, target)) return;
  mConstraint = c;
  mTarget = target;
  mPreserveScale = preserveScale;
  SetDirty();
}

void RndTransformable::Replace(Cvn::Object* from, Cvn::Object* to) {
  if (from != mParent.TargetObj()) return;
  SetTransParent(dynamic_cast<RndTransformable*>(to), false);
}

// ---- Messages and properties ------------------------------------------------------------------

BEGIN_HANDLERS(RndTransformable)
  HANDLE_ACTION(set_local_pos, SetLocalPos(Vector3(_msg->Float(2), _msg->Float(3), _msg->Float(4))))
  HANDLE_ACTION(set_local_rot_mat,
                DirtyLocalXfm().m.Set(_msg->Float(2), _msg->Float(3), _msg->Float(4), _msg->Float(5),
                                      _msg->Float(6), _msg->Float(7), _msg->Float(8), _msg->Float(9),
                                      _msg->Float(10)))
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
  if (ClassName() == StaticClassName()) Cvn::Object::Save(s);
  s << mLocalXfm << mWorldXfm << int32_t(mConstraint) << mTarget << mPreserveScale << mParent;
}

void RndTransformable::Load(BinStream& s) {
  uint32_t rev = 0;
  s >> rev;
  if (ClassName() == StaticClassName()) Cvn::Object::Load(s);
  if (rev < kTransRev) {
    SceneDamage(s, MakeString("%s: transform revision %u is older than this program reads (%u)", Cvn::PathName(this),
                              rev, kTransRev));
    return;
  }
  int32_t constraint = mConstraint;
  s >> mLocalXfm >> mWorldXfm >> constraint >> mTarget >> mPreserveScale;
  mConstraint = Constraint(constraint);
  RndTransformable* parent = ReadObjRef<RndTransformable>(s, this);
  SetTransParent(parent, false);
  SetDirty();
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
    mTarget = t->mTarget.Ptr();
  }
  SetTransParent(t->mParent, false);
}
