// StoryPrize: reading a prize from the story's configuration and telling what it still needs.
#include "frontend/StoryPrize.h"

#include "frontend/Story.h"
#include "platform/Debug.h"
#include "ui/UILabel.h"

// The configuration entry starts with the prize's name, and the other values are looked up by key.
// A missing type or count is reported but does not stop construction, so the prize still takes its
// place in the list.
StoryPrize::StoryPrize(int index, const SongMgr& songs, DataArray* config) : mIndex(index), mSongMgr(songs) {
  static const Symbol kDescription("description_text"), kArt("prize_art"), kArt2("prize_art2"), kArt3("prize_art3"),
      kType("prize_type"), kSymbol("prize_symbol"), kCount("required_memo_count");
  mName = config->ForceSym(0);
  config->FindData(kDescription, mDescription, false);
  config->FindData(kArt, mArt, false);
  config->FindData(kArt2, mArt2, false);
  config->FindData(kArt3, mArt3, false);
  // Without a type the prize brings nothing more; without a count it never unlocks.
  if (!config->FindData(kType, mType, false)) {
    TheDebug.Notify(kNoticeStory, "prize %s has no prize_type%s", mName.Str(), DataWhere(config));
  }
  config->FindData(kSymbol, mUnlockSymbol, false);
  if (!config->FindData(kCount, mRequiredMemoCount, false)) {
    TheDebug.Notify(kNoticeStory, "prize %s has no required_memo_count%s", mName.Str(), DataWhere(config));
  }
}

void StoryPrize::ApplyUnlockDescription(UILabel* label, int unlockedCount) const {
  if (!label) return;
  static const Symbol kSingular("story_prize_unlock_singular"), kPlural("story_prize_unlock");
  // With 10 required and 9 unlocked, needed is 1 and the singular text is shown without a number.
  // With 7 unlocked, needed is 3 and goes to the plural text as its argument. PrizeProvider asks
  // for this text only while the prize is locked.
  int needed = mRequiredMemoCount - unlockedCount;
  if (needed == 1) {
    label->SetTextToken(kSingular);
  } else {
    StoryLabelFmt(label, {DataNode(kPlural), DataNode(needed)});
  }
}

BEGIN_HANDLERS(StoryPrize)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(StoryPrize)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
