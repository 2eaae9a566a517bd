// CharEyeDartRuleset: the rules' defaults, stored form and properties.
#include "character/CharEyeDartRuleset.h"

#include "character/CharInterest.h"
#include "math/Rand.h"
#include "script/PropSync.h"
#include "util/BinStream.h"

namespace {
// Gives the rules of eye darts their defaults, draws the length of a dart sequence, and stores and
// exposes the values. EyeDartRulesetData is plain data that can be copied whole;
// CharEyeDartRuleset wraps it as an object and writes a revision and the object part ahead of it.
// The data's Save and Load must name the fields in the same order, since nothing in the record
// marks where a value begins.
const uint32_t kCharEyeDartRulesetRev = 1;
}  // namespace

// The constructor runs this too, so the fields are set from the start.
void EyeDartRulesetData::ClearToDefaults() {
  mMinRadius = 0.5f;
  mMaxRadius = 3;
  mOnTargetAngleThresh = 5;
  mMinDartsPerSequence = 2;
  mMaxDartsPerSequence = 5;
  mMinSecsBetweenDarts = 0.25f;
  mMaxSecsBetweenDarts = 0.65f;
  mMinSecsBetweenSequences = 1;
  mMaxSecsBetweenSequences = 2;
  mScaleWithDistance = true;
  mReferenceDistance = 70;
}

int EyeDartRulesetData::DrawDartCount() const {
  // A maximum not above the minimum would draw modulo zero or a negative span.
  if (mMaxDartsPerSequence <= mMinDartsPerSequence) return mMinDartsPerSequence;
  // With the default bounds 2 and 5 the draw gives 2, 3 or 4.
  return CharGazeRand().Int(mMinDartsPerSequence, mMaxDartsPerSequence);
}

void EyeDartRulesetData::Save(BinStream& s) const {
  s << mMinRadius << mMaxRadius << mOnTargetAngleThresh << int32_t(mMinDartsPerSequence)
    << int32_t(mMaxDartsPerSequence) << mMinSecsBetweenDarts << mMaxSecsBetweenDarts << mMinSecsBetweenSequences
    << mMaxSecsBetweenSequences << mScaleWithDistance << mReferenceDistance;
}

void EyeDartRulesetData::Load(BinStream& s) {
  // The counts are stored as 32-bit values, so they pass through locals of that width.
  int32_t lo = 0, hi = 0;
  s >> mMinRadius >> mMaxRadius >> mOnTargetAngleThresh >> lo >> hi >> mMinSecsBetweenDarts >>
      mMaxSecsBetweenDarts >> mMinSecsBetweenSequences >> mMaxSecsBetweenSequences >> mScaleWithDistance >>
      mReferenceDistance;
  mMinDartsPerSequence = lo;
  mMaxDartsPerSequence = hi;
}

bool PropSync(EyeDartRulesetData& d, DataNode& _val, DataArray* _prop, int _i, PropOp _op) {
  // The path ends at the struct itself, with no field left to sync, and counts as found.
  if (_i == _prop->Size()) return true;
  const Symbol _sym = Cvn::PathKey(_prop, _i);
  SYNC_PROP(min_radius, d.mMinRadius)
  SYNC_PROP(max_radius, d.mMaxRadius)
  SYNC_PROP(on_target_angle_thresh, d.mOnTargetAngleThresh)
  SYNC_PROP(min_darts_per_sequence, d.mMinDartsPerSequence)
  SYNC_PROP(max_darts_per_sequence, d.mMaxDartsPerSequence)
  SYNC_PROP(min_secs_between_darts, d.mMinSecsBetweenDarts)
  SYNC_PROP(max_secs_between_darts, d.mMaxSecsBetweenDarts)
  SYNC_PROP(min_secs_between_sequences, d.mMinSecsBetweenSequences)
  SYNC_PROP(max_secs_between_sequences, d.mMaxSecsBetweenSequences)
  SYNC_PROP(scale_with_distance, d.mScaleWithDistance)
  SYNC_PROP(reference_distance, d.mReferenceDistance)
  return false;
}

void CharEyeDartRuleset::Save(BinStream& s) {
  s << kCharEyeDartRulesetRev;
  Cvn::Object::Save(s);
  mData.Save(s);
}

void CharEyeDartRuleset::Load(BinStream& s) {
  uint32_t word = 0;
  s >> word;
  Cvn::Object::Load(s);
  mData.Load(s);
}

void CharEyeDartRuleset::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  // An object of another type leaves the rules as they were.
  if (const CharEyeDartRuleset* r = dynamic_cast<const CharEyeDartRuleset*>(from)) mData = r->mData;
}

BEGIN_HANDLERS(CharEyeDartRuleset)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(CharEyeDartRuleset)
  if (PropSync(mData, _val, _prop, _i, _op)) return true;
  // Reached when no rule has the name, since a match returns above.
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
