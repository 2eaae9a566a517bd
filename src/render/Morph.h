// RndMorph: an animation that blends whole mesh shapes: each pose is a mesh of the target's
// vertex layout with a weight curve over frames, and setting a frame writes the weighted sum of
// the poses' positions (and, if asked, normals) into the target. Pose 0 is the base shape and
// takes whatever weight the others leave, which may be negative.
#pragma once

#include "math/Key.h"
#include "render/Anim.h"
#include "render/Mesh.h"
#include "script/ObjPtr.h"
#include "script/ObjVector.h"

class RndMorph : public RndAnimatable {
  OBJ_CLASS_NAMED("Morph")
  static Cvn::Object* NewObject() { return new RndMorph; }
  static constexpr uint32_t kRev = 4;

  struct Pose {
    explicit Pose(Cvn::Object* owner) : mesh(owner) {}
    ObjPtr<RndMesh> mesh;
    Keys<float, float> weightKeys;  // in frame order
  };

  RndMorph();

  // Revision 4: the object and animatable parts, the poses (mesh, weight keys), the target, the
  // normals and spline flags, the intensity. Older revisions load.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  // From a morph, every copy type: the poses (copies of the keys), target, flags, intensity.
  void Copy(const Cvn::Object* from, CopyType type) override;
  void Print() override;

  // Records the frame and writes the target's positions from the poses; Sync(0x01) on it.
  void SetFrame(float frame, float blend) override;
  // The last key frame over all poses; 0 without keys.
  float EndFrame() override;

  // The weight curve at a frame: clamped at the ends, linear between keys, or eased
  // (3t² − 2t³) with spline.
  float InterpWeight(const Keys<float, float>& keys, float frame) const;

  ObjVector<Pose>& Poses() { return mPoses; }
  RndMesh* Target() const { return mTarget; }
  void SetTarget(RndMesh* mesh) { mTarget = mesh; }
  bool Normals() const { return mNormals; }
  void SetNormals(bool on) { mNormals = on; }
  bool Spline() const { return mSpline; }
  void SetSpline(bool on) { mSpline = on; }
  float Intensity() const { return mIntensity; }
  void SetIntensity(float i) { mIntensity = i; }
  // A key at exactly that frame takes the weight; otherwise one is inserted in frame order.
  void SetPoseWeight(int pose, float frame, float weight);

 private:
  // Element i as a pose index; -1, with a notice, when there is no such pose.
  int PoseArg(DataArray* msg, int i);
  DataNode OnSetPoseWeight(DataArray* msg);
  DataNode OnSetPoseMesh(DataArray* msg);
  DataNode OnPoseMesh(DataArray* msg);

  ObjVector<Pose> mPoses;
  ObjPtr<RndMesh> mTarget;
  bool mNormals;
  bool mSpline;
  float mIntensity;
};
