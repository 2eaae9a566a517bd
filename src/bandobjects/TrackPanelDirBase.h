// TrackPanelDirBase: the scene directory behind the in-game track panel, which frames the
// players' tracks: the gem track directories, the vocal track, the crowd meter, the ending bonus
// and, head to head, the score-difference meter. The base keeps the gem tracks the concrete panel
// lays out, sets their scroll speed from the players' difficulties, asks the profile manager
// about gameplay modifiers, applies configuration objects, shows the score difference and lights
// the leader's icon, toggles the tracks' surface and now bar, and runs the pause count-in. The
// band and head-to-head panels derive from it and do the layout.
#pragma once

#include "bandobjects/BandTrack.h"
#include "script/ObjPtr.h"
#include "ui/PanelDir.h"
#include "util/Symbol.h"

class BandCrowdMeter;
class EndingBonus;
class GemTrackDir;
class RndDir;
class RndTransformable;
class Task;
class TrackPanelInterface;

class TrackPanelDirBase : public PanelDir {
  OBJ_CLASS_NAMED("TrackPanelDirBase")

  TrackPanelDirBase();
  ~TrackPanelDirBase() override;

  // Revision 0: the panel directory, then (only as the root of its own file) the view times,
  // the network alpha and the configurable objects.
  void Save(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  void PreLoad(BinStream& s) override;
  void PostLoad(BinStream& s) override;
  void Enter() override { PanelDir::Enter(); }

  virtual void ConfigureTracks() = 0;
  virtual void Reset() = 0;
  virtual void ResetAll() {}
  virtual void PlayIntro() {}
  virtual void GameOver() {}
  virtual void Coda() = 0;
  virtual void CodaEnd() = 0;
  virtual void SetCodaScore(int score) {}
  // A finished solo or tambourine section: its bonus and award on the player's HUD.
  virtual void SoloEnd(BandTrack* track, int score, Symbol rating) = 0;
  virtual void ResetPlayers() {}
  virtual void SetMultiplier(int m) {}
  virtual void SetCrowdRating(float rating) {}
  virtual void CodaSuccess() {}
  virtual void UnisonStart() {}
  virtual void UnisonEnd() {}
  virtual void UnisonSucceed() {}
  virtual EndingBonus* GetEndingBonus() { return nullptr; }
  virtual BandCrowdMeter* GetCrowdMeter() { return nullptr; }
  virtual void DisablePlayer(Symbol instrument, bool atStart) {}
  virtual void EnablePlayer(Symbol instrument) {}
  virtual void H2HCodaSuccess(BandTrack* track) {}
  virtual EndingBonus* GetIndivEndingBonus(BandTrack* track) { return nullptr; }
  virtual bool IsH2HVocalGame() const { return false; }
  virtual void StartPulseAnims(float delay) {}

  // Stores the object and sends it (apply); null changes nothing.
  void SetConfiguration(Cvn::Object* config);
  // Off without a game mode, in practice, in modes that always show the HUD and without a
  // profile manager; otherwise the profile manager's answer to get_<modifier>.
  bool ModifierActive(Symbol modifier);
  // One scroll speed for every gem track, from the local players' average difficulty.
  void UpdateTrackSpeed();
  void SetShowing(bool showing);
  bool Showing();
  void ToggleSurface();
  void ToggleNowbar();
  void SetPlayerLocal(BandTrack* track);
  // A winner change reaches the track panel's glow 0.1 s later; a newer change replaces it.
  void SetScoreDiff(int diff, int* trend);
  void StartPauseCountIn();
  void ResetPauseCountIn();
  DataNode DataForEachConfigObj(DataArray* msg);

  TrackPanelInterface* GetTrackPanel() const { return mTrackPanel; }
  // The in-game panel binds itself once this directory has loaded.
  void SetTrackPanel(TrackPanelInterface* panel) { mTrackPanel = panel; }
  const ObjPtrList<GemTrackDir>& GemTracks() const { return mGemTracks; }
  float ViewTimeEasy() const { return mViewTimeEasy; }
  float ViewTimeExpert() const { return mViewTimeExpert; }
  float NetTrackAlpha() const { return mNetTrackAlpha; }
  Cvn::Object* Configuration() const { return mConfiguration; }
  const ObjPtrList<RndTransformable>& ConfigurableObjects() const { return mConfigurableObjects; }
  bool ThreeTrackLayout() const { return mThreeTracks; }
  bool PerformanceMode() const { return mPerformanceMode; }
  RndDir* ScoreDiffDisplay() const { return mScoreDiffDisplay; }
  Task* PendingGlowTask() const { return mGlowTask; }

 protected:
  ObjPtrList<GemTrackDir>& GemTrackList() { return mGemTracks; }
  void SetThreeTrackLayout(bool on) { mThreeTracks = on; }
  void SetPerformanceMode(bool on) { mPerformanceMode = on; }
  void SetScoreDiffDisplay(RndDir* dir) { mScoreDiffDisplay = dir; }
  RndDir* GlowFirst() const { return mGlowFirst; }
  RndDir* GlowSecond() const { return mGlowSecond; }
  void SetGlowTargets(RndDir* first, RndDir* second) {
    mGlowFirst = first;
    mGlowSecond = second;
  }

 private:
  DataNode OnGetGemTrack(DataArray* msg);
  DataNode OnSetWinningGlow(DataArray* msg);

  float mViewTimeEasy;
  float mViewTimeExpert;
  float mNetTrackAlpha;
  ObjPtr<Cvn::Object> mConfiguration;
  ObjPtrList<RndTransformable> mConfigurableObjects;
  ObjPtrList<GemTrackDir> mGemTracks;
  bool mThreeTracks;
  TrackPanelInterface* mTrackPanel;
  ObjPtr<RndDir> mScoreDiffDisplay;
  ObjPtr<Task> mGlowTask;
  ObjPtr<RndDir> mGlowFirst;
  ObjPtr<RndDir> mGlowSecond;
  bool mPerformanceMode;
};
