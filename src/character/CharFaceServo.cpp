// CharFaceServo: the frame of the face (adds, procedural blink, pose, reset) and its stored form.
#include "character/CharFaceServo.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "character/CharClip.h"
#include "character/CharClipSet.h"
#include "platform/Debug.h"
#include "script/PropSync.h"
#include "util/BinStream.h"

namespace {
const uint32_t kCharFaceServoRev = 3;

// Null when there is no directory, the name is empty or nothing matches, so callers can pass an
// unset name straight in.
CharClip* FaceServoClipNamed(ObjectDir* dir, const std::string& name) {
  return dir && !name.empty() ? dir->Find<CharClip>(name.c_str(), false) : nullptr;
}
// The cut at 256 characters matches what Load's 257-byte buffer holds with its terminator.
std::string FaceServoName(const CharClip* c) {
  return c ? std::string(static_cast<const Cvn::Object*>(c)->Name()).substr(0, 256) : std::string();
}
}  // namespace

CharFaceServo::CharFaceServo()
    : mClips(this),
      mBaseClip(this),
      mBlinkClipLeft(this),
      mBlinkClipLeft2(this),
      mBlinkClipRight(this),
      mBlinkClipRight2(this),
      mBlinkWeightLeft(0),
      mBlinkWeightRight(0),
      mResetPending(false),
      mProceduralBlinkWeight(0) {}

CharFaceServo::~CharFaceServo() {}

// The parameters follow the slot order. Waiting names are dropped too, or a later SetClips would
// look up an old name for a slot given null here.
void CharFaceServo::SetBlinkClips(CharClip* left, CharClip* right, CharClip* left2, CharClip* right2) {
  CharClip* clips[4] = {left, right, left2, right2};
  for (int i = 0; i < 4; i++) {
    BlinkSlot(i) = clips[i];
    mPendingBlink[i].clear();
  }
}

// Slots are 0 left, 1 right, 2 left2, 3 right2. mPendingBlink and the stored names use the same
// order.
ObjPtr<CharClip>& CharFaceServo::BlinkSlot(int slot) {
  switch (slot) {
    case 0: return mBlinkClipLeft;
    case 1: return mBlinkClipRight;
    case 2: return mBlinkClipLeft2;
    default: return mBlinkClipRight2;
  }
}

// A name still waiting for its clip counts as the slot's name, so Save and SetClips don't lose it.
std::string CharFaceServo::BlinkName(int slot) const {
  const CharClip* c = BlinkSlot(slot);
  return c ? FaceServoName(c) : mPendingBlink[slot];
}

// Searches the clip set first, then the servo's own directory. A null or empty name empties the
// slot.
void CharFaceServo::SetBlinkClipNamed(int slot, const char* name) {
  Cvn::Object* o = FaceServoClipNamed(mClips, name ? name : "");
  if (!o && name && *name && Dir()) o = Dir()->FindObject(name, false);
  CharClip* c = dynamic_cast<CharClip*>(o);
  if (o && !c) TheDebug.Notify(kNoticeObjects, "%s: %s is no CharClip; no blink clip", Cvn::PathName(this), name);
  BlinkSlot(slot) = c;
  // Only a name that matched nothing waits; one that found an object of another type is dropped.
  mPendingBlink[slot] = c || o || !name ? std::string() : std::string(name).substr(0, 256);
}

// A symbol or string goes by name and may wait for its clip; other values must yield the object
// now.
void CharFaceServo::SetBlinkNode(int slot, const DataNode& val) {
  const DataNode& v = val.Evaluate();
  if (v.Type() == kDataSymbol || v.Type() == kDataString) {
    SetBlinkClipNamed(slot, v.LiteralStr());
  } else {
    BlinkSlot(slot) = PropSyncObj<CharClip>(v);
    mPendingBlink[slot].clear();
  }
}

// Blink clips are carried over to the new set by name. A null set clears the base clip but leaves
// the blink slots alone.
void CharFaceServo::SetClips(CharClipSet* clips) {
  if (clips == mClips.Ptr()) return;
  std::string names[4];
  // Read before the loop below overwrites the slots the names come from.
  for (int i = 0; i < 4; i++) names[i] = BlinkName(i);
  mClips = clips;
  // Must come before the new channels are added: NumBones() below then tells whether this set
  // brought any.
  ClearBones();
  if (clips) {
    CharBones::StuffClipsBones(clips);
    mBaseClip = clips->Find<CharClip>("Base", false);
    for (int i = 0; i < 4; i++) {
      BlinkSlot(i) = FaceServoClipNamed(clips, names[i]);
      // A set still loading keeps the names until its clips arrive.
      mPendingBlink[i] = BlinkSlot(i) || NumBones() > 0 ? std::string() : names[i];
    }
  } else {
    mBaseClip = nullptr;
  }
  mProceduralBlinkWeight = 0;
  Reset();
}

void CharFaceServo::ScaleAdd(CharClip* clip, float weight, float beat, float dbeat) {
  // Reset only marks the blink sums as stale; the next frame's first add clears them, even when
  // its clip is null.
  if (mResetPending) {
    mBlinkWeightLeft = mBlinkWeightRight = 0;
    mResetPending = false;
  }
  if (!clip) return;
  if (clip == mBlinkClipLeft.Ptr() || clip == mBlinkClipLeft2.Ptr()) {
    // Both left clips share one sum: 0.7 and then 0.5 gives 1, not 1.2. Only the sum is clamped;
    // the clip itself is added with its full weight.
    mBlinkWeightLeft = std::clamp(mBlinkWeightLeft + weight, 0.0f, 1.0f);
  } else if (clip == mBlinkClipRight.Ptr() || clip == mBlinkClipRight2.Ptr()) {
    mBlinkWeightRight = std::clamp(mBlinkWeightRight + weight, 0.0f, 1.0f);
  }
  clip->ScaleAdd(*this, weight, beat, dbeat);
}

// Fills only what the frame's own blinks leave open: with p 0.8 and a left sum of 0.75, the left
// clip is added at 0.8 * 0.25 = 0.2. The sums stay unchanged, and the adds must precede Poll's
// posing to show.
void CharFaceServo::ApplyProceduralWeights() {
  const float p = mProceduralBlinkWeight;
  if (!(p > 0)) return;
  if (mBlinkClipLeft) mBlinkClipLeft->ScaleAdd(*this, p * (1 - mBlinkWeightLeft), 0, 0);
  if (mBlinkClipRight) mBlinkClipRight->ScaleAdd(*this, p * (1 - mBlinkWeightRight), 0, 0);
}

void CharFaceServo::Reset() {
  mResetPending = true;
  if (mBaseClip) mBaseClip->ScaleDown(*this, 0);
}

void CharFaceServo::Enter() {
  RndPollable::Enter();
  // A clip set that was still loading when it was given (a proxy of the character's file) has
  // its clips by now: take up their channels and the blink clips waiting for them.
  const bool pending = std::any_of(std::begin(mPendingBlink), std::end(mPendingBlink),
                                   [](const std::string& n) { return !n.empty(); });
  if (mClips && (NumBones() == 0 || pending)) {
    CharClipSet* clips = mClips;
    // SetClips returns at once when given the set it already holds, so the pointer is cleared
    // first.
    mClips = nullptr;
    SetClips(clips);
    for (int i = 0; i < 4; i++) {
      if (!mPendingBlink[i].empty() && NumBones() > 0) ReportObjRefMiss(this, mPendingBlink[i].c_str());
    }
  }
  Reset();
  mProceduralBlinkWeight = 0;
}

// Poses what was added since the last Reset, then resets for the next frame; adds made after Poll
// count towards the next pose.
void CharFaceServo::Poll() {
  if (mBaseClip) {
    ScaleAddIdentity();
    mBaseClip->RotateBy(*this, mBaseClip->StartBeat());
    PoseMeshes();
  }
  Reset();
}

// Reports the meshes as changed and adds nothing to changedBy.
void CharFaceServo::PollDeps(std::list<Cvn::Object*>& changedBy, std::list<Cvn::Object*>& change) {
  StuffMeshes(change);
}

// Blink clips are stored by name, so unresolved ones survive. The base clip isn't stored, since
// SetClips finds it again.
void CharFaceServo::Save(BinStream& s) {
  s << kCharFaceServoRev;
  Cvn::Object::Save(s);
  s << mClips;
  for (int i = 0; i < 4; i++) s << BlinkName(i).c_str();
}

void CharFaceServo::Load(BinStream& s) {
  uint32_t word = 0;
  s >> word;
  const int rev = int(word & 0xFFFF);
  Cvn::Object::Load(s);
  // Has to precede the blink names, which are looked up in this set.
  SetClips(ReadObjRef<CharClipSet>(s, this));
  // Blink clips live in the clip set when there is one, else beside the servo; a set whose
  // clips are still loading keeps the names for its Enter.
  auto readClip = [&](int slot) {
    char name[257] = {};
    s.ReadString(name, sizeof(name));
    // A failed read counts as an empty name and leaves the slot empty.
    if (s.Fail()) name[0] = 0;
    SetBlinkClipNamed(slot, name);
    // A name may wait only for a set that has brought no channels yet; otherwise the miss is
    // reported and the name dropped.
    if (!mPendingBlink[slot].empty() && (!mClips || NumBones() > 0)) {
      ReportObjRefMiss(this, name);
      mPendingBlink[slot].clear();
    }
  };
  // Revision 1 holds the left clip, 2 adds the right, 3 the second pair.
  if (rev >= 1) readClip(0);
  if (rev >= 2) readClip(1);
  if (rev >= 3) {
    readClip(2);
    readClip(3);
  }
}

void CharFaceServo::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  if (const CharFaceServo* f = dynamic_cast<const CharFaceServo*>(from)) {
    // Assigned directly, without SetClips' lookup by name, so the slots take the source's exact
    // clips. A servo that has no channels yet gets them in Enter.
    mClips = f->mClips.Ptr();
    mBaseClip = f->mBaseClip.Ptr();
    mBlinkClipLeft = f->mBlinkClipLeft.Ptr();
    mBlinkClipLeft2 = f->mBlinkClipLeft2.Ptr();
    mBlinkClipRight = f->mBlinkClipRight.Ptr();
    mBlinkClipRight2 = f->mBlinkClipRight2.Ptr();
    for (int i = 0; i < 4; i++) mPendingBlink[i] = f->mPendingBlink[i];
  }
}

BEGIN_HANDLERS(CharFaceServo)
  HANDLE_SUPERCLASS(RndPollable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(CharFaceServo)
  SYNC_PROP_SET(clips, static_cast<Cvn::Object*>(mClips.Ptr()), SetClips(PropSyncObj<CharClipSet>(_val)))
  SYNC_PROP_SET(blink_clip_left, static_cast<Cvn::Object*>(mBlinkClipLeft.Ptr()), SetBlinkNode(0, _val))
  SYNC_PROP_SET(blink_clip_left2, static_cast<Cvn::Object*>(mBlinkClipLeft2.Ptr()), SetBlinkNode(2, _val))
  SYNC_PROP_SET(blink_clip_right, static_cast<Cvn::Object*>(mBlinkClipRight.Ptr()), SetBlinkNode(1, _val))
  SYNC_PROP_SET(blink_clip_right2, static_cast<Cvn::Object*>(mBlinkClipRight2.Ptr()), SetBlinkNode(3, _val))
  if (CharBonesMeshes::SyncProperty(_val, _prop, _i, _op)) return true;
END_PROPSYNCS
