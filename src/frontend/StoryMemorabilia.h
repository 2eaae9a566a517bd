// StoryMemorabilia: a collectible picture of the story, unlocked when a song, a chapter or a
// chapter challenge is completed or mastered (the rules are the progress record's), and how its
// unlock is described.
#pragma once

#include "script/Object.h"
#include "util/String.h"

class SongMgr;
class UILabel;

enum MemorabiliaUnlockType {
  kMemoSongCompleted = 0,       // the source song completed with three stars
  kMemoSongMastered = 1,        // the source song given the most stars
  kMemoChapterCompleted = 2,    // the source chapter completed
  kMemoChallengeCompleted = 3,  // the source chapter's challenge completed
  kMemoChallengeMastered = 4,   // the source chapter's challenge given the most stars
  kMemoBonus = 5,               // listed apart by the story
};

class MemorabiliaUnlockReq {
 public:
  virtual ~MemorabiliaUnlockReq() {}
  int mType = -1;  // a MemorabiliaUnlockType, or what the configuration gave
  Symbol mSource;
};

class StoryMemorabilia : public virtual Cvn::Object {
  OBJ_CLASS_NAME(StoryMemorabilia)

  StoryMemorabilia(const SongMgr& songs, DataArray* config);
  ~StoryMemorabilia() override {}

  Symbol GetName() const { return mName; }
  Symbol GetFirstToken() const { return mFirstText; }
  Symbol GetDescriptionToken() const { return mDescription; }
  const char* GetImage() const { return mArt.c_str(); }
  int GetUnlockReqType() const { return mUnlock.mType; }
  Symbol GetUnlockReqSymbol() const { return mUnlock.mSource; }
  // The token telling how the item unlocks; empty for bonus items and unknown kinds.
  Symbol GetUnlockDescriptionToken() const;
  // How items listed under one unlock source sort: kind 0 first, then 1 ... 4, then bonus items
  // and unknown kinds.
  static int GetUnlockTypeRank(int type);

  // The item's caption in the memorabilia list.
  void ApplyName(UILabel* label) const;
  void ApplyUnlockDescription(UILabel* label) const;

 private:
  Symbol mName;
  Symbol mFirstText;
  Symbol mDescription;
  String mArt;
  MemorabiliaUnlockReq mUnlock;
  const SongMgr& mSongMgr;
};
