// BandTrack: the half of one player's HUD that the instrument and vocal track directories share.
// It knows the track's instrument, the on-screen track that owns it and the player's HUD
// directories (intro card, star-power meter, streak meter, popup help, solo feedback, failed
// display), and turns gameplay events (streaks, surge, crowd rating, solos, the coda, a player
// failing, being saved or dropping out) into triggers, animations, label texts and messages on
// them; it calls back into the track panel that holds every track for the crowd meter and the
// ending bonus. A track directory derives from its scene-directory base and from BandTrack, and
// saves, loads and copies the band track's block itself (SaveTrack, LoadTrack, CopyTrack).
#pragma once

#include "gameplay/GameConfig.h"
#include "script/ObjPtr.h"
#include "script/Object.h"
#include "track/Track.h"
#include "util/String.h"
#include "util/Symbol.h"

class BandCrowdMeter;
class EventTrigger;
class GemTrackDir;
class RndDir;
class RndGroup;
class StreakMeter;
class Task;
class TrackPanelDirBase;
class VocalTrackDir;

class BandTrack : public virtual Cvn::Object {
  OBJ_CLASS_NAMED("BandTrack")

  // The derived directory owns the references.
  explicit BandTrack(Cvn::Object* owner);
  ~BandTrack() override;

  void SetType(Symbol type) override;
  // The derived directories store the block through SaveTrack, LoadTrack and CopyTrack.
  void Save(BinStream& s) override {}
  void Copy(const Cvn::Object* from, CopyType type) override {}
  void Load(BinStream& s) override {}

  virtual void Reset();
  virtual void TrackReset() {}
  virtual void Retract(bool immediate);
  virtual void Extend(bool immediate) {}
  virtual void SpotlightPhraseSuccess();
  // streak and notesPerStep are the track kinds' (the gem track fills its wipe from them).
  virtual void SetStreak(int streak, int multiplier, int notesPerStep, bool show);
  virtual void BreakStreak(bool show);
  virtual void Deploy();
  virtual void StopDeploy();
  virtual void EnterCoda();
  virtual void PlayIntro();
  virtual void DisablePlayer(int n);
  virtual void SavePlayer();
  virtual void SuperStreak(bool on, bool show);
  virtual void SetTambourine(bool on) {}
  virtual void SetPlayerLocal(float netAlpha) {}
  virtual RndDir* ThisDir() { return nullptr; }
  virtual const RndDir* ThisDir() const { return nullptr; }
  virtual GemTrackDir* AsGemTrackDir() { return nullptr; }
  virtual VocalTrackDir* AsVocalTrackDir() { return nullptr; }
  virtual void RefreshStreakMeter(int streak, int multiplier, int notesPerStep);
  virtual void RefreshSurge(float energy, bool ready);
  virtual void RefreshCrowdRating(float value, CrowdMeterState state) {}
  virtual void StartPulseAnims(float delay);
  virtual void SetPerformanceMode(bool on);
  virtual void TutorialReset() {}

  // Binds the owning track (a non-track object binds none), then resets.
  void Init(Cvn::Object* track);
  void SetupPlayerIntro();
  void SetupCrowdMeter();
  void SetMaxMultiplier(int m);
  void GameWon();
  void GameOver();
  void SpotlightFail(bool guilty);
  // Virtual, as the next few, so that gameplay's tests can watch what the players show.
  virtual void FillReset();
  // The band's crowd meter while the game mode updates it; null otherwise.
  BandCrowdMeter* GetCrowdMeter();
  // The instrument's crowd value and (but for kCrowdMeterNoChange) icon state, and the
  // individual crowd warning.
  virtual void SetCrowdRating(float value, CrowdMeterState state);
  virtual void EnablePlayer();
  void FailedTask(bool disconnected, int n);
  virtual void CodaFail(bool guilty);
  virtual void CodaSuccess();
  void PopupHelp(Symbol name, bool show);
  void ResetPopup();
  virtual void PlayerDisabled();
  virtual void PlayerSaved();
  bool SetMultiplier(int m);
  void CombineStreakMultipliers(bool on);
  void SetNoSurge();
  // The track panel holding this track's directory; null when it is held by anything else.
  TrackPanelDirBase* MyTrackPanelDir();
  virtual void SoloStart();
  void SoloEnd(int score, Symbol rating);
  virtual void SoloHit(int percent);
  virtual void SoloHide();
  void SetNetTalking(bool talking);

  bool HasNetPlayer() const;
  bool HasLocalPlayer() const;
  int GetPlayerDifficulty() const;
  String UserName() const;
  String GetTrackIcon() const;
  const char* ThisName() const;

  // The block inside the derived directories' own records: revision 1. proxy: the directory is
  // an instance in another file; vocal: the vocal directory, whose instances keep their HUD
  // references out of the block.
  void SaveTrack(BinStream& s, bool proxy, bool vocal);
  void LoadTrack(BinStream& s, bool proxy, bool proxyFromDisk, bool vocal);
  void CopyTrack(const BandTrack* other);

  Symbol Instrument() const { return mInstrument; }
  TrackInstrument InstrumentNum() const { return GetTrackInstrument(mInstrument); }
  void SetInstrument(Symbol s) { mInstrument = s; }
  bool Disabled() const { return mDisabled; }
  bool SimulatedNet() const { return mSimulatedNet; }
  int MaxMultiplier() const { return mMaxMultiplier; }
  bool InSuperStreak() const { return mSuperStreak; }
  bool NoSurge() const { return mNoSurge; }
  bool CrowdWarning() const { return mCrowdWarning; }
  bool IntroPlayed() const { return mIntroPlayed; }
  bool PerformanceMode() const { return mPerformanceMode; }
  Symbol CurrentPopup() const { return mCurrentPopup; }
  bool PopupShowing() const { return mPopupShowing; }
  TrackInterface* Parent() const { return mParent; }
  RndDir* PlayerIntro() const { return mPlayerIntro; }
  RndDir* StarPowerMeter() const { return mStarPowerMeter; }
  StreakMeter* GetStreakMeter() const { return mStreakMeter; }
  RndDir* PopupObject() const { return mPopupObject; }
  RndDir* PlayerFeedback() const { return mPlayerFeedback; }
  RndDir* FailedFeedback() const { return mFailedFeedback; }
  EventTrigger* RetractTrig() const { return mRetractTrig; }
  EventTrigger* ResetTrig() const { return mResetTrig; }
  EventTrigger* DeployTrig() const { return mDeployTrig; }
  EventTrigger* StopDeployTrig() const { return mStopDeployTrig; }
  EventTrigger* IntroTrig() const { return mIntroTrig; }
  Task* PendingFailedTask() const { return mFailedTask; }
  Task* PendingDisconnectTask() const { return mDisconnectTask; }

  // The reference's pending task, if any, is deleted (or, while it runs, let go to end itself);
  // the HUD's delayed messages are cancelled this way.
  static void CancelTask(ObjPtr<Task>& task);

 protected:
  // The derived directory's object sync hands over its "beat_anims.grp".
  void SetPulseGroup(RndGroup* group);
  void SetIntroPlayed(bool on) { mIntroPlayed = on; }
  void ClearCrowdWarning() { mCrowdWarning = false; }
  // Fires the trigger of that name in dir (this track's directory when null); absent, nothing.
  void FireIn(ObjectDir* dir, const char* name);
  void Fire(const char* name) { FireIn(nullptr, name); }

 private:
  static void SendType(Cvn::Object* to, DataArray* msg);
  static void SendHandle(Cvn::Object* to, DataArray* msg);

  bool mDisabled;
  bool mSimulatedNet;
  Symbol mInstrument;
  int mMaxMultiplier;
  bool mSuperStreak;
  bool mNoSurge;
  bool mCrowdWarning;
  bool mIntroPlayed;
  bool mPerformanceMode;
  ObjPtr<RndDir> mPlayerIntro;
  ObjPtr<RndDir> mStarPowerMeter;
  ObjPtr<StreakMeter> mStreakMeter;
  ObjPtr<RndDir> mPopupObject;
  ObjPtr<RndDir> mPlayerFeedback;
  ObjPtr<RndDir> mFailedFeedback;
  Symbol mCurrentPopup;
  bool mPopupShowing;
  ObjPtr<TrackInterface> mParent;
  ObjPtr<RndDir> mOwnDir;
  ObjPtr<EventTrigger> mRetractTrig;
  ObjPtr<EventTrigger> mResetTrig;
  ObjPtr<EventTrigger> mDeployTrig;
  ObjPtr<EventTrigger> mStopDeployTrig;
  ObjPtr<EventTrigger> mIntroTrig;
  ObjPtr<Task> mDisconnectTask;
  ObjPtr<Task> mFailedTask;
  ObjPtr<RndGroup> mPulseGroup;
  // Looked up again while absent, so a preview before the game mode exists does not stick.
  ObjPtr<Cvn::Object> mGameMode;
};
