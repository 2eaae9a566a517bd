// What the limb solver tests share: the character fixture with every limb class configured (the
// mirror with a type of mappings), the beat and frame clocks set by hand, and rotations built and
// compared.
#pragma once

#include <cmath>
#include <string>

#include "CharTestUtil.h"
#include "ClipTestUtil.h"
#include "character/CharLimbUtl.h"
#include "script/Task.h"

inline std::string LimbTestConfig() {
  std::string cfg = CharTestConfig();
  const std::string hand = "(CharIKHand (types))";
  cfg.replace(cfg.find(hand), hand.size(),
              "(CharIKHand (types)) (CharIKFoot (types)) (CharIKHead (types)) (CharIKMidi (types)) (CharIKRod (types))"
              " (CharIKScale (types)) (CharForeTwist (types)) (CharUpperTwist (types)) (CharNeckTwist (types))"
              " (CharTransCopy (types)) (CharPosConstraint (types)) (CharGuitarString (types))"
              " (CharMirror (types (mirror (mappings (left.pos right.pos x) (left.quat right.quat mirror_x)"
              " (left_flip.quat right.quat xy) (left_zw.quat right.quat zw) (left.rotz right.rotz x)))))");
  return cfg;
}

class LimbTest : public CharTest {
 protected:
  LimbTest() : mLimbConfig(LimbTestConfig().c_str()) {
    TheTaskMgr.Init();
    TheTaskMgr.SetSecondsAndBeat(0, 0, true);
    SetFrame(1.0f / 60, 0);
  }
  ~LimbTest() override { TheTaskMgr.Terminate(); }

  static void SetFrame(float seconds, float beats) {
    TheTaskMgr.SetDeltaTime(kTaskSeconds, seconds);
    TheTaskMgr.SetDeltaTime(kTaskBeats, beats);
  }
  // A bone with a local rotation of angle radians about the unit axis.
  RndTransformable* MakeTurned(const char* name, const Vector3& pos, const Vector3& axis, float angle,
                               RndTransformable* parent = nullptr) {
    RndTransformable* t = MakeBone(name, pos, parent);
    t->DirtyLocalXfm().m = AxisRot(axis, angle);
    return t;
  }
  static Cvn::Matrix3 AxisRot(const Vector3& axis, float angle) {
    Cvn::Matrix3 m;
    m.Identity();
    for (int i = 0; i < 3; i++) m[i] = LimbRotateAbout(m[i], axis, angle);
    return m;
  }
  static void ExpectRot(const Cvn::Matrix3& m, const Cvn::Matrix3& want, float tol = 1e-4f) {
    for (int i = 0; i < 3; i++) ExpectNear(m[i], want[i], tol);
  }

  ScopedConfig mLimbConfig;
};
