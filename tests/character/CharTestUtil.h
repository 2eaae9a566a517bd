// What the character tests share: the classes registered on a configuration that knows them, a
// character named in itself that owns what the test makes, drawables that log their draws, and a
// renderer whose draw pass and shadow-map calls a test sets and reads.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "character/Char.h"
#include "character/CharClipSamples.h"
#include "character/Character.h"
#include "render/Cam.h"
#include "render/Draw.h"
#include "render/Env.h"
#include "render/Group.h"
#include "render/Mesh.h"
#include "render/NullRnd.h"
#include "render/Trans.h"
#include "support/ScopedConfig.h"

inline Transform CharAt(float x, float y, float z) {
  Transform t;
  t.Reset();
  t.v.Set(x, y, z);
  return t;
}

inline void ExpectNear(const Vector3& v, const Vector3& want, float tol = 1e-4f) {
  EXPECT_NEAR(v.x, want.x, tol);
  EXPECT_NEAR(v.y, want.y, tol);
  EXPECT_NEAR(v.z, want.z, tol);
}

// A drawable transform that logs its name when drawn.
class LoggedDraw : public RndDrawable, public RndTransformable {
  OBJ_CLASS(LoggedDraw)
  // The object, transform and drawable parts.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  void DrawShowing() override { sLog.push_back(Name()); }
  void Highlight() override {}
  static inline std::vector<std::string> sLog;
};

// The null renderer, counting the shadow-map resets that end a self-shadow.
class CharTestRnd : public NullRnd {
 public:
  void SetShadowMap(RndTex*, RndCam*, const Cvn::Color*) override { mShadowResets++; }
  int mShadowResets = 0;
};

// clipTypes and charTypes: the clip and character types' entries, with their handlers.
inline std::string CharTestConfig(const char* clipTypes = "", const char* charTypes = "") {
  return std::string("(objects (Object (types)) (ObjectDir (types (filtering))) (RndDir (types)) (Character (types ") + charTypes +
         ")) (Group (types))"
         " (Trans (types)) (Mesh (types)) (Cam (types)) (Environ (types)) (LoggedDraw (types))"
         " (CharPollGroup (types)) (CharWeightable (types)) (CharDriver (types)) (CharClipSet (types (filtering (filter_clips {set $clipset_filtered {+ $clipset_filtered 1}})))) (CharBonesBlender (types)) (CharWeightSetter (types)) (CharServoBone (types))"
         " (CharEyes (types)) (CharInterest (types)) (CharWalk (types)) (Waypoint (types)) (CharClipSamples (types " +
         clipTypes +
         "))"
         " (CharIKHand (types)) (CharHair (types)) (CharBoneDir (types) (resources)) (CharDriverMidi (types)) (CharBoneOffset (types)) (CharBlendBone (types)) (MidiParser (types)))"
         " (rnd (shadow_plane 0 0 1 0))";
}

// The character classes and the renderer's scene classes registered, the test renderer current,
// and a character named "char" in itself.
class CharTest : public testing::Test {
 protected:
  explicit CharTest(const char* clipTypes = "", const char* charTypes = "")
      : mConfig(CharTestConfig(clipTypes, charTypes).c_str()), mOldRnd(TheRnd) {
    RndTransformable::Init();
    REGISTER_OBJ_FACTORY(RndGroup);
    REGISTER_OBJ_FACTORY(RndMesh);
    REGISTER_OBJ_FACTORY(RndCam);
    REGISTER_OBJ_FACTORY(RndEnviron);
    REGISTER_OBJ_FACTORY(RndDir);
    REGISTER_OBJ_FACTORY(LoggedDraw);
    CharClipSamples::Init();
    CharInit();
    TheRnd = &mRnd;
    LoggedDraw::sLog.clear();
    mChar = new Character;
    mChar->SetName("char", mChar);
  }
  ~CharTest() override {
    delete mChar;
    RndCam::sCurrent = nullptr;
    RndEnviron::sCurrent = nullptr;
    TheRnd = mOldRnd;
  }

  // Named in the character, or in another directory.
  template <class T>
  T* Make(const char* name, ObjectDir* in = nullptr) {
    T* t = new T;
    t->SetName(name, in ? in : mChar);
    return t;
  }
  LoggedDraw* MakeDraw(const char* name, RndGroup* in = nullptr) {
    LoggedDraw* d = Make<LoggedDraw>(name);
    if (in) in->AddObject(d);
    return d;
  }
  RndTransformable* MakeBone(const char* name, const Vector3& pos, RndTransformable* parent = nullptr) {
    RndTransformable* t = Make<RndTransformable>(name);
    t->SetLocalPos(pos);
    if (parent) t->SetTransParent(parent, false);
    return t;
  }

  ScopedConfig mConfig;
  Rnd* mOldRnd;
  CharTestRnd mRnd;
  Character* mChar;
};
