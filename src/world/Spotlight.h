// Spotlight: a venue light the audience sees. A beam from a light can, optionally aimed at a
// target (a character, a bone inside it, any transformable), with a lens disc, a flare, a spot
// where the beam meets the floor, a drop shadow of a targeted character, objects drawn in its
// colour, and scene lights (slaves) that follow it. Its colour and intensity may belong to another
// spotlight (the colour owner). While the world draws it only queues itself: the current
// spotlight drawer draws every queued spotlight in colour batches when the world pass ends.
// Local +y is the beam axis.
#pragma once

#include "math/Color.h"
#include "math/Mtx.h"
#include "math/Quat.h"
#include "render/Draw.h"
#include "render/Mesh.h"
#include "render/Poll.h"
#include "render/Tex.h"
#include "render/Trans.h"
#include "script/ObjPtr.h"
#include "util/Symbol.h"

class RndEnviron;
class RndFlare;
class RndGroup;
class RndLight;
class RndMat;

// trunc(255 × channel) of red, green and blue in bytes 0, 1 and 2. Channels are held to 0..1
// first, so an over-bright colour packs as full rather than wrapping to dark.
uint32_t SpotlightPackColor(float r, float g, float b);
void SpotlightUnpackColor(uint32_t packed, Cvn::Color& out);

class Spotlight : public RndDrawable, public RndTransformable, public RndPollable {
  OBJ_CLASS(Spotlight)

 public:
  static constexpr int kRev = 32;

  // The beam's shape; the mesh is built from it (Generate).
  struct BeamDef {
    explicit BeamDef(Cvn::Object* owner);
    ~BeamDef();
    BeamDef(const BeamDef&) = delete;
    BeamDef& operator=(const BeamDef&) = delete;
    // Every field but the mesh.
    void CopyFields(const BeamDef& from);
    void OnSetMat(RndMat* mat);
    void Save(BinStream& s) const;
    void Load(BinStream& s, int rev);

    RndMesh* mBeam = nullptr;
    bool mIsCone = false;
    float mLength = 100;
    float mTopRadius = 4;
    float mBottomRadius = 30;
    float mTopSideBorder = 0.1f;
    float mBottomSideBorder = 0.3f;
    float mBottomBorder = 0.5f;
    float mOffset = 0;
    Vector2 mAngleOffset;  // degrees
    float mBrighten = 1;
    float mExpand = 1;
    int mShape = 0;
    int mNumSections = 0;
    int mNumSegments = 0;
    ObjPtr<RndTex> mXSection;
    ObjPtrList<RndDrawable> mCutouts;
    ObjPtr<RndMat> mMat;
  };

  Spotlight();
  // Lets go of its slaves' shadow casters and of every queued draw (which may name it).
  ~Spotlight() override;

  // Revision 32; revisions 9 to 32 load, any other is refused with a notice.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  void Replace(Cvn::Object* from, Cvn::Object* to) override;
  void Highlight() override {}

  void Poll() override;
  void DrawShowing() override;
  void UpdateSphere() override;
  bool MakeWorldSphere(Sphere& s, bool total) override;
  void Mats(std::list<RndMat*>& mats, bool all) override;
  void ListDrawChildren(std::list<RndDrawable*>& children) override;
  RndDrawable* CollideShowing(const Segment& seg, float& dist, Plane& plane) override;
  int CollidePlane(const Plane& plane) override;
  virtual void UpdateBounds();

  // ---- Colour, through the colour owner -------------------------------------------------------
  Spotlight* ColorOwner() const { return mColorOwner ? mColorOwner.Ptr() : const_cast<Spotlight*>(this); }
  void SetColorOwner(Spotlight* owner) { mColorOwner = owner == this ? nullptr : owner; }
  const Cvn::Color& Color() const { return ColorOwner()->mColor; }
  float Intensity() const { return ColorOwner()->mIntensity; }
  // This spotlight's own intensity field, which decides whether it polls.
  float OwnIntensity() const { return mIntensity; }
  void SetColorIntensity(const Cvn::Color& c, float intensity);
  void SetColor(int packed);
  void SetColor(const Cvn::Color& c) { SetColorIntensity(c, Intensity()); }
  void SetIntensity(float intensity);
  // The colour owner's colour × intensity, packed: the drawer's batch key.
  uint32_t ColorKey() const;

  // ---- Aim ------------------------------------------------------------------------------------
  RndTransformable* Target() const { return mTarget; }
  void SetTarget(RndTransformable* t) {
    mTarget = t;
    UpdateTransforms();
  }
  Symbol TargetSubpart() const { return mTargetSubpart; }
  void SetTargetSubpart(Symbol s) { mTargetSubpart = s; }
  bool TargetResolved() const { return mTargetResolved; }
  void SetTargetResolved(bool on) { mTargetResolved = on; }
  RndTransformable* SpotTarget() const { return mSpotTarget; }
  void SetSpotTarget(RndTransformable* t) {
    mSpotTarget = t;
    UpdateBounds();
  }
  // The object aimed at: the subpart inside the target when there is one, else the target.
  RndTransformable* ResolveTarget();
  void SetSubpart(RndTransformable* t);
  RndTransformable* GetSubpart();
  // The rotation that turns the beam axis toward aim.
  void CalculateDirection(RndTransformable* aim, Cvn::Matrix3& out);
  float DampingConstant() const { return mDampingConstant; }
  void SetDampingConstant(float d) { mDampingConstant = d; }
  bool AnimateColorFromPreset() const { return mAnimateColorFromPreset; }
  bool AnimatePositionFromPreset() const { return mAnimatePositionFromPreset; }
  void SetAnimateFromPreset(bool color, bool position) {
    mAnimateColorFromPreset = color;
    mAnimatePositionFromPreset = position;
  }
  // Written by a light preset; the next poll turns it into the rotation.
  Cvn::Quat& PresetOrientation() { return mPresetOrientation; }
  bool OrientationPending() const { return mOrientationPending; }
  void SetOrientationPending(bool on) { mOrientationPending = on; }

  // ---- Parts ----------------------------------------------------------------------------------
  RndFlare* Flare() const { return mFlare; }
  bool FlareEnabled() const { return mFlareEnabled; }
  void SetFlareEnabled(bool on);
  void SetFlareIsBillboard(bool on);
  void UpdateFlare();
  RndMesh* LightCan() const { return mLightCan; }
  void SetLightCan(RndMesh* m) {
    mLightCan = m;
    UpdateBounds();
  }
  bool LightCanSort() const { return mLightCanSort; }
  const Transform& LightCanXfm() const { return mLightCanXfm; }
  const Transform& LensXfm() const { return mLensXfm; }
  const Transform& FloorSpotXfm() const { return mFloorSpotXfm; }
  RndMat* LensMat() const { return mLensMaterial; }
  RndMat* SpotMat() const { return mSpotMaterial; }
  bool TargetShadow() const { return mTargetShadow; }
  const ObjPtrList<RndDrawable>& AdditionalObjects() const { return mAdditionalObjects; }
  ObjPtrList<RndLight>& Slaves() { return mSlaves; }
  BeamDef& Beam() { return mBeam; }
  const BeamDef& Beam() const { return mBeam; }
  RndMesh* BeamMesh() const { return mBeam.mBeam; }
  // A spot material, a floor object (spot target, else target) whose y row leans off the floor.
  bool DoFloorSpot() const;

  void UpdateTransforms();
  // Rebuilds the beam mesh (none for a length of 0 or less).
  void Generate();
  void CloseSlaves();
  // Every light preset of its directory takes its colour (mask 1) or its aim (mask 2).
  void PropogateToPresets(int mask);
  void ConvertGroupToMesh(RndGroup* g);

  // The class, the immediate-drawing environment and the shared disc.
  static void Init();
  static void Terminate();
  static RndEnviron* sEnviron;
  static RndMesh* sDiskMesh;

  // The beam meshes and the unit quad, built into the given mesh.
  static void BuildBeam(BeamDef& beam, RndMesh* mesh);
  static void BuildCone(BeamDef& beam, RndMesh* mesh);
  static void BuildBoard(RndMesh* mesh);

 private:
  void BuildShaft();
  void UpdateFloorSpotTransform(const Transform& w);
  void CheckFloorSpotTransform();
  void UpdateSlaves();
  RndTransformable* FloorObject() const { return mSpotTarget ? mSpotTarget.Ptr() : mTarget.Ptr(); }
  DataNode OnPropogate(int mask);

  ObjPtr<RndMat> mSpotMaterial;
  RndFlare* mFlare;
  bool mFlareEnabled;
  bool mFlareBillboard;
  float mFlareOffset;
  float mSpotScale;
  float mSpotHeight;
  Transform mFloorSpotXfm;
  Transform mLensXfm;
  Cvn::Color mColor;
  float mIntensity;
  // Null while the spotlight is its own.
  ObjPtr<Spotlight> mColorOwner;
  float mLensSize;
  float mLensOffset;
  ObjPtr<RndMat> mLensMaterial;
  BeamDef mBeam;
  ObjPtrList<RndLight> mSlaves;
  ObjPtr<RndMesh> mLightCan;
  Transform mLightCanXfm;
  float mLightCanOffset;
  ObjPtr<RndTransformable> mTarget;
  bool mTargetResolved;
  ObjPtr<RndTransformable> mSpotTarget;
  float mFloorHeight;
  Symbol mTargetSubpart;
  bool mTargetShadow;
  bool mLightCanSort;
  Cvn::Matrix3 mLastRotation;
  bool mFirstAim;
  float mDampingConstant;
  ObjPtrList<RndDrawable> mAdditionalObjects;
  Vector3 mLastTargetPos;
  bool mAnimateColorFromPreset;
  bool mAnimatePositionFromPreset;
  bool mOrientationPending;
  Cvn::Quat mPresetOrientation;
};
