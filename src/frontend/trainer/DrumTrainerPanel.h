// The drum trainer's panels. The trainer song holds every beat pattern once, on its template
// track (track 1); the trainer copies the chosen pattern onto the drummer's track (track 0) a
// little beyond the track's horizon, keeps four copies (two of a long pattern) ahead of the
// player, reports each repetition played to its script, clicks the metronome and the count-in,
// asks the script for the pattern's drum samples in time, masks every second repetition when
// asked, and scrolls the track faster with the tempo. The song loops back to its start a measure
// after the last copy. Beside the gem track it draws the pattern as a drum tab. It speaks through a
// voice-over manager of its own.
//
// DrumTrainerPanelBase holds the metronome's switch and volume (the free drumming panel shares
// it); DrumTrainerLoopPanel, a panel of the same screen, drives the looping once a frame.
#pragma once

#include <vector>

#include "frontend/trainer/BeatData.h"
#include "frontend/trainer/DrumTab.h"
#include "ui/UIPanel.h"

class Fader;
class GemManager;
class GemPlayer;
class GemTrack;
class MultiTempoTempoMap;
class TrackDir;
class VoiceMgr;

class DrumTrainerPanelBase : public UIPanel {
 public:
  DrumTrainerPanelBase() {}
  ~DrumTrainerPanelBase() override;
  DataNode Handle(DataArray* _msg, bool _warn) override;
  void Enter() override;
  void Exit() override;

  bool MetronomeOn() const { return mMetronome; }
  Fader* MetronomeFader() const { return mMetronomeFader; }

 protected:
  bool mMetronome = false;
  Fader* mMetronomeFader = nullptr;
};

class DrumTrainerPanel : public DrumTrainerPanelBase {
  OBJ_CLASS(DrumTrainerPanel)
  static constexpr int kBpmMin = 40;
  static constexpr int kBpmMax = 200;

  DrumTrainerPanel() {}
  ~DrumTrainerPanel() override;
  void SetType(Symbol type) override;
  void Draw() override;
  void Enter() override;
  void Exit() override;
  void Poll() override;
  void Load() override;
  void Unload() override;

  // The song position in whole ticks.
  int GetTick() const;
  void StartBeat(int bpm, int index);
  void SetBPM(int bpm);
  void UpdateTrackSpeed(int index, int bpm);
  void ClearGems();
  // Called once a frame by the loop panel: the jump back past the looping range, the next copy
  // once the repetition's last notes are played.
  void HandleLooping();
  // While the song is more than a beat before the first copy of the playing pattern.
  bool GetCanFreestyle() const;
  int SlotToSample(int slot) const;
  void PopulateTabData(int index, bool fill);
  // The tick past which no copy reaches: 150 repetitions from the song's start (75 of a long
  // pattern).
  int LoopJumpTick() const;

  int GetBeatIndex() const { return mCurrentBeat; }
  GemTrack* GetTrack() const { return mGemTrack; }
  int GetNumBeats() const { return int(mPatterns.size()); }
  const std::vector<BeatData>& Patterns() const { return mPatterns; }
  const std::vector<TabData>& TabEntries() const { return mTabEntries; }
  float TrackSpeed() const { return mTrackSpeed; }
  int CopyPosition() const { return mCopyPosition; }
  int PatternStart() const { return mPatternStart; }
  // What plays stops, then the named voice-over.
  void PlayVO(Symbol name);
  bool IsVOPlaying() const;
  VoiceMgr* GetVoiceMgr() const { return mVoiceMgr; }

 private:
  // The pattern of a script's index, or null with a notice naming the command.
  const BeatData* Pattern(int index, const char* command) const;
  const BeatData* Current() const;
  // A script's question about a pattern (its index the message's first argument).
  DataNode PatternField(DataArray* msg, Symbol command) const;
  int CurrentLength() const;
  void InitBeatData();
  void GetNoteCount();
  void FindDrummer();
  float AdjustForAVOffset(float tick) const;
  float GetHorizonMs(int tick) const;
  int GetHorizonBeatTick(int tick) const;
  int GetBottomTick(int tick) const;
  void LoopBeat();
  void CopyBeat(int index, int count, int position);
  void RebuildGems();
  int LastGemBefore(int tick) const;
  void UpdateScore();
  void JumpToTick(int tick);
  void PlayDrumSamples(int tick);
  void HandleMetronome(int tick);
  void HandleBeatMask(int tick);
  void AddBeatMask(int tick);
  TrackDir* Dir() const;
  bool Focused();

  int mCopyPosition = -1;
  int mCurrentBeat = -1;
  int mBpm = -1;
  int mLastMetronomeBeat = -1;
  bool mRenderBeatMask = false;
  int mLastMaskEnd = -1;
  int mPendingMask = -1;
  int mScoreTick = -1;
  int mLastGem = -1;
  int mPatternStart = -1;
  bool mFillStarted = false;
  int mLastTick = -1;
  std::vector<BeatData> mPatterns;
  DrumTabObjects mTab;
  std::vector<TabData> mTabEntries;
  float mTrackSpeed0 = 0;
  float mTrackSpeed1 = 20;
  float mTrackSpeed = 0;
  MultiTempoTempoMap* mTempoMap = nullptr;
  GemTrack* mGemTrack = nullptr;
  GemManager* mGemManager = nullptr;
  GemPlayer* mGemPlayer = nullptr;
  VoiceMgr* mVoiceMgr = nullptr;
};

class DrumTrainerLoopPanel : public UIPanel {
  OBJ_CLASS(DrumTrainerLoopPanel)
  DrumTrainerLoopPanel() {}
  void SetType(Symbol type) override;
  void Poll() override;
};

// The trainer while it is entered, else null.
extern DrumTrainerPanel* TheDrumTrainerPanel;

// What gameplay asks of the trainer (the class is registered by MetaPanel::Init).
void DrumTrainerPanelInit();
