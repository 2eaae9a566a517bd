// CharCollide: the world radius, the debug drawing and the stored form.
#include "character/CharCollide.h"

#include "platform/Debug.h"
#include "render/Utl.h"
#include "script/PropSync.h"
#include "util/BinStream.h"

namespace {
// Save writes this number first and Load decides by it which fields follow, so a new field needs a
// higher number and its own test in Load.
const uint32_t kCharCollideRev = 5;
}  // namespace

CharCollide::CharCollide()
    : mShape(kCollideSphere), mRadius(0), mMaxLength(0), mMinLength(0), mWorldRadius(0), mFlags(0) {}

// Y row alone is measured: radius 2 with a Y row of length 1.5 gives 3, whatever the X and Z
// scale. The result is cached, so a later change of the transform's scale needs another call.
void CharCollide::ComputeRadius() { mWorldRadius = mRadius * Length(WorldXfm().m.y); }

void CharCollide::Highlight() {
  const Cvn::Color red(1, 0, 0, 1), white(1, 1, 1, 1);
  const Transform& w = WorldXfm();
  if (mShape == kCollideSphere || mShape == kCollideInsideSphere) {
    UtilDrawSphere(w.v, mRadius, red, 8);
    UtilDrawSphere(w.v, mWorldRadius, white, 8);
  } else if (mShape == kCollideCigar || mShape == kCollideInsideCigar) {
    UtilDrawCigar(w, mRadius, mMinLength, mMaxLength, red, 8);
    UtilDrawCigar(w, mWorldRadius, mMinLength, mMaxLength, white, 8);
  }
}

void CharCollide::Save(BinStream& s) {
  s << kCharCollideRev;
  Cvn::Object::Save(s);
  RndTransformable::Save(s);
  // Min length goes before max length, the reverse of the members' order; Load reads in this same
  // order.
  s << int32_t(mShape) << mRadius << mMinLength << mMaxLength << int32_t(mFlags) << mWorldRadius;
}

void CharCollide::Load(BinStream& s) {
  uint32_t word = 0;
  s >> word;
  // The low 16 bits of the word hold the revision.
  const int rev = int(word & 0xFFFF);
  if (rev > int(kCharCollideRev)) {
    TheDebug.Notify(kNoticeChar, "%s: revision %d is newer than %d; not loaded", Cvn::PathName(this), rev,
                    int(kCharCollideRev));
    // Nothing has been assigned yet, so the object keeps its values, and the rest of its data
    // stays unread in the stream.
    return;
  }
  Cvn::Object::Load(s);
  RndTransformable::Load(s);
  int32_t shape = mShape;
  s >> shape >> mRadius;
  mShape = shape;
  // Revisions 3 and 4 hold a max length but no min length, which then keeps the value it had, 0
  // after construction.
  if (rev >= 5) s >> mMinLength;
  if (rev >= 3) s >> mMaxLength;
  int32_t flags = 0;
  if (rev >= 2) s >> flags;
  mFlags = flags;
  if (rev >= 4) {
    s >> mWorldRadius;
  } else {
    // Revisions before 4 stored no world radius, so the local one stands in, as for a Y row of
    // length 1, until ComputeRadius runs.
    mWorldRadius = mRadius;
  }
}

void CharCollide::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  RndTransformable::Copy(from, type);
  if (const CharCollide* c = dynamic_cast<const CharCollide*>(from)) {
    mShape = c->mShape;
    mRadius = c->mRadius;
    mMinLength = c->mMinLength;
    mMaxLength = c->mMaxLength;
    mFlags = c->mFlags;
    mWorldRadius = c->mWorldRadius;
  }
}

BEGIN_HANDLERS(CharCollide)
  HANDLE_ACTION(compute_radius, ComputeRadius())
  HANDLE_SUPERCLASS(RndTransformable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(CharCollide)
  SYNC_PROP(shape, mShape)
  SYNC_PROP_SET(radius, mRadius, SetRadius(_val.Float()))
  SYNC_PROP(min_length, mMinLength)
  SYNC_PROP(max_length, mMaxLength)
  SYNC_PROP(flags, mFlags)
  SYNC_SUPERCLASS(RndTransformable)
END_PROPSYNCS
