// What the renderer's tests share: a scene directory to make named objects in, a drawable that
// takes every role and counts what is asked of it, and transform helpers.
#pragma once

#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

#include "render/Anim.h"
#include "render/Dir.h"
#include "render/Draw.h"
#include "render/Poll.h"
#include "render/Cam.h"
#include "render/Env.h"
#include "render/Lit.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/ScopedNullRnd.h"
#include "render/Tex.h"
#include "render/NullRnd.h"
#include "render/Trans.h"
#include "script/Dir.h"
#include "support/ObjectParts.h"
#include "support/ScopedConfig.h"
#include "util/BinStream.h"

inline Transform At(float x, float y, float z) {
  Transform t;
  t.Reset();
  t.v.Set(x, y, z);
  return t;
}

// A quarter turn about z: x becomes y.
inline Transform Turned(float x, float y, float z) {
  Transform t = At(x, y, z);
  t.m.Set(0, 1, 0, -1, 0, 0, 0, 0, 1);
  return t;
}

inline void ExpectVec(const Vector3& v, float x, float y, float z, float tol = 1e-4f) {
  EXPECT_NEAR(v.x, x, tol);
  EXPECT_NEAR(v.y, y, tol);
  EXPECT_NEAR(v.z, z, tol);
}

// Every role at once: its world sphere is its local sphere moved by its world transform, and it
// counts its draws, polls and frames.
class TestDrawable : public RndTransformable, public RndDrawable, public RndAnimatable, public RndPollable {
  OBJ_CLASS_NAMED("TestDrawable")
  static Cvn::Object* NewObject() { return new TestDrawable; }

  // The object part, then the transform, drawable and animatable parts.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  void Highlight() override { RndDrawable::Highlight(); }
  bool MakeWorldSphere(Sphere& s, bool total) override;
  void Mats(std::list<RndMat*>& mats, bool children) override {
    if (mMat) mats.push_back(mMat);
  }
  void DrawShowing() override { mDraws++; }
  void DrawPreClear() override;
  void Poll() override { mPolls++; }
  void SetFrame(float frame, float blend) override;
  float StartFrame() override { return mStart; }
  float EndFrame() override { return mEnd; }
  bool Loop() override { return mLoop; }

  int mDraws = 0;
  int mPolls = 0;
  // Every pose asked for: frame and blend.
  std::vector<std::pair<float, float>> mFrames;
  float mStart = 0, mEnd = 30;
  bool mLoop = false;
  RndMat* mMat = nullptr;
  // Selected when it is drawn before the clear.
  RndCam* mPreClearCam = nullptr;
  // Names of the drawables drawn before the clear, in order, shared by every test drawable.
  static inline std::vector<std::string> sPreClears;
};

// The scene-file parts classes write before their own fields: a plain object's (what follows
// every revision), a transform of the current revision at a position without parent or target,
// and a drawable of revision 3 that shows.
inline void ObjectPart(BinStream& s) { Cvn::Object().Save(s); }
inline void TransPart(BinStream& s, const Vector3& pos) {
  Transform t = At(pos.x, pos.y, pos.z);
  s << uint32_t(9) << t << t << int32_t(0) << "" << false << "";
}
inline void DrawPart(BinStream& s) { s << uint32_t(3) << true << Sphere() << 0.0f; }

// A mesh that keeps a record of every draw: where it stood, and its material's alpha and z mode
// at the time (-1 without a material).
class RecordingMesh : public RndMesh {
 public:
  struct Drawn {
    Transform xfm;
    float alpha;
    int zMode;
  };
  void DrawShowing() override {
    RndMat* m = Mat();
    mDrawn.push_back({WorldXfm(), m ? m->Alpha() : -1.0f, m ? m->GetZMode() : -1});
  }
  std::vector<Drawn> mDrawn;
};

// The objects of a script array a message answered, in order.
inline std::vector<Cvn::Object*> ObjectsOf(const DataNode& list) {
  std::vector<Cvn::Object*> objs;
  DataArray* a = list.Array();
  for (int i = 0; a && i < a->Size(); i++) objs.push_back(a->GetObj(i));
  return objs;
}

// A scene directory of class D, named "scene" in itself, that owns what it makes.
template <class D>
class DirSceneTest : public testing::Test {
 protected:
  DirSceneTest() {
    mDir = new D;
    mDir->SetName("scene", mDir);
  }
  ~DirSceneTest() override { delete mDir; }

  // Named in the scene, or in another directory.
  template <class T>
  T* Make(const char* name, ObjectDir* in = nullptr) {
    T* t = new T;
    t->SetName(name, in ? in : mDir);
    return t;
  }

  D* mDir;
};
using SceneTest = DirSceneTest<ObjectDir>;

// The renderer's configuration: a stroke font to code 122 (a capital A, and a lower-case a that
// the capital replaces), the overlays "rate", "heap", "stats", "timers", a modal "extra" of two
// lines and the console's "output" (six lines) and "input", and extra in its "rnd" block; top
// joins the tree beside it.
inline std::string RndConfig(const char* extra, const char* top = "") {
  std::string font = "(font";
  for (int c = 0; c <= 122; c++) font += c == 'A' ? " ((0 0 1 1))" : c == 'a' ? " ((5 5))" : " ()";
  font += ")";
  return std::string("(objects (Object (types)) (Cam (types)) (Trans (types)))"
                     "(rnd (shadow_plane 0 0 1 0) ") +
         font + " (overlays (rate) (heap) (stats) (timers) (extra (lines 2) (modal 1) (color 1 0 0 0.5)) (output (lines 6)) (input)) " + extra +
         ")" + top;
}

// The renderer on the null back-end, started on that configuration.
class RndTest : public testing::Test {
 protected:
  explicit RndTest(const char* extra = "", const char* top = "") : mConfig(RndConfig(extra, top).c_str()) {}

  ScopedConfig mConfig;
  ScopedNullRnd mRnd;
};

// The renderer on the null back-end and a scene directory, named "scene", that owns what it makes.
class RndSceneTest : public RndTest {
 protected:
  RndSceneTest() : mDir(new ObjectDir) { mDir->SetName("scene", mDir); }
  ~RndSceneTest() override { delete mDir; }

  template <class T>
  T* Make(const char* name) {
    T* t = new T;
    t->SetName(name, mDir);
    return t;
  }

  ObjectDir* mDir;
};

