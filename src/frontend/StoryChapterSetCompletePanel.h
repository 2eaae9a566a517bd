// StoryChapterSetCompletePanel: the story's set-complete screen. As it finishes loading it fills
// its scene from the band's record as it was before the set (chapter heading, owner, photo and song
// progress, prize slots and what each still needs, the song's and chapter's photos shown locked or
// unlocked); as it enters it reads what the set unlocked and plays it back one item at a time by
// firing the scene's triggers: the song's results, the stars, each unlock, the chapter's results
// and unlocks, the prizes'. Fast-forward plays the rest in the fast triggers with shorter delays.
// The screen's script asks "is_ready_to_continue" before it lets the player on.
#pragma once

#include <deque>

#include "script/Object.h"
#include "ui/UIPanel.h"

class StoryChapter;

class StoryChapterSetCompletePanel : public UIPanel {
  OBJ_CLASS(StoryChapterSetCompletePanel)

 public:
  // The items of the sequence; 14 is none.
  enum SetCompleteTrigger {
    kSong3Star = 0,
    kSong5Star = 1,
    kChapterPhoto = 2,
    kChapterChallenge = 3,
    kPrize1 = 4,
    kSongStuff = 10,
    kChapterStuff = 11,
    kPrizeStuff = 12,
    kStars = 13,
    kNone = 14,
  };
  static constexpr float kFirstTriggerDelay = 0.0f;
  static constexpr float kRevealTriggerDelay = 1.0f;
  static constexpr float kUnlockTriggerDelay = 1.0f;
  static constexpr float kStarsTriggerDelay = 1.25f;
  static constexpr float kFastFactor = 0.167f;
  static constexpr int kNumPrizeSlots = 6;

  StoryChapterSetCompletePanel() {}

  void SetType(Symbol type) override;
  void FinishLoad() override;
  void Enter() override;
  void Poll() override;

  bool IsReadyToContinue() const { return mReadyToContinue; }
  void EnableFastUnlock();
  int UnlockCount() const { return mUnlockCount; }
  SetCompleteTrigger CurrentTrigger() const { return mCurrentTrigger; }
  const std::deque<SetCompleteTrigger>& PendingTriggers() const { return mPending; }
  float NextTriggerTime() const { return mNextTriggerTime; }

  // The absolute UI time at which the item after this one may play.
  float GetNextTriggerDelay(SetCompleteTrigger t, bool fast) const;
  static bool IsRevealUnlock(SetCompleteTrigger t) { return unsigned(t) - 10u <= 2u; }
  static SetCompleteTrigger GetPrizeUnlockType(int i);

 private:
  void SetupPendingUnlocks();
  void TriggerUnlock(SetCompleteTrigger t) { Fire(TriggerName(t, false)); }
  void FastTriggerUnlock(SetCompleteTrigger t) { Fire(TriggerName(t, true)); }
  // Empty for none (14, or stars without a trigger of their count).
  const char* TriggerName(SetCompleteTrigger t, bool fast) const;
  void Fire(const char* name);

  void UpdateChapterLabels();
  void UpdateNameLabel();
  void UpdateUnlockLabels();
  void UpdateProgressLabels();
  void UpdatePrizeLabels();
  void UpdateUnlockedStuff();
  void UpdateGroupVisibility();
  void SetThumbnail(const char* picture, Symbol memo);

  bool IsChapterChallenge() const;
  bool IsBonusSong() const;
  bool IsChapterCompleting() const;
  bool IsPrizeUnlocking(Symbol prize) const;
  bool Is3Starring() const;
  bool IsMastering() const;
  // The first memorabilia the source lists with one of the kinds; empty when none.
  static Symbol FirstMemo(Symbol source, int kind, int otherKind);
  StoryChapter* LastSetChapter() const;
  // The set's song: the first song of a song set, the chapter's name for a challenge.
  Symbol SetSong() const;
  void RefreshHelpbar();

  std::deque<SetCompleteTrigger> mPending;
  SetCompleteTrigger mCurrentTrigger = kNone;
  float mNextTriggerTime = 0.0f;
  bool mReadyToContinue = false;
  bool mFastUnlock = false;
  int mUnlockCount = 0;
};
