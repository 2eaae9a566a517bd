// LoadingPanel: the voice-over panel shown while a song loads. Each loading it chooses a tip (a
// localised text in its "tip.lbl") or a spoken voice-over by a table of rules (forced items, the
// cheat modes, the mode's static tip, the story's wishes, then a chance that grows with the
// voice-overs that fit), a loading scene to match, and beside a voice-over the song's recording
// date. When the next screen has loaded while the voice-over still speaks, it holds the change
// for at most the type's "max_audio_block_time" (in a session of local players only), offering a
// skip ("show_skip") that any button then takes.
#pragma once

#include "frontend/shell/VoiceoverPanel.h"
#include "platform/Timer.h"

class LoadingPanel : public VoiceoverPanel {
  OBJ_CLASS(LoadingPanel)

 public:
  enum SkipState { kNoSkip = 0, kSkipOffered = 1, kSkipRequested = 2 };

  LoadingPanel();
  ~LoadingPanel() override {}

  void SetType(Symbol type) override;
  void Enter() override;
  bool Exiting() override;
  void Unload() override;
  bool IsLoaded() override;
  bool ShouldHandleFadeOutOnExit() override { return false; }

  // The rules: a tip or a voice-over.
  void Initialize();
  // The scene's path for the choice; empty when no entry matches.
  Symbol ChooseLoadingScreen();
  void UpdateRecordedDate();
  // The random audio rule on its own: whether a voice-over plays (one draw of the generator).
  static bool RandomAudioRule();
  // The chance the rule gives for n voice-over choices.
  static float AudioChance(int n);

  Symbol Tip() const { return mTip; }
  Symbol Audio() const { return mAudio; }
  int GetSkipState() const { return mSkipState; }
  float MaxAudioBlockTime() const { return mMaxAudioBlockTime; }

 private:
  void ChooseTip(Symbol tip);
  void ChooseAudio(Symbol audio);
  void ChooseRandomTip();

  Symbol mTip;
  Symbol mAudio;
  Timer mBlockTimer;
  float mMaxAudioBlockTime = 0;
  int mSkipState = kNoSkip;
};
