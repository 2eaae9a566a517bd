// FreestylePanel: free drumming. The drummer hits the pads and each hit sounds the sample of the
// chosen kit for that drum at the loudness of the hit, while the metronome clicks at the chosen
// tempo when it is on. It does not use the game's drum player: it makes the drummer's controller
// itself and hears the hits as the controller's sink.
#pragma once

#include "frontend/trainer/DrumTrainerPanel.h"
#include "songdata/BeatMatchControllerSink.h"

class BandUser;
class BeatMatchController;
class JoypadConnectionMsg;

class FreestylePanel : public DrumTrainerPanelBase, public BeatMatchControllerSink {
  OBJ_CLASS(FreestylePanel)
  FreestylePanel() {}
  ~FreestylePanel() override;
  void SetType(Symbol type) override;
  void Enter() override;
  void Exit() override;
  void Poll() override;

  // BeatMatchControllerSink: a pad hit.
  bool Swing(int slot, bool strum, bool up, bool soloButton) override;

  // Sample names by virtual drum slot.
  void SetDrumKit(DataArray* kit);
  void SetBpm(int bpm);
  void CreateController();
  // The first participating band user; forgets the one remembered.
  BandUser* GetFreestyleUser();
  void OnMsg(const JoypadConnectionMsg& msg);

  BeatMatchController* Controller() const { return mController; }
  float BeatPeriod() const { return mBeatPeriod; }
  float MetronomeTimer() const { return mMetronomeTimer; }

 private:
  bool Focused() const;

  DataArray* mDrumKit = nullptr;  // one reference held
  BeatMatchController* mController = nullptr;
  BandUser* mUser = nullptr;
  float mBeatPeriod = 0.5f;
  float mMetronomeTimer = 0;
  int mMetronomeBeat = 0;
};
