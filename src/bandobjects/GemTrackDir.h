// GemTrackDir: the scene directory of a guitar, bass or drum player's note highway: the track
// directory (surface, lanes, smasher plate, cameras) with the HUD half every player's track shares
// (BandTrack). The gem track reports gems seen, hit and passed and asks for effect changes; the
// gem player reports kick swings, fill notes and finished fills; the track panel places the track
// in its row (index, count, pitch, offset, side angle, camera) and runs its life (reset, intro,
// extend, retract, game won); scene scripts drive the view through messages and properties.
#pragma once

#include "bandobjects/BandTrack.h"
#include "script/ObjPtr.h"
#include "track/TrackDir.h"

class EventTrigger;
class RndCam;
class RndEnviron;
class RndGroup;
class RndMat;
class RndMesh;
class RndPropAnim;
class RndTex;
class Task;
class TrackWidget;

class GemTrackDir : public TrackDir, public BandTrack {
  OBJ_CLASS(GemTrackDir)

  enum { kNumGemMash = 5, kNumDrumMash = 5, kNumFillHits = 3 };

  GemTrackDir();
  ~GemTrackDir() override;

  void SetType(Symbol type) override;
  // Revision 3: the multiplier and effect selector, then (only as the root of its own file) the
  // scene references, the streak meter offset, (root) its tilt, the band track block and the
  // track directory. Revisions 0 to 2 load.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void PreLoad(BinStream& s) override;
  void PostLoad(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  // Binds the pulse group, the immediate super streak off trigger and the miss-gems environment
  // by name while they are unbound.
  void SyncObjects() override;

  // ---- The track's life -------------------------------------------------------------------------
  void PlayIntro() override;
  // The instrument's plate, lanes and effect groups; the player enabled again.
  void TrackReset() override;
  // The win retraction, then the band track's.
  virtual void GameWon();
  void Retract(bool immediate) override;
  void Extend(bool immediate) override;
  void SetStreak(int streak, int multiplier, int notesPerStep, bool immediate) override;
  void SuperStreak(bool on, bool immediate) override;
  void Deploy() override;
  void EnterCoda() override;
  void DisablePlayer(int n) override;
  // A remote player's track fades to alpha.
  void SetPlayerLocal(float alpha) override;
  RndDir* ThisDir() override { return this; }
  const RndDir* ThisDir() const override { return this; }
  void RefreshStreakMeter(int streak, int multiplier, int notesPerStep) override;
  void SpotlightPhraseSuccess() override;
  GemTrackDir* AsGemTrackDir() override { return this; }
  void SetPerformanceMode(bool on) override;
  // This directory's band track half (a test's stand-in may answer another).
  virtual BandTrack* GetBandTrack() { return this; }

  void UpdateSurfaceTexture();
  void SetupWidgetLOD();
  void SetWidgetGlow(TrackWidget* widget, bool glow);

  // ---- View geometry ----------------------------------------------------------------------------
  // Degrees about x; the streak meter follows. A pitch that leaves the streak group's divisor at 0
  // is told and the group keeps its height.
  void SetPitch(float degrees);
  void SetFade(float start, float length);
  void SetFOV(float degrees);
  void SetCamPos(float x, float y, float z);
  // These three scale with the track's place in the row: the middle track is never moved.
  void SetScreenRectX(float x);
  void SetTrackOffset(float offset);
  void SetSideAngle(float degrees);
  // "game.cam", looked up each time.
  RndCam* GetGameCam();
  // index - (count - 1) / 2: -1, 0 and 1 for three tracks.
  float LaneCentring() const;
  // The streak meter's fill: full at the maximum multiplier or on a whole step; a step that is not
  // positive is told and gives 0.
  float StreakWipe(int streak, int multiplier, int notesPerStep) const;

  // ---- Gameplay feedback ------------------------------------------------------------------------
  // The guitar or bass player's chosen effect, shown for a second.
  virtual void OnUpdateFx(int effect);
  // A gem of those lanes passed unplayed (kick coaching on drums).
  virtual void GemPass(int gem, int lanes);
  virtual void KickHit();
  // A kick gem comes into view.
  virtual void SeeKick();
  virtual void KickSwing();
  virtual void FillNote(int lane, int velocity);
  virtual void Mash(int lane);
  // A step of a fill's progress (1 to 3).
  virtual void FillHit(int step);
  // A new drum fill, or the ending's, comes into view.
  virtual void ResetDrumFill();
  virtual void ResetCoda();
  virtual void CrashFill();

  int GemTrackIndex() const { return mGemTrackIndex; }
  int NumTracks() const { return mNumTracks; }
  void SetGemTrackIndex(int i) { mGemTrackIndex = i; }
  void SetNumTracks(int n) { mNumTracks = n; }
  int Multiplier() const { return mMultiplier; }
  int KickPassCounter() const { return mKickPassCounter; }
  float StreakMeterOffset() const { return mStreakMeterOffset; }
  void SetStreakMeterOffset(float f) { mStreakMeterOffset = f; }
  float StreakMeterTilt() const { return mStreakMeterTilt; }
  float TrackPitch() const { return mTrackPitch; }
  RndDir* EffectSelector() const { return mEffectSelector; }
  void SetEffectSelector(RndDir* d) { mEffectSelector = d; }
  RndGroup* Rotater() const { return mRotater; }
  RndTex* SurfaceTexture() const { return mSurfaceTexture; }
  RndMesh* SurfaceMesh() const { return mSurfaceMesh; }
  RndMat* SurfaceMat() const { return mSurfaceMat; }
  RndEnviron* TrackEnv() const { return mTrackEnv; }
  RndEnviron* MissGemsEnv() const { return mMissGemsEnv; }
  RndCam* GameCamRef() const { return mGameCam; }
  RndDir* SmasherPlate() const { return mSmasherPlate; }
  RndPropAnim* LodAnim() const { return mLodAnim; }
  const ObjPtrList<TrackWidget>& GlowWidgets() const { return mGlowWidgets; }
  Task* IntroTask() const { return mIntroTask; }
  Task* ClearTask() const { return mClearTask; }
  Task* EffectHideTask() const { return mEffectHideTask; }
  Task* GemUpdateTask() const { return mGemUpdateTask; }

 private:
  // The rotater's Euler angle i (0 x, 2 z) set to radians.
  void SetRotaterAngle(int i, float radians);
  bool IsRoot() const { return Dir() == this; }
  DataNode OnGetSmasherPlate(DataArray* msg);

  int mGemTrackIndex;
  int mNumTracks;
  int mMultiplier;
  int mKickPassCounter;
  float mStreakMeterOffset;
  float mStreakMeterTilt;
  float mTrackPitch;
  ObjPtr<RndDir> mEffectSelector;
  ObjPtr<RndGroup> mRotater;
  ObjPtr<RndTex> mSurfaceTexture;
  ObjPtr<RndMesh> mSurfaceMesh;
  ObjPtr<RndMat> mSurfaceMat;
  ObjPtr<RndEnviron> mTrackEnv;
  ObjPtr<RndEnviron> mMissGemsEnv;
  ObjPtr<RndCam> mGameCam;
  ObjPtr<EventTrigger> mSuperStreakOnTrig;
  ObjPtr<EventTrigger> mSuperStreakOffTrig;
  ObjPtr<EventTrigger> mSuperStreakOffNowTrig;
  ObjPtr<EventTrigger> mKickDrummerTrig;
  ObjPtr<EventTrigger> mSpotlightSuccessTrig;
  ObjPtr<EventTrigger> mSoloHitTrig;
  ObjPtr<RndPropAnim> mGemMash[kNumGemMash];
  ObjPtr<RndPropAnim> mDrumMash[kNumDrumMash];
  ObjPtr<EventTrigger> mFillHits[kNumFillHits];
  ObjPtr<EventTrigger> mDrumFillResetTrig;
  ObjPtr<RndPropAnim> mSecondPassAnim;
  ObjPtr<RndGroup> mDrumMashHitGroup;
  ObjPtr<RndGroup> mFillColorsGroup;
  ObjPtr<RndPropAnim> mLodAnim;
  ObjPtr<RndDir> mSmasherPlate;
  ObjPtrList<TrackWidget> mGlowWidgets;
  ObjPtr<Task> mEffectHideTask;
  ObjPtr<Task> mClearTask;
  ObjPtr<Task> mGemUpdateTask;
  ObjPtr<Task> mIntroTask;
};

// Every mesh of group (and of the groups in it) drawn with from is drawn with to instead.
void ReplaceMatsInGroup(RndGroup* group, RndMat* from, RndMat* to);
