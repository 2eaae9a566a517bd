// TrackPanel: the in-game panel that holds every player's track. Its scene is a track panel
// directory (TrackPanelDirBase, the band HUD's), which shows what concerns the whole band (unison
// phrases, the ending, solo results). The panel is one of the in-game screen's: entering, it makes
// a track for each participating band user (NewTrack) and hands it to the user, polls the tracks
// every frame and makes itself current (GetTrackPanel); leaving, it takes them back. Until it
// loads its scene it has no directory, and the getters for it answer null.
#pragma once

#include <vector>

#include "track/TrackPanelInterface.h"
#include "util/Symbol.h"

class BandTrack;
class Player;
class Track;
class TrackPanelDirBase;

class TrackPanel : public TrackPanelInterface {
  OBJ_CLASS(TrackPanel)

  // The state in which the players take up their tracks.
  enum { kTracksUp = kUp };

  TrackPanel() {}
  // Takes the tracks back.
  ~TrackPanel() override;

  // The type from "objects" "TrackPanel" "types".
  void SetType(Symbol type) override;
  void Enter() override;
  void Exit() override;
  void Poll() override;

  void GetTrackOrder(std::vector<TrackInstrument>* order, bool withoutVocals) const override;
  int GetNumPlayers() const override;
  bool InGame() const override;
  bool IsGameOver() const override;
  bool GetNoCrowdMeter() const override;
  int GetGameExcitement() const override;
  void PushCrowdReaction(bool up) override {}
  bool ShowApplauseMeter() const override { return false; }
  void SetWinningGlow(int result, RndDir* a, RndDir* b) const override {}
  int MaxDeltaPoints() const override;
  int GetTieWindow() const override;
  float CrowdRatingDefaultVal(Symbol difficulty) const override { return 0.5f; }
  bool ShouldUpdateScrollSpeed() const override { return false; }

  // One player's success or failure in a unison phrase or the ending.
  virtual void UnisonPlayerSuccess(Player* player) {}
  virtual void UnisonPlayerFailure(Player* player) {}
  virtual void StartPauseCountIn() {}
  virtual void ResetPauseCountIn() {}
  virtual TrackPanelDirBase* GetDir() { return nullptr; }

  const std::vector<Track*>& Tracks() const { return mTracks; }

 private:
  void MakeTracks();
  void DropTracks();

  std::vector<Track*> mTracks;
};

// The current panel, and its directory; null while there is none.
TrackPanel* GetTrackPanel();
TrackPanelDirBase* GetTrackPanelDir();
void SetTrackPanel(TrackPanel* panel);
