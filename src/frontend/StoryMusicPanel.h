// StoryMusicPanel: the story screens' background music. Each stage of the story has its loops in
// the configuration ("synth" "storymusic" "music", keyed "chapter_1" to "chapter_8" by the band's
// highest completed chapter, then "finale"); the panel picks one, never one of the last three
// when a stage has four or more, loads it with the story's sound bank, and answers the music
// object ("story_music") for the screens' scripts to start and stop. While up it keeps the game's
// clock on the UI clock, mutes the music while the console's own music player plays, and holds
// its exit until the music's fade-out is over.
#pragma once

#include <vector>

#include "script/ObjDirPtr.h"
#include "ui/UIPanel.h"

class MetaMusic;

class StoryMusicPanel : public UIPanel {
  OBJ_CLASS(StoryMusicPanel)

 public:
  StoryMusicPanel();
  ~StoryMusicPanel() override;

  void SetType(Symbol type) override;
  void Enter() override;
  bool Exiting() override;
  void Poll() override;
  void Load() override;
  void Unload() override;
  bool IsLoaded() override;
  void FinishLoad() override;

  // "chapter_1" to "chapter_8" for a highest completed chapter of 0 to 7, "finale" for 8, and
  // "chapter_1" for any other, or without a band.
  static Symbol ChapterKey(int highestCompleted);
  // An index of one of the loops of an array of n elements (the key first).
  int PickLoopIndex(int n);
  void UpdateMusicMuteState();

  MetaMusic* Music() const { return mMusic; }
  // The loop the last load chose; empty when none.
  Symbol LoopName() const { return mLoopName; }
  ObjectDir* Bank() const { return mBank.Ptr(); }
  bool ConsoleMusicPlaying() const { return mConsoleMusicPlaying; }

 private:
  void ReleaseBank();
  DataNode OnXMPStateChanged(DataArray* msg);

  std::vector<int> mRecentLoops = {-1, -1, -1};
  int mRingPos = 0;
  MetaMusic* mMusic = nullptr;
  ObjDirPtr<ObjectDir> mBank;
  bool mBankMissing = false;
  bool mConsoleMusicPlaying = false;
  bool mEnabled = true;
  Symbol mLoopName;
};
