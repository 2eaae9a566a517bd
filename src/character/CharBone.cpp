// CharBone: channel lists by context, weights, the saved form of every revision, messages and
// properties.
#include "character/CharBone.h"

#include "character/CharBoneDir.h"
#include "platform/Debug.h"
#include "script/Dir.h"
#include "script/DirLoader.h"
#include "script/PropSync.h"
#include "util/BinStream.h"
#include "util/MakeString.h"

// Holds, for each kind of channel, a bit mask of the contexts in which the bone is animated.
// StuffBones turns the masks into a list of named channels for a given context, with a weight from
// GetWeight. A rotation of kNumTypes means no rotation channel, and its context mask then counts
// for nothing. Load brings older revisions to this same form, so the other methods need not know
// about them.
CharBone::CharBone()
    : mPositionContext(0), mScaleContext(0), mRotation(CharBones::kNumTypes), mRotationContext(0), mTarget(this) {}

CharBone::~CharBone() {}

Symbol CharBone::ChannelName(CharBones::Type t) const { return CharBones::ChannelName(Name(), t); }

void CharBone::StuffBones(std::list<CharBones::Bone>& bones, int context) const {
  // One weight serves every channel the bone adds for this context.
  const float w = GetWeight(context);
  if (mPositionContext & context) bones.push_back(CharBones::Bone(ChannelName(CharBones::kPos), w));
  if (mScaleContext & context) bones.push_back(CharBones::Bone(ChannelName(CharBones::kScale), w));
  if (mRotation != CharBones::kNumTypes && (mRotationContext & context)) {
    bones.push_back(CharBones::Bone(ChannelName(mRotation), w));
  }
}

float CharBone::GetWeight(int context) const {
  for (const WeightContext& w : mWeights) {
    // The first entry sharing a bit wins, so order matters: with entries (3, 0.5) and (2, 0.25),
    // context 2 gets 0.5. With no match the weight is 1.
    if (w.context & context) return w.weight;
  }
  return 1;
}

void CharBone::ClearContext(int mask) {
  // Clearing mask 2 from a context of 6 leaves 4. The weight entries keep their contexts.
  mPositionContext &= ~mask;
  mScaleContext &= ~mask;
  mRotationContext &= ~mask;
}

bool CharBone::Used() const {
  return mPositionContext != 0 || mScaleContext != 0 || (mRotation != CharBones::kNumTypes && mRotationContext != 0);
}

// A walk over the children rather than recursion: scene files may nest transforms deeply.
bool CharBone::UsedRecurse() {
  std::vector<CharBone*> todo{this};
  while (!todo.empty()) {
    CharBone* b = todo.back();
    todo.pop_back();
    if (b->Used()) return true;
    for (ObjRef* r : b->Refs()) {
      // A bone with no channels still counts as used when another CharBone targets it. Other
      // holders of a reference do not count, hence the check of mTarget.
      CharBone* owner = r ? dynamic_cast<CharBone*>(r->RefOwner()) : nullptr;
      if (owner && owner->mTarget.Ptr() == b) return true;
    }
    for (RndTransformable* c : b->TransChildren()) {
      // A child that is no CharBone ends the walk on that branch, and bones below it are not
      // looked at.
      if (CharBone* cb = dynamic_cast<CharBone*>(c)) todo.push_back(cb);
    }
  }
  return false;
}

void CharBone::SetRotation(CharBones::Type t, int context) {
  // Position and scale are not rotations, so a value outside kQuat to kNumTypes becomes none.
  mRotation = t >= CharBones::kQuat && t <= CharBones::kNumTypes ? t : CharBones::kNumTypes;
  mRotationContext = context;
}

// ---- Saved form -------------------------------------------------------------------------------

void CharBone::Save(BinStream& s) {
  s << int32_t(kRev);
  Cvn::Object::Save(s);
  RndTransformable::Save(s);
  s << int32_t(mPositionContext) << int32_t(mScaleContext) << int32_t(mRotation) << int32_t(mRotationContext);
  s << mTarget << int32_t(mWeights.size());
  for (const WeightContext& w : mWeights) s << int32_t(w.context) << w.weight;
}

void CharBone::Load(BinStream& s) {
  uint32_t word = 0;
  s >> word;
  const int rev = int(word & 0xFFFF);
  if (rev > kRev) {
    SceneDamage(s, MakeString("%s: bone revision %d is not one this program reads (0 to %d)", Cvn::PathName(this), rev, kRev));
    return;
  }
  Cvn::Object::Load(s);
  RndTransformable::Load(s);
  // Channel fields are read into locals and stored only at the end, so a stream that fails midway
  // leaves the masks and rotation unchanged. The target and weights are replaced along the way.
  int32_t pos = 0, scale = mScaleContext, rot = 0, rotCtx = 0;
  if (rev >= 7) {
    s >> pos >> scale;
  } else {
    uint8_t b = 0;
    s >> b;
    // Before revision 7 a channel was only on or off, which becomes context 1 or 0.
    pos = b != 0;
    if (rev >= 2) {
      s >> b;
      scale = b != 0;
    }
  }
  s >> rot;
  if (rev < 5) {
    int32_t unused = 0;
    s >> unused;
  }
  // The oldest files numbered the rotations from 1 and had no scale.
  if (rev < 2) {
    scale = 0;
    rot += 1;
  }
  // Must follow the shift above, which can push a value past the end. Later revisions get a notice
  // instead.
  if (rev < 5 && rot > CharBones::kNumTypes) rot = CharBones::kNumTypes;
  if (rev >= 7) {
    s >> rotCtx;
  } else {
    rotCtx = rot != CharBones::kNumTypes ? 1 : 0;
  }
  if (rev >= 3 && rev <= 7) {
    int32_t unused = 0;
    s >> unused;
  }
  if (rev >= 4) {
    char name[128];
    mTarget = dynamic_cast<CharBone*>(ReadObjRefName(s, this, name));
  }
  // Revision 6 stored one context for the whole bone: with a value of 4, position on and scale off
  // become 4 and 0.
  if (rev == 6) {
    int32_t c = 0;
    s >> c;
    if (pos) pos = c;
    if (scale) scale = c;
    if (rotCtx) rotCtx = c;
  }
  mWeights.clear();
  if (rev >= 8) {
    int32_t n = 0;
    s >> n;
    // The test for failure stops a damaged count from running on after the stream ends.
    for (int32_t k = 0; k < n && !s.Fail(); k++) {
      WeightContext w;
      int32_t c = 0;
      s >> c >> w.weight;
      w.context = c;
      if (!s.Fail()) mWeights.push_back(w);
    }
  }
  if (s.Fail()) return;
  if (rot < CharBones::kQuat || rot > CharBones::kNumTypes) {
    TheDebug.Notify(kNoticeChar, "%s: rotation %d is no rotation channel; the bone has none", Cvn::PathName(this), int(rot));
    rot = CharBones::kNumTypes;
  }
  mPositionContext = pos;
  mScaleContext = scale;
  mRotation = CharBones::Type(rot);
  mRotationContext = rotCtx;
}

void CharBone::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  RndTransformable::Copy(from, type);
  const CharBone* b = dynamic_cast<const CharBone*>(from);
  if (!b) return;
  mPositionContext = b->mPositionContext;
  mScaleContext = b->mScaleContext;
  mRotation = b->mRotation;
  mRotationContext = b->mRotationContext;
  mTarget = b->mTarget.Ptr();
  mWeights = b->mWeights;
}

// ---- Messages and properties ------------------------------------------------------------------

DataNode CharBone::OnGetContextFlags() {
  // Only a bone directly in a CharBoneDir gets that directory's flags; elsewhere the answer is a
  // list with a single name.
  if (CharBoneDir* dir = dynamic_cast<CharBoneDir*>(Dir())) return dir->GetContextFlags();
  DataArrayPtr flags;
  flags->Resize(1);
  flags->Node(0) = DataNode("kTqContextViseme");
  return DataNode(flags);
}

bool PropSync(CharBone::WeightContext& w, DataNode& val, DataArray* path, int i, PropOp op) {
  // An entry as a whole accepts only a set, which changes nothing; other operations have to name a
  // field.
  if (i == path->Size()) return op == kPropSet;
  static const Symbol kContext("context"), kWeight("weight");
  const Symbol field = Cvn::PathKey(path, i);
  if (field == kContext) return PropSync(w.context, val, path, i + 1, op);
  if (field == kWeight) return PropSync(w.weight, val, path, i + 1, op);
  return false;
}

// Setting the rotation property goes through SetRotation, so a bad number becomes none while the
// rotation's context is kept.
BEGIN_HANDLERS(CharBone)
  HANDLE_ACTION(clear_context, ClearContext(_msg->Int(2)))
  HANDLE_EXPR(get_context_flags, OnGetContextFlags())
  HANDLE_SUPERCLASS(RndTransformable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(CharBone)
  SYNC_PROP(position_context, mPositionContext)
  SYNC_PROP(scale_context, mScaleContext)
  SYNC_PROP_SET(rotation, int(mRotation), SetRotation(CharBones::Type(_val.Int()), mRotationContext))
  SYNC_PROP(rotation_context, mRotationContext)
  SYNC_PROP(target, mTarget)
  SYNC_PROP(weights, mWeights)
  SYNC_SUPERCLASS(RndTransformable)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
