// CharPosConstraint: the clamp into the box and the stored form of every revision.
#include "character/CharPosConstraint.h"

#include "render/Trans.h"
#include "script/Dir.h"
#include "script/PropSync.h"
#include "util/BinStream.h"

namespace {
// Pulls each target back into a box that travels with the source's world position. Poll works on
// world positions one axis at a time and leaves rotation alone. Targets are handled in list order
// and each world transform is read just before it is written, so a target parented to an earlier
// one is clamped after that parent has moved.
const uint32_t kCharPosConstraintRev = 2;
}  // namespace

// The default box has minimum 1 above maximum -1 on each axis, so nothing is constrained until a
// box is set or loaded.
CharPosConstraint::CharPosConstraint()
    : mSource(this), mTargets(this), mBox(Vector3(1, 1, 1), Vector3(-1, -1, -1)) {}

void CharPosConstraint::Poll() {
  if (!mSource) return;
  // Taken by value once, so the box stays put for the whole pass even if moving a target also
  // moves the source.
  const Vector3 s = mSource->WorldXfm().v;
  for (RndTransformable* t : mTargets) {
    if (!t) continue;
    Transform w = t->WorldXfm();
    for (int axis = 0; axis < 3; axis++) {
      if (mBox.min[axis] > mBox.max[axis]) continue;
      // The limits apply to the offset from the source: with the source at 10, a maximum of 2 and
      // the target at 15, the offset 5 becomes 2 and the target ends at 12.
      float r = w.v[axis] - s[axis];
      if (r > mBox.max[axis]) {
        r = mBox.max[axis];
      } else if (r < mBox.min[axis]) {
        r = mBox.min[axis];
      }
      w.v[axis] = s[axis] + r;
    }
    t->SetWorldXfm(w);
  }
}

void CharPosConstraint::PollDeps(std::list<Cvn::Object*>& changedBy, std::list<Cvn::Object*>& change) {
  changedBy.push_back(mSource.Ptr());
  for (RndTransformable* t : mTargets) change.push_back(t);
}

void CharPosConstraint::Save(BinStream& s) {
  s << kCharPosConstraintRev;
  Cvn::Object::Save(s);
  s << mTargets << mSource << mBox.min << mBox.max;
}

void CharPosConstraint::Load(BinStream& s) {
  uint32_t word = 0;
  s >> word;
  // Only the low 16 bits of the word are compared as the revision.
  const int rev = int(word & 0xFFFF);
  Cvn::Object::Load(s);
  s >> mTargets >> mSource;
  if (rev >= 2) {
    s >> mBox.min >> mBox.max;
  } else {
    mBox.min.Set(1, 1, 0);
    mBox.max.Set(-1, -1, 1000);
  }
}

void CharPosConstraint::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  const CharPosConstraint* c = dynamic_cast<const CharPosConstraint*>(from);
  if (!c) return;
  mSource = c->mSource.Ptr();
  mTargets = c->mTargets;
  mBox = c->mBox;
}

BEGIN_HANDLERS(CharPosConstraint)
  HANDLE_SUPERCLASS(RndPollable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(CharPosConstraint)
  SYNC_PROP(source, mSource)
  SYNC_PROP(targets, mTargets)
  SYNC_PROP(box, mBox)
END_PROPSYNCS
