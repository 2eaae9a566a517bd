// TrackPanelInterface: what the HUD of the tracks and the crowd meter ask the panel that holds
// them about the game, so that the same HUD scenes also run under panels that are not a game.
// The in-game track panel answers for a running game.
#pragma once

#include <vector>

#include "gameplay/GameConfig.h"
#include "ui/UIPanel.h"
#include "util/Symbol.h"

class RndDir;

class TrackPanelInterface : public UIPanel {
 public:
  // The instruments of the tracks, in their order.
  virtual void GetTrackOrder(std::vector<TrackInstrument>* order, bool withoutVocals) const = 0;
  virtual int GetNumPlayers() const = 0;
  virtual bool InGame() const = 0;
  virtual bool IsGameOver() const = 0;
  virtual bool GetNoCrowdMeter() const = 0;
  virtual int GetGameExcitement() const = 0;
  // Raises (true) or lowers the crowd's reaction.
  virtual void PushCrowdReaction(bool up) = 0;
  virtual bool ShowApplauseMeter() const = 0;
  // Which of two score directories glows for a game result.
  virtual void SetWinningGlow(int result, RndDir* a, RndDir* b) const = 0;
  virtual int MaxDeltaPoints() const = 0;
  virtual int GetTieWindow() const = 0;
  // The crowd rating shown before play, for a difficulty.
  virtual float CrowdRatingDefaultVal(Symbol difficulty) const = 0;
  virtual bool ShouldUpdateScrollSpeed() const = 0;
};
