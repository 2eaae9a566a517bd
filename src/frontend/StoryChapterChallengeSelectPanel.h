// StoryChapterChallengeSelectPanel: the story's chapter challenges, a row each completed chapter
// in "challenges.lst" (name, a marker while unplayed, the stars and the challenge's photo once
// played); for the highlighted row its chapter's songs ("songs.lst"), back art and band
// leaderboard. Highlighting previews a random song of the chapter once the highlight rests;
// selecting makes the challenge the leader's song set.
#pragma once

#include "script/Object.h"
#include "ui/UIListProvider.h"
#include "ui/UIPanel.h"

class StoryChapter;
class StoryProgress;
class UIList;

class ChapterChallengeSongProvider : public UIListProvider, public virtual Cvn::Object {
  OBJ_CLASS_NAME(ChapterChallengeSongProvider)

 public:
  ChapterChallengeSongProvider() {}
  void Text(int showing, int data, UIListLabel* slot, UILabel* label) const override;
  Symbol DataSymbol(int data) const override;
  int NumData() const override;

  StoryChapter* mChapter = nullptr;
};

class ChapterChallengeProvider : public UIListProvider, public virtual Cvn::Object {
  OBJ_CLASS_NAME(ChapterChallengeProvider)

 public:
  ChapterChallengeProvider(StoryProgress* progress, ChapterChallengeSongProvider* songs)
      : mProgress(progress), mSongs(songs) {}
  ~ChapterChallengeProvider() override { delete mSongs; }

  void Text(int showing, int data, UIListLabel* slot, UILabel* label) const override;
  void Custom(int showing, int data, UIListCustom* slot, Cvn::Object* obj) const override;
  void UpdateExtendedText(int display, int data, UILabel* label) const override;
  void UpdateExtendedCustom(int display, int data, Cvn::Object* obj) const override;
  Symbol DataSymbol(int data) const override;
  // One row a completed chapter.
  int NumData() const override;

  ChapterChallengeSongProvider* Songs() const { return mSongs; }

 private:
  StoryChapter* Chapter(int data) const;

  StoryProgress* mProgress;
  ChapterChallengeSongProvider* mSongs;
};

class StoryChapterChallengeSelectPanel : public UIPanel {
  OBJ_CLASS(StoryChapterChallengeSelectPanel)

 public:
  StoryChapterChallengeSelectPanel() {}
  ~StoryChapterChallengeSelectPanel() override { delete mProvider; }

  void SetType(Symbol type) override;
  void FinishLoad() override;
  void Enter() override;
  void Unload() override;

  void Refresh();
  Symbol SelectedChallenge() const;
  StoryChapter* SelectedChallengeChapter() const;
  void SetCurrentChallenge();
  // The leader's choice: the chapter's challenge becomes the set and plays (the type's
  // challenge_selected); one naming a song the library lacks is refused, the player told.
  void Choose(Symbol chapter);
  void ClearChallenge();
  void PlayPreview();
  void StopPreview();
  ChapterChallengeProvider* Provider() const { return mProvider; }

 private:
  UIList* List() const;
  DataNode OnComponentSelect(DataArray* msg);
  DataNode OnComponentScroll(DataArray* msg);

  ChapterChallengeProvider* mProvider = nullptr;
};
