// CharFaceServo: the frame of the face (adds, procedural blink, pose, reset) and its stored form.
#include "character/CharFaceServo.h"

#include <algorithm>
#include <string>

#include "character/CharClip.h"
#include "character/CharClipSet.h"
#include "script/PropSync.h"
#include "util/BinStream.h"

namespace {
const uint32_t kCharFaceServoRev = 3;

CharClip* FaceServoClipNamed(ObjectDir* dir, const std::string& name) {
  return dir && !name.empty() ? dir->Find<CharClip>(name.c_str(), false) : nullptr;
}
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

void CharFaceServo::SetBlinkClips(CharClip* left, CharClip* right, CharClip* left2, CharClip* right2) {
  mBlinkClipLeft = left;
  mBlinkClipRight = right;
  mBlinkClipLeft2 = left2;
  mBlinkClipRight2 = right2;
}

void CharFaceServo::SetClips(CharClipSet* clips) {
  if (clips == mClips.Ptr()) return;
  const std::string left = FaceServoName(mBlinkClipLeft), left2 = FaceServoName(mBlinkClipLeft2),
                    right = FaceServoName(mBlinkClipRight), right2 = FaceServoName(mBlinkClipRight2);
  mClips = clips;
  ClearBones();
  if (clips) {
    CharBones::StuffClipsBones(clips);
    mBaseClip = clips->Find<CharClip>("Base", false);
    mBlinkClipLeft = FaceServoClipNamed(clips, left);
    mBlinkClipLeft2 = FaceServoClipNamed(clips, left2);
    mBlinkClipRight = FaceServoClipNamed(clips, right);
    mBlinkClipRight2 = FaceServoClipNamed(clips, right2);
  } else {
    mBaseClip = nullptr;
  }
  mProceduralBlinkWeight = 0;
  Reset();
}

void CharFaceServo::ScaleAdd(CharClip* clip, float weight, float beat, float dbeat) {
  if (mResetPending) {
    mBlinkWeightLeft = mBlinkWeightRight = 0;
    mResetPending = false;
  }
  if (!clip) return;
  if (clip == mBlinkClipLeft.Ptr() || clip == mBlinkClipLeft2.Ptr()) {
    mBlinkWeightLeft = std::clamp(mBlinkWeightLeft + weight, 0.0f, 1.0f);
  } else if (clip == mBlinkClipRight.Ptr() || clip == mBlinkClipRight2.Ptr()) {
    mBlinkWeightRight = std::clamp(mBlinkWeightRight + weight, 0.0f, 1.0f);
  }
  clip->ScaleAdd(*this, weight, beat, dbeat);
}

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
  // its clips by now: take up their channels.
  if (mClips && NumBones() == 0) {
    CharClipSet* clips = mClips;
    mClips = nullptr;
    SetClips(clips);
  }
  Reset();
  mProceduralBlinkWeight = 0;
}

void CharFaceServo::Poll() {
  if (mBaseClip) {
    ScaleAddIdentity();
    mBaseClip->RotateBy(*this, mBaseClip->StartBeat());
    PoseMeshes();
  }
  Reset();
}

void CharFaceServo::PollDeps(std::list<Cvn::Object*>& changedBy, std::list<Cvn::Object*>& change) {
  StuffMeshes(change);
}

void CharFaceServo::Save(BinStream& s) {
  s << kCharFaceServoRev;
  Cvn::Object::Save(s);
  s << mClips << mBlinkClipLeft << mBlinkClipRight << mBlinkClipLeft2 << mBlinkClipRight2;
}

void CharFaceServo::Load(BinStream& s) {
  uint32_t word = 0;
  s >> word;
  const int rev = int(word & 0xFFFF);
  Cvn::Object::Load(s);
  SetClips(ReadObjRef<CharClipSet>(s, this));
  // Blink clips live in the clip set when there is one, else beside the servo.
  auto readClip = [&](ObjPtr<CharClip>& p) {
    char name[128];
    Cvn::Object* o = nullptr;
    if (mClips) {
      s.ReadString(name, sizeof(name));
      o = name[0] ? mClips->FindObject(name, false) : nullptr;
    } else {
      o = ReadObjRefName(s, this, name);
    }
    p = dynamic_cast<CharClip*>(o);
    if (!p && name[0]) ReportObjRefMiss(this, name);
  };
  if (rev >= 1) readClip(mBlinkClipLeft);
  if (rev >= 2) readClip(mBlinkClipRight);
  if (rev >= 3) {
    readClip(mBlinkClipLeft2);
    readClip(mBlinkClipRight2);
  }
}

void CharFaceServo::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  if (const CharFaceServo* f = dynamic_cast<const CharFaceServo*>(from)) {
    mClips = f->mClips.Ptr();
    mBaseClip = f->mBaseClip.Ptr();
    mBlinkClipLeft = f->mBlinkClipLeft.Ptr();
    mBlinkClipLeft2 = f->mBlinkClipLeft2.Ptr();
    mBlinkClipRight = f->mBlinkClipRight.Ptr();
    mBlinkClipRight2 = f->mBlinkClipRight2.Ptr();
  }
}

BEGIN_HANDLERS(CharFaceServo)
  HANDLE_SUPERCLASS(RndPollable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(CharFaceServo)
  SYNC_PROP_SET(clips, static_cast<Cvn::Object*>(mClips.Ptr()), SetClips(PropSyncObj<CharClipSet>(_val)))
  SYNC_PROP(blink_clip_left, mBlinkClipLeft)
  SYNC_PROP(blink_clip_left2, mBlinkClipLeft2)
  SYNC_PROP(blink_clip_right, mBlinkClipRight)
  SYNC_PROP(blink_clip_right2, mBlinkClipRight2)
  if (CharBonesMeshes::SyncProperty(_val, _prop, _i, _op)) return true;
END_PROPSYNCS
