// TrackPanel: the in-game panel that holds every player's track, and TrackPanelDirBase, its scene,
// which shows what concerns the whole band (unison phrases, the ending, solo results). Until the
// display is built there is no panel: both getters answer null and every caller skips the step.
// The panel, once it exists, makes itself current with SetTrackPanel.
#pragma once

#include "util/Symbol.h"

class BandTrack;
class Player;

class TrackPanelDirBase {
 public:
  virtual ~TrackPanelDirBase() {}
  virtual void UnisonStart() {}
  virtual void UnisonEnd() {}
  virtual void UnisonSucceed() {}
  virtual void CodaEnd() {}
  // A finished solo or tambourine section: its bonus and award on the player's HUD.
  virtual void SoloEnd(BandTrack* track, int bonus, Symbol award) {}
};

class TrackPanel {
 public:
  // 1 while the tracks are up.
  enum { kTracksUp = 1 };

  virtual ~TrackPanel() {}
  virtual int GetState() const { return 0; }
  // One player's success or failure in a unison phrase or the ending.
  virtual void UnisonPlayerSuccess(Player* player) {}
  virtual void UnisonPlayerFailure(Player* player) {}
  virtual void StartPauseCountIn() {}
  virtual void ResetPauseCountIn() {}
  virtual TrackPanelDirBase* GetDir() { return nullptr; }
};

// The current panel, and its directory; null while there is none.
TrackPanel* GetTrackPanel();
TrackPanelDirBase* GetTrackPanelDir();
void SetTrackPanel(TrackPanel* panel);
