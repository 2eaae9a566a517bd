// Character: the scene directory of one animated figure: its bones, meshes, clips, drivers and
// per-frame parts. On top of a render directory it polls its parts in dependency order, draws the
// level of detail it is told to with a translucent part and a planar shadow, keeps a bounding
// sphere that follows one bone, finds its main driver and walker, teleports to waypoints and
// hands its eyes their interests.
#pragma once

#include <vector>

#include "math/Geo.h"
#include "render/Dir.h"
#include "render/Group.h"
#include "render/Trans.h"
#include "script/ObjPtr.h"
#include "script/ObjVector.h"

class CharacterTest;
class CharDriver;
class CharEyes;
class CharInterest;
class CharServoBone;
class CharWalk;
class RndCam;
class Waypoint;

// A transform the planar shadow draws a shadow-group mesh with in place of one of its bones: each
// frame it is set to its source bone's world transform projected onto the ground. It belongs to no
// directory; the character owns it and makes at most one per source bone.
class ShadowBone : public RndTransformable {
 public:
  explicit ShadowBone(RndTransformable* source) : mSource(this, source) {}
  RndTransformable* Source() const { return mSource; }

 private:
  ObjPtr<RndTransformable> mSource;
};

class Character : public RndDir {
  OBJ_CLASS(Character)

  enum DrawMode {
    kCharDrawOpaque = 1,
    kCharDrawTranslucent = 2,
    kCharDrawAll = 3,
  };

  // One level of detail: its threshold (a screen size per unit of radius), the group drawn in
  // its opaque part and the group drawn in its translucent part.
  struct Lod {
    explicit Lod(Cvn::Object* owner) : screenSize(0), group(owner), transGroup(owner) {}
    Lod(const Lod& o) = default;
    // The references are re-pointed; this record keeps its owner.
    Lod& operator=(const Lod& o) {
      screenSize = o.screenSize;
      group = o.group.Ptr();
      transGroup = o.transGroup.Ptr();
      return *this;
    }
    float screenSize;
    ObjPtr<RndGroup> group;
    ObjPtr<RndGroup> transGroup;
  };

  // 0 made, 1 objects synced, 2 entered, 3 polled, 4 exited. Parts read it (hair re-attaches at 1).
  enum PollState { kCharCreated = 0, kCharSynced = 1, kCharEntered = 2, kCharPolled = 3, kCharExited = 4 };

  static void Init();
  static void Terminate() {}

  Character();
  ~Character() override;

  // ---- Added operations ---------------------------------------------------------------------
  // To the waypoint's world transform, made orthonormal about its y axis; the servo bone then
  // regulates towards it (none clears that).
  virtual void Teleport(Waypoint* w);
  // The sphere around the head, ankles, toes and raised arms (or around every bone and skinned
  // vertex when none of those exist), in the character's own frame.
  virtual void CalcBoundingSphere();
  // The screen size of a sphere of radius 1 at the world sphere's centre: 0 outside the camera's
  // frustum, 1 without a camera.
  virtual float ComputeScreenSize(RndCam* cam);
  virtual void DrawLodOrShadow(int lod, bool shadow, DrawMode mode);
  // Whether an interest found in dir may be given to the eyes; any here.
  virtual bool ValidateInterest(CharInterest* interest, ObjectDir* dir) { return true; }
  virtual bool SetFocusInterest(CharInterest* interest, int priority);
  virtual void SetInterestFilterFlags(int flags);
  virtual void ClearInterestFilterFlags();

  // ---- Object, directory and load --------------------------------------------------------------
  // Revision 15: the render directory, then (unless saved inside another directory) the levels
  // of detail, the shadow group, self-shadow, the sphere base, the bounding sphere, frozen, the
  // forced level and the test harness. Every older revision loads, the oldest layout too.
  void Save(BinStream& s) override;
  void PreLoad(BinStream& s) override;
  void PostLoad(BinStream& s) override;
  // The levels, forced level, shadow group, self-shadow, sphere base and frozen, except for
  // content-only copies. The main driver and walker become this character's own objects of the
  // source's names: a copy never points into another character.
  void Copy(const Cvn::Object* from, CopyType type) override;
  void SyncObjects() override;
  void AddedObject(Cvn::Object* o) override;
  void RemovingObject(Cvn::Object* o) override;
  // The outfit loaders cleared, the shadow unhooked and the mesh deformers made mutable, so that
  // the file holds the meshes' own bones and shapes. No script hook runs.
  void PreSave(BinStream& s) override;
  // The outfit loaders load again, unless the file is the platform's cached form.
  void PostSave(BinStream& s) override;
  void Replace(Cvn::Object* from, Cvn::Object* to) override;

  // ---- Drawing and the sphere ------------------------------------------------------------------
  void UpdateSphere() override;
  // With total: the bounding sphere as stored. Otherwise the drawable sphere carried by the
  // sphere base's world transform; false without one.
  bool MakeWorldSphere(Sphere& s, bool total) override;
  void DrawShowing() override;
  // The level under the renderer's pass rules.
  void DrawLod(int lod);
  // The shadow group projected along the light's y axis onto the plane; nothing for a light
  // parallel to the plane.
  void DrawShadow(const Transform& light, const Plane& plane);
  // Null makes the character its own base; the world sphere stays where it is.
  void SetSphereBase(RndTransformable* base);
  void SetShadow(RndGroup* group);
  // The shadow bone of source (made when there is none); null for a null source.
  ShadowBone* AddShadowBone(RndTransformable* source);
  // Points every holder of a shadow bone back at its source, then deletes the shadow bones.
  void UnhookShadow();
  // Rebinds the shadow group's meshes to shadow bones of their bones (or transform parents).
  void SyncShadow();

  // ---- Frames ----------------------------------------------------------------------------------
  // Nothing while frozen; otherwise the directory's polls (while showing), then not teleported.
  void Poll() override;
  void Enter() override;
  void Exit() override;

  // ---- Parts and interests ---------------------------------------------------------------------
  // The main driver's bones when they are a servo bone.
  CharServoBone* BoneServo();
  // The eyes ("CharEyes.eyes") get every valid interest of dir's tree and of the other characters
  // in it.
  void FindInterestObjects(ObjectDir* dir);
  // The listed interests that are valid in dir (or each in its own directory when dir is null).
  void SetInterestObjects(const ObjPtrList<CharInterest>& list, ObjectDir* dir);
  void AddInterestObjects(const ObjPtrList<CharInterest>& list, ObjectDir* dir);
  // Meshes of old files whose bones are meshes ("bone_", "exo_", "spot_") become plain
  // transforms, and the spot transforms are made orthonormal about their y axis.
  void ConvertBonesToTranses();
  // A name beginning with "bone_" or "exo_" (any case) or "spot_" (this case).
  static bool ShouldStrip(Cvn::Object* o);

  // ---- Fields ------------------------------------------------------------------------------------
  ObjVector<Lod>& Lods() { return mLods; }
  int LastLod() const { return mLastLod; }
  int ForcedLod() const { return mForceLod; }
  void SetForcedLod(int lod) { mForceLod = lod; }
  RndGroup* Shadow() const { return mShadow; }
  CharDriver* Driver() const { return mDriver; }
  CharWalk* Walker() const { return mWalker; }
  bool SelfShadow() const { return mSelfShadow; }
  void SetSelfShadow(bool on) { mSelfShadow = on; }
  RndTransformable* SphereBase() const { return mSphereBase; }
  const Sphere& Bounding() const { return mBounding; }
  void SetBounding(const Sphere& s) { mBounding = s; }
  const std::vector<ShadowBone*>& ShadowBones() const { return mShadowBones; }
  PollState GetPollState() const { return mPollState; }
  CharacterTest* Test() const { return mTest; }
  bool Frozen() const { return mFrozen; }
  void SetFrozen(bool frozen) { mFrozen = frozen; }
  DrawMode GetDrawMode() const { return mDrawMode; }
  void SetDrawMode(DrawMode mode) { mDrawMode = mode; }
  bool Teleported() const { return mTeleported; }
  void SetTeleported(bool t) { mTeleported = t; }

 private:
  CharEyes* Eyes();
  // The interests of the list valid in dir (or their own directories) appended to the eyes.
  void AppendInterests(CharEyes* eyes, const ObjPtrList<CharInterest>& list, ObjectDir* dir);
  // Removes the first entry of o from the draw list.
  void RemoveDraw(Cvn::Object* o);
  // The level-of-detail record part of revision rev; true when it has a transparent group.
  void LoadLod(BinStream& s, int rev, Lod& lod);
  // The oldest layout's sets of levels: every set read, the first one kept. From the inner
  // revisions 4 and 5 each level held a list of drawables, which become a new group.
  void LoadLodSets(BinStream& s, int rev, int oldRev);
  void LoadOldLayout(BinStream& s, int oldRev);
  // Screen sizes of files before revision 8 were per unit of the drawable sphere's radius.
  void ConvertScreenSizes(int rev);
  DataNode OnTeleport(DataArray* msg);
  DataNode OnRecenter(DataArray* msg);
  DataNode OnPlayClip(DataArray* msg);
  DataNode OnCopyBoundingSphere(DataArray* msg);

  ObjVector<Lod> mLods;
  int mLastLod;
  int mForceLod;
  ObjPtr<RndGroup> mShadow;
  // References rather than plain pointers: a driver or walker deleted through any directory lets
  // go of them.
  ObjPtr<CharDriver> mDriver;
  ObjPtr<CharWalk> mWalker;
  bool mSelfShadow;
  bool mDrawInPass2;
  bool mDrawInPass3;
  ObjOwnerPtr<RndTransformable> mSphereBase;
  Sphere mBounding;
  std::vector<ShadowBone*> mShadowBones;
  PollState mPollState;
  CharacterTest* mTest;
  bool mFrozen;
  DrawMode mDrawMode;
  bool mTeleported;
};

// A level's fields "screen_size", "group" and "trans_group".
bool PropSync(Character::Lod& lod, DataNode& val, DataArray* path, int i, PropOp op);
