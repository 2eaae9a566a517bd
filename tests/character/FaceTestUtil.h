// What the face and gaze tests share: a character with a head, two eyes with lids and their
// look-ats, a face clip set ("Base", "Blink" and visemes) and its face servo, on a song clock the
// test moves, with the global generator seeded.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "CharTestUtil.h"
#include "ClipTestUtil.h"
#include "character/CharClipSet.h"
#include "character/CharEyes.h"
#include "character/CharFaceServo.h"
#include "character/CharLipSync.h"
#include "character/CharLookAt.h"
#include "character/CharInterest.h"
#include "math/Rand.h"
#include "script/Task.h"

class FaceTest : public CharTest {
 protected:
  FaceTest() {
    TheTaskMgr.Init();
    TheTaskMgr.SetSecondsAndBeat(0, 0, true);
    SeedRand(80);
    LookRand().Seed(80);
    CharGazeRand().Seed(80);
    mHead = MakeBone("bone_head.mesh", Vector3(0, 0, 50), mChar);
    mEyeL = MakeBone("bone_eyeL.mesh", Vector3(-2, 1, 0), mHead);
    mEyeR = MakeBone("bone_eyeR.mesh", Vector3(2, 1, 0), mHead);
    mLidL = MakeBone("bone_lidL.mesh", Vector3(-2, 1.2f, 0.5f), mHead);
    mLowLidL = MakeBone("bone_lowlidL.mesh", Vector3(-2, 1.2f, -0.5f), mHead);
    mTarget = MakeBone("eyes_target.mesh", Vector3(0, 100, 50));
    mLookL = MakeLookAt("eyeL.lookat", mEyeL);
    mLookR = MakeLookAt("eyeR.lookat", mEyeR);

    mClips = Make<CharClipSet>("face.clips");
    FaceClip("Base", {0, 0, 0}, {0, 0, 0});
    FaceClip("Blink", {0, 0, 0}, {0, 0, -1});
    FaceClip("Ah", {0, -2, 0}, {0, 0, 0});
    FaceClip("Oh", {1, 0, 0}, {0, 0, 0});
    mJaw = MakeBone("bone_jaw.mesh", Vector3(0, 0, 0), mHead);
    mServo = Make<CharFaceServo>("face.servo");
    mServo->SetClips(mClips);
    // The test clips have no skeleton to list their bones: the face's two channels by hand.
    mServo->AddBones(std::vector<CharBones::Bone>{Sym("bone_jaw.pos"), Sym("bone_lidL.pos")});

    mEyes = Make<CharEyes>("CharEyes.eyes");
    for (CharLookAt* l : {mLookL, mLookR}) {
      mEyes->Eyes().push_back(mEyes->Eyes().MakeElem());
      mEyes->Eyes().back().mEye = l;
    }
    mEyes->Eyes().front().mUpperLid = mLidL;
    mEyes->Eyes().front().mLowerLid = mLowLidL;
    mEyes->SetFaceServo(mServo);
  }
  ~FaceTest() override { TheTaskMgr.Terminate(); }

  CharLookAt* MakeLookAt(const char* name, RndTransformable* pivot) {
    CharLookAt* l = Make<CharLookAt>(name);
    l->SetPivot(pivot);
    l->SetTarget(mTarget);
    return l;
  }
  // A clip holding the jaw and the left lid at those offsets.
  CharClip* FaceClip(const char* name, const Vector3& jaw, const Vector3& lid) {
    CharClipBuilder b(2);
    for (int i = 0; i < 2; i++) {
      b.Set(Sym("bone_jaw.pos"), i, jaw);
      b.Set(Sym("bone_lidL.pos"), i, lid);
    }
    CharClipSamples* c = Make<CharClipSamples>(name, mClips);
    c->SetStart(0);
    c->SetEnd(1);
    b.Build(*c, CharBones::kCompressionOff);
    return c;
  }
  CharClip* Clip(const char* name) { return mClips->Find<CharClip>(name, false); }
  // The song clock moved on by the seconds (two beats a second).
  void Step(float seconds) {
    mNow += seconds;
    TheTaskMgr.SetSecondsAndBeat(mNow, mNow * 2, false);
  }
  void SetClock(float seconds) {
    mNow = seconds;
    TheTaskMgr.SetSecondsAndBeat(mNow, mNow * 2, false);
  }
  Vector3 JawPos() { return Vector3(Channel(*mServo, "bone_jaw.pos")[0], Channel(*mServo, "bone_jaw.pos")[1], Channel(*mServo, "bone_jaw.pos")[2]); }

  float mNow = 0;
  RndTransformable *mHead, *mEyeL, *mEyeR, *mLidL, *mLowLidL, *mTarget, *mJaw;
  CharLookAt *mLookL, *mLookR;
  CharClipSet* mClips;
  CharFaceServo* mServo;
  CharEyes* mEyes;
};

// A lip sync of those visemes, frames and stream.
inline CharLipSync* MakeLipSync(ObjectDir* dir, const char* name, std::vector<const char*> visemes, int frames,
                                std::vector<unsigned char> data) {
  CharLipSync* l = new CharLipSync;
  l->SetName(name, dir);
  std::vector<String> v;
  for (const char* n : visemes) v.push_back(String(n));
  l->SetData(v, frames, data);
  return l;
}
