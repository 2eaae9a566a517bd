// CharHair: chains of bones moved procedurally, pony tails, loose hair and straps, and cloth when
// strands are linked side by side. Each strand is rooted at a transform of the skeleton and
// owns one point per bone down the chain. Every frame one fixed step moves the points under
// inertia, gravity and wind, keeps the segment lengths, bends them back toward their rest
// shape, keeps them out of (or inside) the collision shapes attached by Hookup, and writes the
// result into the bones' world transforms.
#pragma once

#include "character/CharCollide.h"
#include "character/CharPollable.h"
#include "character/Character.h"
#include "math/Mtx.h"
#include "render/Draw.h"
#include "render/Wind.h"
#include "script/ObjPtr.h"
#include "script/ObjVector.h"

class CharHair : public RndHighlightable, public CharPollable {
  OBJ_CLASS(CharHair)

  struct Point {
    explicit Point(Cvn::Object* owner);

    Vector3 pos;       // world position of the end of this point's segment
    Vector3 vel;       // displacement applied at the start of the next step
    Vector3 lastPull;  // the rest-pose pull of the step before
    Vector3 zAxis;     // the segment's last Z axis, for twist
    ObjPtr<RndTransformable> bone;
    float length;  // from the point before, or from the root
    ObjPtrList<CharCollide> collides;  // filled by Hookup, largest world radius first
    float radius;
    float outerRadius;  // between the two radii a contact only turns the segment
    float sideLength;   // rest distance to this point of the next strand; negative: no link
    Vector3 pose;       // rest position in the frame of the root's parent, from FreezePose
  };

  struct Strand {
    explicit Strand(Cvn::Object* owner);

    // The chain from root down its first children becomes the points; no root, no points.
    void SetRoot(RndTransformable* root);
    // The rest direction tilted about the root's local X axis.
    void SetAngle(float degrees);
    RndTransformable* Root() const { return root; }

    ObjPtr<RndTransformable> root;
    float angle;  // degrees
    ObjVector<Point> points;
    Cvn::Matrix3 baseMat;  // the root's local rotation when the root was set
    Cvn::Matrix3 rootMat;  // rotation about X by the angle, times the base matrix
    int hookupFlags;
    bool showSpheres, showCollide, showPose;
  };

  // The most settling steps one reset runs; more would stall the frame.
  static constexpr int kMaxResetSteps = 10000;

  CharHair();

  // Revision 11: the object part, the six factors, the slacks, the strands with their points,
  // simulate and the wind. Every older revision loads.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  // The character (when dir is one) and whether the rate follows the post-processing settings.
  void SetName(const char* name, ObjectDir* dir) override;
  void Highlight() override {}

  // A reset pending, the pollable part, then Hookup.
  void Enter() override;
  void Poll() override;
  // Every strand's root, read and written.
  void PollDeps(std::list<Cvn::Object*>& changedBy, std::list<Cvn::Object*>& change) override;

  // The steps per second.
  float GetFPS();
  // One step of 1 / fps seconds.
  void Simulate(float fps);
  // The bones re-posed along the points; nothing moves.
  void SimulateZeroTime();
  // The points at their captured pose, then count settling steps without inertia and friction.
  void DoReset(int count);
  // 200 settling steps, then the result captured as the pose.
  void FreezePose();
  // Each point lists the collision shapes (of matching flags) its chain could reach.
  void Hookup();
  // Links each strand's points to the next strand's at their present distances, or unlinks.
  void SetCloth(bool on);

  ObjVector<Strand>& Strands() { return mStrands; }
  const ObjVector<Strand>& Strands() const { return mStrands; }
  void SetFactors(float stiffness, float torsion, float inertia, float gravity, float weight, float friction) {
    mStiffness = stiffness, mTorsion = torsion, mInertia = inertia, mGravity = gravity, mWeight = weight,
    mFriction = friction;
  }
  void SetSlack(float min, float max) { mMinSlack = min, mMaxSlack = max; }
  void SetSimulate(bool on) { mSimulate = on; }
  bool Simulating() const { return mSimulate; }
  void SetWind(RndWind* w);
  RndWind* Wind() const;
  int ResetCount() const { return mReset; }
  void SetReset(int count) { mReset = count; }
  Character* GetCharacter() const { return mCharacter; }
  bool FollowsPostProcRate() const { return mPostProcRate; }

 private:
  // The world transform of the strand root's parent; identity (with a notice, once) for a root
  // without one.
  const Transform& RootParentXfm(RndTransformable* root);
  void NoticeNoParent(RndTransformable* root);
  // The length of the root parent's world y row: the units the strand's lengths are in.
  float WorldScale(RndTransformable* root);
  // The point's rest pull, collisions and bone for one step (the inner body of Simulate).
  void StepPoint(Point& p, Point* prev, Strand& next, int j, Vector3& base, Cvn::Matrix3& frame, const Vector3& g,
                 float kS, float kP, float k);
  DataNode OnReset(DataArray* msg);
  DataNode OnSetCloth(DataArray* msg);

  float mStiffness;
  float mTorsion;
  float mInertia;
  float mGravity;
  float mWeight;
  float mFriction;
  float mMinSlack;
  float mMaxSlack;
  ObjVector<Strand> mStrands;
  int mReset;
  bool mSimulate;
  bool mPostProcRate;
  ObjPtr<Character> mCharacter;
  ObjPtr<RndWind> mWind;
  bool mNoParentNoticed;
  bool mBadRateNoticed;
};

// A strand's fields "root", "angle", "points", "hookup_flags", "show_spheres", "show_collide"
// and "show_pose"; a point's "bone", "length", "collides", "radius", "outer_radius" and
// "side_length".
bool PropSync(CharHair::Strand& s, DataNode& val, DataArray* path, int i, PropOp op);
bool PropSync(CharHair::Point& p, DataNode& val, DataArray* path, int i, PropOp op);
