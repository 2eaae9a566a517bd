// RndGenerator: emits instances that ride a transform animation, its path, from the path's start
// frame to its end frame. Each is born at a frame of the generator's own animatable clock with a
// random orientation and uniform scale fixed at birth, and dies once its age leaves the path's
// length. An instance shows as a copy of a mesh, an entry of a multi-mesh, or one particle of a
// particle system. Scene files name it "Generator".
#pragma once

#include <list>

#include "math/Mtx.h"
#include "math/Vec.h"
#include "render/Anim.h"
#include "render/Draw.h"
#include "render/MultiMesh.h"
#include "render/Trans.h"
#include "script/ObjPtr.h"

class RndMesh;
class RndParticleSys;
struct RndParticle;
class RndTransAnim;

class RndGenerator : public RndAnimatable, public RndTransformable, public RndDrawable {
  OBJ_CLASS_NAMED("Generator")
  static Cvn::Object* NewObject() { return new RndGenerator; }
  static constexpr uint32_t kRev = 11;
  // The clock of a generator that has not started.
  static constexpr float kNotStarted = -9999999.0f;
  // The most births one update makes up: an interval range that draws no positive value would
  // otherwise never move the next birth on.
  static constexpr int kMaxBirthsPerUpdate = 1000;

  struct Instance {
    float birthFrame;
    Transform base;  // the generator's world at birth, turned by the random angles
    Vector3 scale;   // the same on all three axes
  };

  RndGenerator();
  ~RndGenerator() override;

  // Revision 11. Older revisions load, their angles in degrees before 9.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  void Print() override;
  void Highlight() override { RndDrawable::Highlight(); }

  // Ages, kills and spawns; blend is not used. The first call only starts the clock.
  void SetFrame(float frame, float blend) override;
  float StartFrame() override;
  float EndFrame() override;
  void ListAnimChildren(std::list<RndAnimatable*>& children) const override;
  void DrawShowing() override;
  void UpdateSphere() override;
  bool MakeWorldSphere(Sphere& s, bool total) override;
  void ListDrawChildren(std::list<RndDrawable*>& children) override;

  // -1 takes the path's own start or end frame.
  void SetPath(RndTransAnim* path, float start, float end);
  // One instance born at the frame, with its particle when there is a particle system.
  void Generate(float frame);
  // Every instance gone, and the particle system's and multi-mesh's with them.
  void ResetInstances();

  void SetMesh(RndMesh* m);
  void SetMultiMesh(RndMultiMesh* m);
  void SetParticleSys(RndParticleSys* p);
  void SetRateVar(float low, float high) { mRateGenLow = low, mRateGenHigh = high; }
  void SetScaleVar(float low, float high) { mScaleGenLow = low, mScaleGenHigh = high; }
  void SetPathVarMax(const Vector3& v) { mPathVarMax = v; }

  const std::list<Instance>& Instances() const { return mInstances; }
  RndTransAnim* Path() const;
  float PathStart() const { return mPathStartFrame; }
  float PathEnd() const { return mPathEndFrame; }
  float NextFrameGen() const { return mNextFrameGen; }
  Vector2 RateVar() const { return Vector2(mRateGenLow, mRateGenHigh); }
  Vector2 ScaleVar() const { return Vector2(mScaleGenLow, mScaleGenHigh); }
  const Vector3& PathVarMax() const { return mPathVarMax; }
  RndMesh* Mesh() const;
  RndMultiMesh* MultiMesh() const { return mMultiMesh; }
  RndParticleSys* ParticleSys() const;

 private:
  std::list<Instance> mInstances;
  ObjPtr<RndTransAnim> mPath;
  float mPathStartFrame;
  float mPathEndFrame;
  ObjPtr<RndMesh> mMesh;
  ObjPtr<RndMultiMesh> mMultiMesh;
  ObjPtr<RndParticleSys> mParticleSys;
  float mNextFrameGen;
  float mRateGenLow, mRateGenHigh;
  float mScaleGenLow, mScaleGenHigh;
  Vector3 mPathVarMax;
  // The particle paired with the instance being handled, and the multi-mesh entry being written.
  RndParticle* mCurParticle;
  RndMultiMesh::InstanceList::iterator mCurMultiMesh;
};
