// CharUtl: bone lookup by name and the test of what bone channels may animate.
#include "character/CharUtl.h"

#include <cstring>

#include <cmath>

#include "character/CharBoneDir.h"
#include "character/CharBonesMeshes.h"
#include "character/CharClip.h"
#include "math/Trig.h"
#include "render/Cam.h"
#include "render/Dir.h"
#include "render/Mesh.h"
#include "render/Trans.h"
#include "script/Dir.h"

namespace {
RndTransformable* UtlFindWithExtension(const char* name, const char* ext, ObjectDir* dir) {
  char buf[260];
  const char* dot = std::strrchr(name, '.');
  size_t head = dot ? size_t(dot - name) : std::strlen(name);
  if (head + 1 + std::strlen(ext) >= sizeof(buf)) return nullptr;
  std::memcpy(buf, name, head);
  buf[head] = '.';
  std::strcpy(buf + head + 1, ext);
  return dynamic_cast<RndTransformable*>(dir->FindObject(buf, false));
}
}  // namespace

RndTransformable* CharUtlFindBone(const char* name, ObjectDir* dir) {
  if (!name || !dir) return nullptr;
  if (RndTransformable* t = UtlFindWithExtension(name, "trans", dir)) return t;
  return UtlFindWithExtension(name, "mesh", dir);
}

bool CharUtlIsAnimatable(RndTransformable* t) {
  if (!t) return false;
  if (RndMesh* m = dynamic_cast<RndMesh*>(t); m && m->NumBones() > 0) return false;
  if (dynamic_cast<RndCam*>(t) || dynamic_cast<RndDir*>(t)) return false;
  return std::strncmp(t->Name(), "spot_", 5) != 0;
}

namespace {
// From -pi to pi.
float UtlWrapAngle(float x) {
  const float m = std::fmod(x + kPi, kTwoPi);
  return m < 0 ? m + kPi : m - kPi;
}
}  // namespace

ClipPredict::ClipPredict(CharClip* clip, const Vector3& pos, float angle)
    : mClip(nullptr), mAngleChannel(nullptr), mPosChannel(nullptr), mPos(pos), mAngle(angle), mEndAngle(0) {
  mEndPos.Set(0, 0, 0);
  SetClip(clip);
}

void ClipPredict::SetClip(CharClip* clip) {
  if (clip == mClip) return;
  mClip = clip;
  mAngleChannel = clip ? clip->GetChannel(Symbol("bone_facing.rotz")) : nullptr;
  mPosChannel = clip ? clip->GetChannel(Symbol("bone_facing.pos")) : nullptr;
}

void ClipPredict::Predict(float from, float to) {
  if (!mClip || !mAngleChannel || !mPosChannel) return;
  Vector3 p0;
  float a0 = 0;
  mClip->EvaluateChannel(&p0, mPosChannel, from);
  mClip->EvaluateChannel(&mEndPos, mPosChannel, to);
  mClip->EvaluateChannel(&a0, mAngleChannel, from);
  mClip->EvaluateChannel(&mEndAngle, mAngleChannel, to);
  const float r = UtlWrapAngle(mAngle - a0);
  const float c = Sine(kHalfPi + r), s = Sine(r);
  const Vector3 d(mEndPos.x - p0.x, mEndPos.y - p0.y, mEndPos.z - p0.z);
  mPos.Set(mPos.x + d.x * c - d.y * s, mPos.y + d.x * s + d.y * c, mPos.z + d.z);
  mAngle = UtlWrapAngle(mAngle + UtlWrapAngle(mEndAngle - a0));
}

bool CharUtlPredictBonePos(CharClip* clip, float beat, const char* bone, Vector3& pos) {
  CharBoneDir* res = clip ? clip->GetResource() : nullptr;
  RndTransformable* t = res ? CharUtlFindBone(bone, res) : nullptr;
  if (!t) return false;
  CharBonesMeshes tmp;
  tmp.SetName("tmp_bones", res);
  res->StuffBones(tmp, clip->GetContext());
  tmp.Zero();
  clip->ScaleAdd(tmp, 1, beat, 0);
  tmp.PoseMeshes();
  pos = t->WorldXfm().v;
  tmp.SetName(nullptr, nullptr);
  return true;
}
