// CharBoneOffset: the poll and the stored form.
#include "character/CharBoneOffset.h"

#include "math/Mtx.h"
#include "render/Trans.h"
#include "script/PropSync.h"
#include "util/BinStream.h"

// Each poll adds the offset to the destination's local translation and carries the result through
// the parent's world transform into the destination's world transform. Without a destination or a
// parent, Poll does nothing. PollDeps names the same two objects, so the parent can be posed
// before this runs.
CharBoneOffset::CharBoneOffset() : mDest(this) { mOffset.Set(0, 0, 0); }

void CharBoneOffset::Poll() {
  RndTransformable* dest = mDest.Ptr();
  RndTransformable* parent = dest ? dest->TransParent() : nullptr;
  if (!parent) return;
  Transform t = dest->LocalXfm();
  // Adding before the multiply puts the offset in the parent's axes, so it turns with the parent;
  // added afterwards it would be in world axes.
  t.v += mOffset;
  Multiply(t, parent->WorldXfm(), t);
  dest->SetWorldXfm(t);
}

void CharBoneOffset::PollDeps(std::list<Cvn::Object*>& changedBy, std::list<Cvn::Object*>& change) {
  RndTransformable* dest = mDest.Ptr();
  change.push_back(dest);
  if (dest && dest->TransParent()) changedBy.push_back(dest->TransParent());
}

void CharBoneOffset::Save(BinStream& s) {
  s << kRev;
  Cvn::Object::Save(s);
  s << mDest << mOffset;
}

void CharBoneOffset::Load(BinStream& s) {
  uint32_t word = 0;
  s >> word;
  Cvn::Object::Load(s);
  mDest = ReadObjRef<RndTransformable>(s, this);
  s >> mOffset;
}

void CharBoneOffset::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  const CharBoneOffset* o = dynamic_cast<const CharBoneOffset*>(from);
  if (!o) return;
  mDest = o->mDest.Ptr();
  mOffset = o->mOffset;
}

BEGIN_HANDLERS(CharBoneOffset)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(CharBoneOffset)
  SYNC_PROP(dest, mDest)
  SYNC_PROP(offset, mOffset)
END_PROPSYNCS
