// TrackPanel: the in-game panel that owns every player's track. Its scene is a track panel
// directory (TrackPanelDirBase, the band HUD's). Entering, it makes a track for each participating
// band user (NewTrack), gives each its directory of the scene and gathers the score displays;
// "track_reset" lays the HUD out for the song; every frame it polls the tracks and feeds the HUD
// with the scores and stars (on alternate frames), the band multiplier, the ending's score, the
// crowd rating and, head to head, the score difference. The HUD asks it game questions through
// TrackPanelInterface. A panel without a scene still makes and polls the tracks.
#pragma once

#include <vector>

#include "script/ObjPtr.h"
#include "track/TrackPanelInterface.h"
#include "util/Symbol.h"

class BandPerformer;
class BandTrack;
class DirLoader;
class RndDir;
class EndingBonus;
class Player;
class Track;
class TrackPanelDirBase;

class TrackPanel : public TrackPanelInterface {
  OBJ_CLASS(TrackPanel)

  // The state in which the players take up their tracks.
  enum { kTracksUp = kUp };

  TrackPanel();
  // Takes the tracks back.
  ~TrackPanel() override;

  // The type from "objects" "TrackPanel" "types".
  void SetType(Symbol type) override;
  void Draw() override;
  // Reload, then the panel's enter.
  void Enter() override;
  void Exit() override;
  void Poll() override;
  void Unload() override;
  // Binds the loaded scene's track panel directory, once. A scene that is missing, damaged or
  // short of the tracks its mode draws is replaced, with a notice, by the type's fallback_file
  // (head to head falls back to the band's panel), which then loads first.
  bool IsLoaded() override;
  // The band's panel stands in for the mode's own: its gem directories are lent by instrument.
  bool FellBack() const { return mFellBack; }

  // The tracks made again for the roster, each on its directory; the score displays gathered.
  void Reload();
  // A song's display: the HUD laid out and reset; the first one turns drawing on.
  void Reset();
  // The beat pulses of the HUD and tracks, from the next whole beat.
  void StartPulseAnims();
  void CreateTracks();
  void CleanUpTracks();
  Track* GetTrack() const { return mTracks.empty() ? nullptr : mTracks.front(); }
  // The track of the player; 0, told, when none has it.
  int GetTrackNum(Player* player) const;
  int BandNumToSlot(int band) const;
  DataNode ForEachTrack(const DataArray* msg);
  // lane -1: every lane.
  void SetSmasherGlowing(int lane, bool glowing);
  void PopSmasher(int lane);
  void ToggleScoreDebug();
  void ToggleCamTweaking();
  void ExportScoreDiff(int diff);

  void GetTrackOrder(std::vector<TrackInstrument>* order, bool gemsOnly) const override;
  int GetNumPlayers() const override;
  bool InGame() const override;
  bool IsGameOver() const override;
  bool GetNoCrowdMeter() const override;
  int GetGameExcitement() const override;
  void PushCrowdReaction(bool up) override;
  bool ShowApplauseMeter() const override { return false; }
  void SetWinningGlow(int result, RndDir* a, RndDir* b) const override;
  int MaxDeltaPoints() const override;
  int GetTieWindow() const override;
  float CrowdRatingDefaultVal(Symbol difficulty) const override;
  bool ShouldUpdateScrollSpeed() const override;

  // One player's success or failure in a unison phrase or the ending.
  virtual void UnisonPlayerSuccess(Player* player);
  virtual void UnisonPlayerFailure(Player* player);
  virtual void StartPauseCountIn();
  virtual void ResetPauseCountIn();
  virtual TrackPanelDirBase* GetDir() { return mDir; }

  const std::vector<Track*>& Tracks() const { return mTracks; }
  bool ResetDone() const { return mResetDone; }
  bool PulsesStarted() const { return mPulsesStarted; }
  // The next poll starts the tracks' pulse animations again.
  void ClearPulsesStarted() { mPulsesStarted = false; }
  bool CamTweaking() const { return mCamTweaking; }
  bool BandsSwapped() const { return mBandsSwapped; }
  const ObjPtrList<Cvn::Object>& ScoreDisplays() const { return mScoreDisplays; }

 private:
  // The performer whose score display i shows.
  BandPerformer* DisplayPerformer(int i) const;
  void FeedScoreDisplays();
  void PollCameraParameters(float seconds);
  DataNode OnForEachTrack(DataArray* msg) { return ForEachTrack(msg); }
  // Why the loaded scene cannot serve the mode (null when it can).
  const char* SceneUnfit() const;
  // Starts loading the type's fallback_file in place of the loaded scene; false without one.
  bool StartFallback(const char* why);
  // The track's directory in the scene: by instrument in band arrangements and on a fallen-back
  // band panel (the first free gem directory for a second player of one instrument), otherwise
  // "track_N" or "track_N_vox".
  RndDir* TrackDirFor(size_t i, std::vector<RndDir*>& taken, const char*& name);

  bool mResetDone;
  bool mCamTweaking;
  std::vector<Track*> mTracks;
  ObjPtrList<Cvn::Object> mScoreDisplays;
  std::vector<ObjPtr<EndingBonus>> mEndingBonuses;
  bool mBandsSwapped;
  ObjPtr<TrackPanelDirBase> mDir;
  bool mPulsesStarted;
  bool mScoreTurn;
  ObjPtr<Cvn::Object> mCrowdGameMode;
  DirLoader* mFallback;
  bool mFellBack;
  // On a fallen-back band panel, the instruments of the directories the tracks took, in order.
  std::vector<TrackInstrument> mLentOrder;
};

// 10000 sin(π/2 diff / 10000) inside ±10000, diff itself outside.
int ApplyDeltaCurve(int diff);

// The current panel, and its directory; null while there is none.
TrackPanel* GetTrackPanel();
TrackPanelDirBase* GetTrackPanelDir();
void SetTrackPanel(TrackPanel* panel);
