// GamePanel: the in-game screen's panel, which ends the game when a performer wins or loses and
// whose type's handlers hear each player's hits. Until the panel is built, the least the score
// keepers ask of it: the end of the game, once.
#pragma once

#include "script/Object.h"

class GamePanel : public virtual Cvn::Object {
  OBJ_CLASS(GamePanel)
  // The game panel while it lives.
  GamePanel();
  ~GamePanel() override;

  // The game ends, won or lost; a later call changes nothing.
  void SetGameOver(bool won);
  bool IsGameOver() const { return mGameOver; }
  bool GameWon() const { return mWon; }
  // The panel's scene is loaded: failures count while it is.
  bool IsLoaded() const { return true; }

 private:
  bool mGameOver = false;
  bool mWon = false;
};

extern GamePanel* TheGamePanel;
