// BandCamShot: the band show's camera shot. Over the world shot's camera move it teleports,
// animates, freezes and relights its targets (band members or any transformable), turns members'
// heads to a point of interest, fires timed event triggers, picks which member draws at full
// detail, and can chain further shots that play after it as one long shot. The camera manager
// and the venue director start it, drive it frame by frame and end it.
#pragma once

#include <vector>

#include "character/CharInterest.h"
#include "character/Character.h"
#include "math/Color.h"
#include "math/Mtx.h"
#include "render/Env.h"
#include "render/EventTrigger.h"
#include "render/Trans.h"
#include "script/Dir.h"
#include "script/ObjPtr.h"
#include "script/ObjVector.h"
#include "util/String.h"
#include "world/CamShot.h"

class BandCamShot : public CamShot {
  OBJ_CLASS(BandCamShot)

 public:
  enum TargetFlags {
    kTargetReturn = 0x01,
    kTargetTeleport = 0x02,
    kTargetTeleportHold = 0x04,
    kTargetFreeze = 0x08,
    kTargetFrozenNow = 0x10,  // runtime only
    kTargetLodException = 0x20,
  };

  // One object the shot acts on. The target pointer is owned by the shot: its Replace re-points
  // it and refreshes the cached character.
  struct Target {
    explicit Target(Cvn::Object* owner);
    Target(const Target&) = default;
    Target& operator=(const Target& other);

    // The object's placement becomes "to" and the return transform; the character is cached.
    void Store();
    // A new object clears "anim"; then Store.
    void UpdateTarget(RndTransformable* object);
    bool Has(int flag) const { return (mFlags & flag) != 0; }
    void SetFlag(int flag, bool on) { mFlags = on ? (mFlags | flag) : (mFlags & ~flag); }

    Transform mTo;
    Transform mReturn;
    String mAnim;
    ObjOwnerPtr<RndTransformable> mTarget;
    ObjPtr<RndEnviron> mEnvOverride;
    ObjPtr<RndEnviron> mSavedEnv;
    ObjPtr<CharInterest> mFocusInterest;
    ObjPtr<ObjectDir> mFocusDir;
    Symbol mForwardEvent;
    float mFreezeDelay;
    float mFocusStart;
    float mFocusDuration;
    float mFocusHeadWeight;
    float mFocusBlendIn;
    float mFocusBlendOut;
    float mFastForward;
    ObjPtr<Character> mChar;
    unsigned char mFlags;
    int mForceLod;
  };

  // An event trigger fired once the shot's frame passes its frame.
  struct TimedTrigger {
    explicit TimedTrigger(Cvn::Object* owner) : mFrame(0), mTrigger(owner) {}
    TimedTrigger(const TimedTrigger&) = default;
    TimedTrigger& operator=(const TimedTrigger& other) {
      mFrame = other.mFrame;
      mTrigger = other.mTrigger.Ptr();
      return *this;
    }
    float mFrame;
    ObjOwnerPtr<EventTrigger> mTrigger;
  };
  struct TriggerCompare {
    bool operator()(const TimedTrigger& a, const TimedTrigger& b) const { return a.mFrame < b.mFrame; }
  };

  BandCamShot();
  ~BandCamShot() override;

  // Revision 27 with the alternate revision 2 in the high half of the word; every older one loads.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  // The world shot's part, then (from another band shot) everything but the depth-of-field tint.
  void Copy(const Cvn::Object* from, CopyType type) override;
  void Replace(Cvn::Object* from, Cvn::Object* to) override;

  void StartAnim() override;
  void EndAnim() override;
  // First pass of a frame: moves along the chain of next shots.
  void SetPreFrame(float frame, float blend) override;
  // Second pass: animates whichever shot of the chain plays.
  void SetFrame(float frame, float blend) override;
  // SetFrame on behalf of a parent shot, which owns the start and the end.
  virtual void SetFrameEx(float frame, float blend);
  float EndFrame() override { return GetTotalDuration(); }
  bool CheckShotStarted() override;
  bool CheckShotOver(float frame) override;

  // This shot's "duration" and that of every shot of its chain.
  float GetTotalDuration();
  float GetTotalDurationSeconds();
  int GetNumShots();
  // Appends the chain depth first; an entry that leads back into a shot being listed is dropped
  // from its list. False when this shot is already being listed.
  bool ListNextShots(std::vector<BandCamShot*>& out);
  void CheckNextShots();
  // The first shot of the chain this one belongs to.
  BandCamShot* InitialShot();
  void ResetNextShot();
  bool IterateNextShot();
  bool AnimateThisShot(float frame) const;
  void AnimateShot(float frame, float blend);

  void TeleportTarget(RndTransformable* object, const Transform& to, bool back);
  void AdjustIK(RndTransformable* a, RndTransformable* b, RndTransformable* c);
  void Store();
  void View();
  void ViewFreeze();
  void Stop();
  static void FreezeChar(Character* c, bool on);
  DataNode AddTarget(DataArray* msg);
  DataNode RemoveTarget(DataArray* msg);
  void SortTriggers();
  void ResetCurTrigger(float frame);

  ObjList<Target>& Targets() { return mTargets; }
  ObjVector<TimedTrigger>& Triggers() { return mTriggers; }
  ObjPtrList<BandCamShot>& NextShots() { return mNextShots; }
  EventTrigger* EventAtStart() const { return mEventAtStart; }
  EventTrigger* EventAtEnd() const { return mEventAtEnd; }
  int MinTime() const { return mMinTime; }
  int MaxTime() const { return mMaxTime; }
  float CrowdAudioVolume() const { return mCrowdAudioVolume; }
  bool ResetEventAtStart() const { return mResetEventAtStart; }
  float ZeroTime() const { return mZeroTime; }
  bool DofTint() const { return mDofTint; }
  const Cvn::Color& DofTintColor() const { return mDofTintColor; }
  // The shot of the chain playing now (this shot while it plays itself).
  BandCamShot* CurrentShot() const { return mCurShot ? mCurShot.Ptr() : const_cast<BandCamShot*>(this); }
  float CurrentShotStart() const { return mCurShotStart; }
  int TriggerCursor() const { return mCurTrigger; }
  Character* LodHero() const { return mLodHero; }
  bool LodForced() const { return mLodForced; }

  static void Init();
  // Where the shot's crowd volume offset (dB) goes as it starts: the venue crowd's sound; tests
  // may watch it.
  static void (*sCrowdVolumeHook)(float dB);

 private:
  friend bool PropSync(Target& t, DataNode& val, DataArray* path, int i, PropOp op);
  friend bool PropSync(TimedTrigger& t, DataNode& val, DataArray* path, int i, PropOp op);

  void LoadTarget(BinStream& s, Target& t, int rev, int alt);
  void SaveTarget(BinStream& s, const Target& t) const;
  void LodPass();
  // Entry i of "next_shots", or null.
  BandCamShot* NextAt(int i) const;
  DataNode OnAllowableNextShots();
  DataNode OnListAllNextShots();
  DataNode OnAdjustIK(DataArray* msg);

  ObjList<Target> mTargets;
  ObjVector<TimedTrigger> mTriggers;
  int mCurTrigger;
  float mLastTriggerFrame;
  int mMinTime;
  int mMaxTime;
  float mCrowdAudioVolume;
  ObjPtr<EventTrigger> mEventAtStart;
  ObjPtr<EventTrigger> mEventAtEnd;
  bool mResetEventAtStart;
  float mZeroTime;
  ObjPtrList<BandCamShot> mNextShots;
  int mNextCursor;  // index into "next_shots"; -1 while this shot plays itself
  ObjPtr<BandCamShot> mCurShot;
  float mCurShotStart;
  float mCurShotLength;
  bool mDriven;
  float mTotalLength;
  bool mListing;
  bool mPreFrame;
  // Set while a chained call of this shot runs, so that cyclic data never recurses into it.
  bool mInChain;
  ObjPtr<Character> mLodHero;
  bool mLodForced;
  bool mDofTint;
  Cvn::Color mDofTintColor;
};

bool PropSync(BandCamShot::Target& t, DataNode& val, DataArray* path, int i, PropOp op);
bool PropSync(BandCamShot::TimedTrigger& t, DataNode& val, DataArray* path, int i, PropOp op);
