// CamShot: one authored camera move of a venue: its keyframes place the camera of the shot's
// directory frame by frame, and while it is on screen it also sets the planes and depth of field,
// hides and shows drawables, overrides what the world draws, picks the crowds that show and
// their 3-D members, and blurs the world at the cut. The camera manager files shots by category
// and flags, starts them (StartAnim), drives them with the frame on their own timeline
// (SetPreFrame, SetFrame) and ends them (EndAnim).
#pragma once

#include <utility>
#include <vector>

#include "math/Vec.h"
#include "render/Anim.h"
#include "script/ObjPtr.h"
#include "script/ObjVector.h"
#include "world/CamShotFrame.h"

class CamShot;
class PanelDir;
class RndCam;
class RndDrawable;
class RndMultiMesh;
class RndTransAnim;
class Spotlight;
class WorldCrowd;

// A crowd a shot shows, how the crowd's impostors turn, and which of its placements the shot
// draws as 3-D characters (definition, instance).
class CamShotCrowd {
 public:
  explicit CamShotCrowd(Cvn::Object* owner);
  CamShotCrowd(Cvn::Object* owner, const CamShotCrowd& other);
  CamShotCrowd(const CamShotCrowd&) = default;
  CamShotCrowd& operator=(const CamShotCrowd& other);

  // The selected multi-mesh proxies' placements replace the list (when any are selected), are
  // added to it, or the list is emptied; the crowd is handed the result each time.
  void SetCrowdChars();
  void AddCrowdChars();
  void ClearCrowdChars();
  // A new crowd empties the list, whose indices were the old one's.
  void SetCrowd(WorldCrowd* crowd);
  WorldCrowd* Crowd() const { return mCrowd; }

  // The crowd's name, the rotate mode, the 3-D list and the crowd's modify stamp (-1 without one).
  void Save(BinStream& s) const;
  // A stamp that is not the crowd's (or a stamp without a crowd) empties the 3-D list.
  void Load(BinStream& s);

  ObjPtr<WorldCrowd> mCrowd;
  int mCrowdRotate;
  std::vector<std::pair<int, int>> mChars3D;
  CamShot* mShot;

 private:
  // The selected placements of the crowd's definitions, added once each.
  void AddSelected(const std::vector<std::pair<RndMultiMesh*, int>>& selected);
};

// "crowd" (any set empties the 3-D list) and "crowd_rotate".
bool PropSync(CamShotCrowd& c, DataNode& val, DataArray* path, int i, PropOp op);

class CamShot : public RndAnimatable {
  OBJ_CLASS(CamShot)

 public:
  CamShot();
  // The hiding is undone; a current shot leaves none current.
  ~CamShot() override;

  // Revision 42; every revision from 0 loads (shots of two keys up to 12).
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  // Every authored value but "enabled"; keyframes and crowd entries become this shot's own.
  void Copy(const Cvn::Object* from, CopyType type) override;

  void StartAnim() override;
  void EndAnim() override;
  // Evaluates the keyframes about the frame and places the shot's camera; blend weighs the result
  // against where the camera stands.
  void SetFrame(float frame, float blend) override;
  float StartFrame() override { return 0; }
  float EndFrame() override { return mDuration; }
  // One object for every shot, so that no two shots' animation tasks blend.
  Cvn::Object* AnimTarget() override;
  // Before the world's objects poll; nothing here (derived shots use it).
  virtual void SetPreFrame(float frame, float blend) {}
  virtual bool CheckShotStarted() { return mStartPending; }
  // Not yet over, not looping, and the frame has reached the duration.
  virtual bool CheckShotOver(float frame);

  // The camera of the panel directory that holds the shot, or null.
  RndCam* GetCam() const;
  // "shot_over" to the type, then over.
  void SetShotOver();
  // Whether the manager may pick the shot while current plays: its targets all loaded and its
  // type's "shot_ok" does not refuse.
  bool ShotOk(CamShot* current);
  // "platform_only" is every platform (0) or this console (5).
  bool PlatformOk() const { return mPlatformOnly == 0 || mPlatformOnly == 5; }
  // 0 for a shot in beats, else the duration at 30 frames a second.
  float GetDurationSeconds() const;
  // The keyframes' start frames, and the duration.
  void CacheFrames();
  // The keyframes about frame: from (may be null) blends into to by t.
  void GetKey(float frame, CamShotFrame*& from, CamShotFrame*& to, float& t);
  // One step of the damped shake; the offsets in camera space (position) and radians (angles).
  void Shake(float freq, float amp, const Vector2& maxAngle, Vector3& posOffset, Vector3& angles);
  // Stores where the camera is into the keyframe, relative to its targets, parent and the path.
  bool SetPos(CamShotFrame& key);

  // Hides the "hide_list" and shows the "show_list", remembering only what it changed; UnHide
  // puts exactly that back.
  void DoHide();
  void UnHide();

  ObjVector<CamShotFrame>& Keyframes() { return mKeyframes; }
  ObjVector<CamShotCrowd>& Crowds() { return mCrowds; }
  Symbol Category() const { return mCategory; }
  void SetCategory(Symbol c) { mCategory = c; }
  int Flags() const { return mFlags; }
  bool Enabled() const { return mEnabled; }
  void SetEnabled(bool on) { mEnabled = on; }
  bool Looping() const { return mLooping; }
  int LoopKeyframe() const { return mLoopKeyframe; }
  float Filter() const { return mFilter; }
  float ClampHeight() const { return mClampHeight; }
  float FadeTime() const { return mFadeTime; }
  float NearPlane() const { return mNear; }
  float FarPlane() const { return mFar; }
  void SetPlanes(float nearPlane, float farPlane) { mNear = nearPlane, mFar = farPlane; }
  bool PerPixel() const { return mPS3PerPixel; }
  void SetPerPixel(bool on) { mPS3PerPixel = on; }
  bool UseDepthOfField() const { return mUseDOF; }
  RndTransAnim* Path() const { return mPath; }
  float PathFrame() const { return mPathFrame; }
  void SetPathFrame(float f) { mPathFrame = f; }
  float Duration() const { return mDuration; }
  int PlatformOnly() const { return mPlatformOnly; }
  bool StartPending() const { return mStartPending; }
  bool Over() const { return mOver; }
  bool TargetsValid() const { return mTargetsValid; }
  const ObjPtrList<RndDrawable>& HideList() const { return mHideList; }
  const ObjPtrList<RndDrawable>& ShowList() const { return mShowList; }
  const ObjPtrList<RndDrawable>& DrawOverrides() const { return mDrawOverrides; }
  const ObjPtrList<RndDrawable>& PostProcOverrides() const { return mPostProcOverrides; }
  Spotlight* GlowSpot() const { return mGlowSpot; }
  // The shake's offsets and goals.
  const Vector3& ShakeOffset() const { return mShakePos; }
  const Vector3& ShakeAngles() const { return mShakeAngle; }

  static void Init();
  // The shot being played, or null.
  static CamShot* sCurrent;

 private:
  // Keyframe i, or null outside the list.
  CamShotFrame* Key(int i);
  bool SyncFlags(DataNode& val, DataArray* path, int i, PropOp op);
  bool SyncHideList(ObjPtrList<RndDrawable>& list, DataNode& val, DataArray* path, int i, PropOp op);
  // The two keyframes a shot of revision 12 or older kept in place of a list.
  void LoadOldKeys(BinStream& s, int rev);
  // The crowd fields older revisions kept in the shot; the entry they make when it has a crowd.
  void LoadOldCrowd(BinStream& s, int rev, CamShotCrowd& old, int part);
  DataNode OnKeyIndex(DataArray* msg, bool setPos);
  DataNode OnCrowd(DataArray* msg, int op);

  ObjVector<CamShotFrame> mKeyframes;
  bool mLooping;
  int mLoopKeyframe;
  Symbol mCategory;
  float mFilter;
  float mClampHeight;
  float mFadeTime;
  float mNear;
  float mFar;
  bool mUseDOF;
  ObjPtr<RndAnimatable> mSyncAnim;
  ObjPtr<RndTransAnim> mPath;
  float mPathFrame;
  int mPlatformOnly;
  ObjPtrList<RndDrawable> mHideList;
  ObjPtrList<RndDrawable> mShowList;
  ObjPtrList<RndDrawable> mDrawOverrides;
  ObjPtrList<RndDrawable> mPostProcOverrides;
  ObjPtr<Spotlight> mGlowSpot;
  ObjVector<CamShotCrowd> mCrowds;
  bool mPS3PerPixel;
  int mFlags;
  bool mEnabled;
  float mDuration;

  ObjPtrList<RndDrawable> mShown;
  ObjPtrList<RndDrawable> mHidden;
  Vector3 mShakePos;
  Vector3 mShakeAngle;
  Vector3 mShakePosGoal;
  Vector3 mShakeAngleGoal;
  Vector3 mShakePosVel;
  Vector3 mShakeAngleVel;
  // Keyframe indices, -1 for none: a keyframe's targets are sampled when it becomes active.
  int mLastTo;
  int mLastFrom;
  bool mStartPending;
  bool mOver;
  bool mHiding;
  bool mTargetsValid;
  bool mInSetFrame;
};
