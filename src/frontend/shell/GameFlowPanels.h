// The small panels that screens around a song place beside the game: GameTimePanel keeps the
// game's song clock and beat running on real time while the game does not drive them (and holds
// background loading to 1 ms a frame while it is loaded); NextSongPanel, the microphones' set-up
// between songs, stays on screen at least its type's "min_time" seconds; H2HEndGamePanel, the end
// of a head-to-head game, is a plain panel of its own name.
#pragma once

#include "frontend/matchmaking/MicInputPanel.h"
#include "platform/Timer.h"
#include "ui/UIPanel.h"

class GameTimePanel : public UIPanel {
  OBJ_CLASS(GameTimePanel)

 public:
  // The load manager's budget a frame while the panel is loaded, and after.
  static constexpr float kLoadingPeriodMs = 1.0f;
  static constexpr float kNormalPeriodMs = 10.0f;

  GameTimePanel() {}
  ~GameTimePanel() override {}

  void SetType(Symbol type) override;
  using Cvn::Object::Load;
  void Load() override;
  // The budget back, and the game takes its song clock from the song again.
  void Unload() override;
  // The game leaves the clocks to the panel; the beat goes on at the last frame's rate.
  void Enter() override;
  void Exit() override;
  // The song seconds advance by the de-jittered real time since the last poll, the beat at the
  // rate measured at Enter; only while the game does not drive the clock. The panel's own scene
  // is not polled.
  void Poll() override;

  float BeatRate() const { return mBeatRate; }

 private:
  Timer mFrameTimer;
  float mBeatRate = 0;
};

class NextSongPanel : public MicInputPanel {
  OBJ_CLASS(NextSongPanel)

 public:
  NextSongPanel() {}
  ~NextSongPanel() override {}

  void SetType(Symbol type) override;
  // "min_time"; a type without it holds the panel for no time, with a notice.
  void SetTypeDef(DataArray* def) override;
  void Enter() override;
  // Still leaving, or entered less than min_time ago.
  bool Exiting() override;

  float MinTime() const { return mMinTime; }

 private:
  float mEnterTime = 0;
  float mMinTime = 0;
};

class H2HEndGamePanel : public UIPanel {
  OBJ_CLASS(H2HEndGamePanel)

 public:
  H2HEndGamePanel() {}
  ~H2HEndGamePanel() override {}

  void SetType(Symbol type) override;
};
