// StoryPrize: a reward of the story that unlocks once enough memorabilia are collected, and may
// bring a bonus song or a video with it.
#pragma once

#include "script/Object.h"
#include "util/String.h"

class SongMgr;
class UILabel;

class StoryPrize : public virtual Cvn::Object {
  OBJ_CLASS_NAME(StoryPrize)

  // What the unlock symbol names.
  enum Type { kPrizeBonusSong = 0, kPrizeMedia = 1 };

  // index: the prize's 0-based position in the configuration's list.
  StoryPrize(int index, const SongMgr& songs, DataArray* config);
  ~StoryPrize() override {}

  Symbol GetName() const { return mName; }
  int GetIndex() const { return mIndex; }
  Symbol GetDescriptionToken() const { return mDescription; }
  const char* GetImage() const { return mArt.c_str(); }
  const char* GetImage2() const { return mArt2.c_str(); }
  const char* GetImage3() const { return mArt3.c_str(); }
  // Other values than the two kinds unlock nothing more.
  int GetType() const { return mType; }
  Symbol GetUnlockSymbol() const { return mUnlockSymbol; }
  // 0: never unlocks.
  int GetRequiredMemoCount() const { return mRequiredMemoCount; }

  // How many memorabilia are still needed.
  void ApplyUnlockDescription(UILabel* label, int unlockedCount) const;

 private:
  Symbol mName;
  Symbol mDescription;
  String mArt;
  String mArt2;
  String mArt3;
  int mType = -1;
  int mIndex;
  Symbol mUnlockSymbol;
  int mRequiredMemoCount = 0;
  const SongMgr& mSongMgr;
};
