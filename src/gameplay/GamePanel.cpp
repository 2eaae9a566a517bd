// GamePanel: the end of the game.
#include "gameplay/GamePanel.h"

GamePanel* TheGamePanel = nullptr;

GamePanel::GamePanel() { TheGamePanel = this; }

GamePanel::~GamePanel() {
  if (TheGamePanel == this) TheGamePanel = nullptr;
}

void GamePanel::SetGameOver(bool won) {
  if (mGameOver) return;
  mGameOver = true;
  mWon = won;
}

BEGIN_HANDLERS(GamePanel)
  HANDLE_EXPR(is_game_over, int(mGameOver))
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(GamePanel)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
