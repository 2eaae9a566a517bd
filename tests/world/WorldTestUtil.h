// What the world's tests share: the null renderer started, the clocks at zero and set by the
// test, the world classes registered, a type configuration whose handlers write to the service
// log, and helpers that build worlds, cameras, shots and keyframes in code.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "math/Rot.h"
#include "render/Cam.h"
#include "render/DOFProc.h"
#include "render/Env.h"
#include "render/Lit.h"
#include "render/Mat.h"
#include "render/ScopedNullRnd.h"
#include "render/Tex.h"
#include "render/NullRnd.h"
#include "render/Trans.h"
#include "script/DataFunc.h"
#include "script/Dir.h"
#include "script/Task.h"
#include "support/ScopedConfig.h"
#include "util/MemStream.h"
#include "util/ServiceLog.h"
#include "world/CamShot.h"
#include "world/Crowd.h"
#include "world/World.h"

inline Transform WorldAt(float x, float y, float z) {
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

inline void ExpectNear(const Transform& t, const Transform& want, float tol = 1e-4f) {
  ExpectNear(t.m.x, want.m.x, tol);
  ExpectNear(t.m.y, want.m.y, tol);
  ExpectNear(t.m.z, want.m.z, tol);
  ExpectNear(t.v, want.v, tol);
}

// The depth of field as the back-end keeps it: every Set and UnSet recorded.
class RecordingDOF : public DOFProc {
 public:
  struct Call {
    bool on;
    float focal, depth, maxBlur, minBlur;
  };
  void Set(RndCam* cam, float focal, float depth, float maxBlur, float minBlur) override {
    mCalls.push_back({true, focal, depth, maxBlur, minBlur});
    mOn = true;
    mFocal = focal;
    mDepth = depth;
    mMax = maxBlur;
    mMin = minBlur;
  }
  void UnSet() override {
    mCalls.push_back({false, 0, 0, 0, 0});
    mOn = false;
  }
  bool Enabled() const override { return mOn; }
  float FocalPlane() override { return mFocal; }
  float BlurDepth() override { return mDepth; }
  float MaxBlur() override { return mMax; }
  float MinBlur() override { return mMin; }

  std::vector<Call> mCalls;
  bool mOn = false;
  float mFocal = 1, mDepth = 1, mMax = 0, mMin = 0;
};

// The renderer's configuration (a stroke font to code 122 and the overlays it hooks), the classes'
// types (with the entries of objects among them) and extra beside them.
inline std::string WorldConfig(const char* extra = "", const char* objects = "") {
  std::string font = "(font";
  for (int c = 0; c <= 122; c++) font += " ()";
  font += ")";
  return "(rnd (shadow_plane 0 0 1 0) " + font +
         " (overlays (rate) (heap) (stats) (timers)))"
         " (objects (Object (types)) (ObjectDir (types)) (RndDir (types)) (PanelDir (types)) (Cam (types))"
         " (Trans (types)) (Mesh (types)) (Mat (types)) (Tex (types)) (Environ (types)) (TransAnim (types))"
         " (WorldDir (types (venue (select_camera {world_log select_camera}) (first_shot_ok {world_log first_shot_ok}))))"
         " (CamShot (types"
         "   (told (start_shot {world_log start_shot}) (shot_started {world_log shot_started})"
         "         (shot_over {world_log shot_over}) (stop_shot {world_log stop_shot}))"
         "   (refuses (shot_ok ($current) 0))"
         "   (says_no (shot_ok ($current) \"no\"))"
         "   (band)))" +
         std::string(objects) + ") " + std::string(extra);
}

class WorldTest : public testing::Test {
 protected:
  explicit WorldTest(const char* extra = "", const char* objects = "")
      : mConfig(WorldConfig(extra, objects).c_str()) {
    TheTaskMgr.Init();
    TheTaskMgr.SetSecondsAndBeat(0, 0, true);
    TheTaskMgr.SetUISeconds(0, true);
    TheTaskMgr.SetTutorialSeconds(0, true);
    DataRegisterFunc(Symbol("world_log"), [](DataArray* a) {
      ServiceLog(a->Sym(1).Str());
      return DataNode(0);
    });
    WorldInit();
    mOldDOF = TheDOFProc;
    TheDOFProc = &mDOF;
    ServiceLogSetSink(&mLog);
  }
  ~WorldTest() override {
    ServiceLogSetSink(nullptr);
    for (auto it = mOwned.rbegin(); it != mOwned.rend(); ++it) delete *it;
    TheDOFProc = mOldDOF;
    EXPECT_EQ(TheWorld, nullptr) << "every world of the test has gone";
    EXPECT_EQ(CamShot::sCurrent, nullptr);
  }

  // A world named in itself, owned by the test, with a camera "cam" of its own.
  WorldDir* MakeWorld(const char* name = "venue", bool cam = true) {
    WorldDir* w = new WorldDir;
    w->SetName(name, w);
    if (cam) w->SetCam(Make<RndCam>("cam", w));
    mOwned.push_back(w);
    return w;
  }
  // Deleted with its directory, or by the test.
  template <class T>
  T* Make(const char* name, ObjectDir* in) {
    T* t = new T;
    t->SetName(name, in);
    return t;
  }
  // A crowd with a definition per count, each over a template character "<name>.charN" of
  // that many placements along x (placement k at x = k), under a placement mesh.
  WorldCrowd* MakeCrowd(const char* name, ObjectDir* in, std::vector<int> counts) {
    WorldCrowd* crowd = Make<WorldCrowd>(name, in);
    RndMesh* placement = Make<RndMesh>((std::string(name) + ".place").c_str(), in);
    crowd->SetProperty(Symbol("placement_mesh"), DataNode(placement));
    for (size_t d = 0; d < counts.size(); d++) {
      Character* c = Make<Character>((std::string(name) + ".char" + std::to_string(d)).c_str(), in);
      crowd->Chars().push_back(crowd->Chars().MakeElem());
      crowd->Chars().back().mChar = c;
    }
    crowd->CreateMeshes();
    size_t d = 0;
    for (WorldCrowd::CharData& def : crowd->Chars()) {
      for (int k = 0; k < counts[d]; k++) def.mMMesh->mInstances.push_back(RndMultiMesh::Instance(WorldAt(float(k), 0, 0)));
      d++;
    }
    return crowd;
  }
  // A shot of keyframes at world positions, each looking along +y, with its duration and blend.
  struct KeySpec {
    Vector3 pos;
    float duration;
    float blend;
  };
  CamShot* MakeShot(const char* name, ObjectDir* in, Symbol category, std::vector<KeySpec> keys) {
    CamShot* shot = Make<CamShot>(name, in);
    shot->SetCategory(category);
    for (const KeySpec& k : keys) {
      CamShotFrame f(shot);
      f.mWorldOffset = WorldAt(k.pos.x, k.pos.y, k.pos.z);
      f.mDuration = k.duration;
      f.mBlend = k.blend;
      shot->Keyframes().push_back(f);
    }
    shot->CacheFrames();
    return shot;
  }

  // One frame: the renderer's work mask taken, the clocks moved on by the seconds (and beats,
  // at 120 beats a minute), the world polled.
  void Frame(WorldDir* world, float seconds = 1.0f / 30) {
    mRnd.BeginDrawing();
    mSeconds += seconds;
    TheTaskMgr.SetSecondsAndBeat(mSeconds, mSeconds * 2, false);
    TheTaskMgr.SetUISeconds(mSeconds, false);
    TheTaskMgr.SetTutorialSeconds(mSeconds, false);
    world->Poll();
    mRnd.EndDrawing();
  }

  // The service log without the renderer's own frame calls.
  std::vector<std::string> WorldLog() const {
    std::vector<std::string> out;
    for (const std::string& l : mLog) {
      if (l.rfind("Rnd::", 0) != 0) out.push_back(l);
    }
    return out;
  }

  ScopedConfig mConfig;
  ScopedNullRnd mRnd;
  RecordingDOF mDOF;
  DOFProc* mOldDOF;
  std::vector<std::string> mLog;
  std::vector<Cvn::Object*> mOwned;
  float mSeconds = 0;
};
