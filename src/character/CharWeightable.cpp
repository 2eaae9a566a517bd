// CharWeightable: its owner rules, stored form, copy and properties.
#include "character/CharWeightable.h"

#include "script/Dir.h"
#include "script/PropSync.h"
#include "util/BinStream.h"

namespace {
const uint32_t kCharWeightableRev = 2;
}  // namespace

// The object starts as its own owner, so EffectiveWeight can follow the owner without a null test.
CharWeightable::CharWeightable() : mWeight(1.0f), mWeightOwner(this, this) {}

void CharWeightable::Replace(Cvn::Object* from, Cvn::Object* to) {
  // Only a replacement of the current owner matters; a replacement that is no weightable casts to
  // null, which makes the object own itself.
  if (from != mWeightOwner.TargetObj()) return;
  SetWeightOwner(dynamic_cast<CharWeightable*>(to));
}

void CharWeightable::Copy(const Cvn::Object* from, CopyType type) {
  // Derived classes copy the object part themselves before calling this, so it is done here only
  // for a plain weightable.
  if (ClassName() == StaticClassName()) Cvn::Object::Copy(from, type);
  const CharWeightable* w = dynamic_cast<const CharWeightable*>(from);
  if (!w) return;
  if (type == kCopyShared) {
    // The stored weight is left alone, since the owner's is what applies.
    mWeightOwner = w->mWeightOwner.Ptr();
  } else {
    mWeightOwner = this;
    // If the source stores 1 but follows an owner at 0.4, the copy stores 0.4.
    mWeight = w->EffectiveWeight();
  }
}

void CharWeightable::Save(BinStream& s) {
  s << kCharWeightableRev << mWeight << mWeightOwner;
}

void CharWeightable::Load(BinStream& s) {
  uint32_t word = 0;
  s >> word;
  const uint32_t rev = word & 0xFFFF;
  s >> mWeight;
  if (rev < 2) return;
  SetWeightOwner(ReadObjRef<CharWeightable>(s, this));
}

BEGIN_HANDLERS(CharWeightable)
  if (ClassName() == StaticClassName()) HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(CharWeightable)
  SYNC_PROP_SET(weight, mWeight, SetWeight(_val.Float()))
  SYNC_PROP_SET(weight_owner, static_cast<Cvn::Object*>(mWeightOwner.Ptr()),
                SetWeightOwner(PropSyncObj<CharWeightable>(_val)))
END_PROPSYNCS
