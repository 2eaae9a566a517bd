// CharWeightSetter: its target, cap and rate, and its stored form of every revision.
#include "character/CharWeightSetter.h"

#include <algorithm>

#include "character/CharDriver.h"
#include "script/Dir.h"
#include "script/PropSync.h"
#include "script/Task.h"
#include "util/BinStream.h"

namespace {
const uint32_t kCharWeightSetterRev = 7;
}  // namespace

CharWeightSetter::CharWeightSetter()
    : mBase(this), mDriver(this), mMinWeight(this), mFlags(0), mOffset(0), mScale(1), mBaseWeight(0),
      mBeatsPerWeight(0) {}

void CharWeightSetter::SetWeight(float w) {
  // Target and weight are set together so that the next Poll, with no driver, base or cap to
  // change the target, finds them equal and does not glide.
  mBaseWeight = w;
  mWeight = w;
}

void CharWeightSetter::Poll() {
  // The driver wins over the base; with neither, the target stays as last set. With offset 1 and
  // scale -1, a driver result of 0.25 gives 0.75.
  if (mDriver) {
    mBaseWeight = mOffset + mScale * mDriver->EvaluateFlags(mFlags);
  } else if (mBase) {
    mBaseWeight = mOffset + mScale * mBase->EffectiveWeight();
  }
  // The cap only lowers the target: under a cap of 0.5, 0.8 becomes 0.5 and 0.3 stays.
  if (mMinWeight && mMinWeight->EffectiveWeight() < mBaseWeight) mBaseWeight = mMinWeight->EffectiveWeight();
  if (mWeight == mBaseWeight) return;
  // A rate of zero or less means no limit, and this also keeps the division below from dividing by
  // zero.
  if (mBeatsPerWeight <= 0) {
    mWeight = mBaseWeight;
    return;
  }
  const float step = TheTaskMgr.DeltaBeat() / mBeatsPerWeight;
  // When no beats have passed, or they ran backwards, the weight holds; std::clamp needs its low
  // bound no higher than its high one, so a negative step must not reach it.
  if (!(step > 0)) return;
  // At 4 beats per weight, half a beat gives a step of 0.125, so going from 0 to 1 takes eight
  // such polls. The clamp also stops the last step from overshooting.
  mWeight += std::clamp(mBaseWeight - mWeight, -step, step);
}

void CharWeightSetter::PollDeps(std::list<Cvn::Object*>& changedBy, std::list<Cvn::Object*>& change) {
  // Unset sources are pushed as null, so the list always grows by three entries.
  changedBy.push_back(mDriver ? static_cast<Cvn::Object*>(mDriver.Ptr()) : nullptr);
  changedBy.push_back(mBase ? static_cast<Cvn::Object*>(mBase.Ptr()) : nullptr);
  changedBy.push_back(mMinWeight ? static_cast<Cvn::Object*>(mMinWeight.Ptr()) : nullptr);
  // The followers are found through the references held to this setter. The owner test leaves out
  // those who hold it for another purpose, such as a setter using it as its cap.
  VisitRefs([&](ObjRef* r) {
    CharWeightable* w = dynamic_cast<CharWeightable*>(r->RefOwner());
    if (w && w != this && w->WeightOwner() == this) change.push_back(r->RefOwner());
  });
}

void CharWeightSetter::Save(BinStream& s) {
  s << kCharWeightSetterRev;
  Cvn::Object::Save(s);
  CharWeightable::Save(s);
  s << mDriver << int32_t(mFlags) << mOffset << mScale << mBaseWeight << mBeatsPerWeight << mBase << mMinWeight;
}

void CharWeightSetter::Load(BinStream& s) {
  uint32_t word = 0;
  s >> word;
  const int rev = int(word & 0xFFFF);
  Cvn::Object::Load(s);
  if (rev >= 2) CharWeightable::Load(s);
  mDriver = ReadObjRef<CharDriver>(s, this);
  int32_t flags = 0;
  s >> flags;
  mFlags = flags;
  if (rev >= 4) {
    s >> mOffset >> mScale;
  } else if (rev == 3) {
    // Revision 3 stored a single invert flag; offset 1 and scale -1 reproduce it as 1 - x, so 0.3
    // becomes 0.7.
    bool invert = false;
    s >> invert;
    mOffset = invert ? 1.0f : 0.0f;
    mScale = invert ? -1.0f : 1.0f;
  } else {
    mOffset = 0;
    mScale = 1;
  }
  // Before revision 2 the setter listed its followers, so each one found is pointed back at this
  // setter. The failure test ends the loop early if the stream breaks.
  if (rev < 2) {
    int32_t count = 0;
    s >> count;
    for (int i = 0; i < count && !s.Fail(); i++) {
      if (CharWeightable* w = ReadObjRef<CharWeightable>(s, this)) w->SetWeightOwner(this);
    }
  }
  if (rev >= 5) {
    s >> mBaseWeight >> mBeatsPerWeight;
  } else {
    // With no stored target, the current weight stands in for it, so loading alone starts no
    // glide.
    mBaseWeight = mWeight;
    mBeatsPerWeight = 0;
  }
  if (rev >= 6) mBase = ReadObjRef<CharWeightable>(s, this);
  if (rev >= 7) mMinWeight = ReadObjRef<CharWeightSetter>(s, this);
}

void CharWeightSetter::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  CharWeightable::Copy(from, type);
  const CharWeightSetter* w = dynamic_cast<const CharWeightSetter*>(from);
  if (!w) return;
  mDriver = w->mDriver.Ptr();
  mFlags = w->mFlags;
  mBase = w->mBase.Ptr();
  mOffset = w->mOffset;
  mScale = w->mScale;
  mBaseWeight = w->mBaseWeight;
  mBeatsPerWeight = w->mBeatsPerWeight;
  mMinWeight = w->mMinWeight.Ptr();
}

BEGIN_HANDLERS(CharWeightSetter)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(CharWeightSetter)
  SYNC_PROP(driver, mDriver)
  SYNC_PROP(flags, mFlags)
  SYNC_PROP(base, mBase)
  SYNC_PROP(offset, mOffset)
  SYNC_PROP(scale, mScale)
  SYNC_PROP(base_weight, mBaseWeight)
  SYNC_PROP(beats_per_weight, mBeatsPerWeight)
  SYNC_PROP(min_weight, mMinWeight)
  SYNC_SUPERCLASS(CharWeightable)
END_PROPSYNCS
