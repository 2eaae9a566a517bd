// StoryMemorabilia: reading an item from the story's configuration and filling its labels.
#include "frontend/StoryMemorabilia.h"

#include "frontend/Story.h"
#include "gameplay/SongMgr.h"
#include "platform/Debug.h"
#include "ui/UILabel.h"
#include "util/Locale.h"

// Reads an item's texts, picture and unlock rule, and turns the rule's kind and source into label
// text. The kind picks the token and decides what the source means: kinds 0 and 1 name a song,
// looked up through the song manager, and kinds 2 to 4 name a chapter. Only the name is required;
// the other fields are optional and keep their defaults when absent.
StoryMemorabilia::StoryMemorabilia(const SongMgr& songs, DataArray* config) : mSongMgr(songs) {
  static const Symbol kFirst("first_text"), kDescription("description_text"), kArt("memo_art"),
      kUnlockInfo("unlock_info"), kUnlockType("unlock_type"), kUnlockSource("unlock_source");
  mName = config->ForceSym(0);
  config->FindData(kFirst, mFirstText, false);
  config->FindData(kDescription, mDescription, false);
  config->FindData(kArt, mArt, false);
  DataArray* info = config->FindArray(kUnlockInfo, false);
  if (!info || !info->FindData(kUnlockType, mUnlock.mType, false)) {
    // Kind -1 unlocks like a bonus item and sorts with them.
    TheDebug.Notify(kNoticeStory, "memorabilia %s has no unlock_info unlock_type%s", mName.Str(), DataWhere(config));
  }
  if (info) info->FindData(kUnlockSource, mUnlock.mSource, false);
}

Symbol StoryMemorabilia::GetUnlockDescriptionToken() const {
  static const Symbol kTokens[] = {"story_memo_unlock_songcomplete", "story_memo_unlock_songmaster",
                                   "story_memo_unlock_chaptercomplete", "story_memo_unlock_challengecomplete",
                                   "story_memo_unlock_challengemastered"};
  // The tokens stand in the order of MemorabiliaUnlockType, so a new kind must keep the two in
  // step. Kinds -1 and 5 fall outside 0 to 4 and give the empty symbol.
  return mUnlock.mType >= 0 && mUnlock.mType <= kMemoChallengeMastered ? kTokens[mUnlock.mType] : Symbol();
}

int StoryMemorabilia::GetUnlockTypeRank(int type) {
  // Higher ranks come first: kind 0 gives 5, kind 4 gives 1, and anything else, bonus items
  // included, gives 0.
  return type >= kMemoSongCompleted && type <= kMemoChallengeMastered ? 5 - type : 0;
}

void StoryMemorabilia::ApplyName(UILabel* label) const {
  if (!label) return;
  static const Symbol k3Stars("memo_get_3stars"), k3StarsPostfix("memo_get_3stars_postfix"),
      k5Stars("memo_get_5stars"), k5StarsPostfix("memo_get_5stars_postfix"), kChapter("memo_chapter"),
      kChallenge("memo_challenge");
  switch (mUnlock.mType) {
    case kMemoSongCompleted:
    case kMemoSongMastered: {
      // Both song kinds share the layout and differ in their star tokens: kind 0 asks for three
      // stars, kind 1 for five.
      bool three = mUnlock.mType == kMemoSongCompleted;
      StoryLabelFmt(label, {DataNode(three ? k3Stars : k5Stars), DataNode(mSongMgr.SongName(mUnlock.mSource))});
      label->SetPreserveTruncText(Localize(three ? k3StarsPostfix : k5StarsPostfix, nullptr));
      break;
    }
    case kMemoChapterCompleted:
      StoryLabelFmt(label, {DataNode(kChapter), DataNode(mUnlock.mSource)});
      break;
    // A completed challenge is captioned as the mastered one is: by its chapter.
    case kMemoChallengeCompleted:
    case kMemoChallengeMastered:
      StoryLabelFmt(label, {DataNode(kChallenge), DataNode(mUnlock.mSource)});
      break;
    default:
      // Bonus items, and kinds the story does not know, go by their own name.
      label->SetTextToken(mName);
      break;
  }
}

void StoryMemorabilia::ApplyUnlockDescription(UILabel* label) const {
  if (!label) return;
  Symbol token = GetUnlockDescriptionToken();
  // Past this point the kind is 0 to 4, so the default case below handles just kinds 2 and 3.
  if (token.Null()) {
    label->SetTextToken(Symbol());
    return;
  }
  switch (mUnlock.mType) {
    case kMemoSongCompleted:
    case kMemoSongMastered:
      StoryLabelFmt(label, {DataNode(token), DataNode(mSongMgr.SongName(mUnlock.mSource))});
      break;
    case kMemoChallengeMastered: {
      // The star count goes between the token and the chapter; it is 0 when there is no story to
      // ask.
      int stars = TheStory ? TheStory->GetStarsNeededToMasterChallenge(mUnlock.mSource) : 0;
      StoryLabelFmt(label, {DataNode(token), DataNode(stars), DataNode(mUnlock.mSource)});
      break;
    }
    default:
      StoryLabelFmt(label, {DataNode(token), DataNode(mUnlock.mSource)});
      break;
  }
}

BEGIN_HANDLERS(StoryMemorabilia)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(StoryMemorabilia)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
