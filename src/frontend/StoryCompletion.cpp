// StoryProgress::HandleCompleteSongSet: what a completed chapter song or chapter challenge does to
// a band's record. The order of its steps is fixed, since the set-complete screen plays the last
// set's unlocks back in the order they were recorded: the chapter's memorabilia, the song's
// memorabilia, the prizes, the chapter's completion, the chapter's bonus songs.
#include <algorithm>
#include <functional>

#include "frontend/Achievements.h"
#include "frontend/Story.h"
#include "frontend/StoryMemorabilia.h"
#include "frontend/StoryPrize.h"
#include "platform/Debug.h"

// Folds one finished set into the chapter's stored results, then works out what that result newly
// unlocks. Completion is sampled before and after the result is stored, and the difference between
// the two decides the one-time rewards. HandleCompleteSongSet drives the rest: it clears the
// last-set state, hands over to the memorabilia and prize step, then to the chapter bonuses, and
// the helpers append their unlocks to the shared mLastSet. The clearing has to come before those
// helpers, or their entries would be lost.
bool StoryProgress::WithinOneDay(const DateTime& from, const DateTime& to) {
  int64_t seconds = to.ToSeconds() - from.ToSeconds();
  // The end is exclusive: 86399 seconds apart counts, 86400 does not, and a clock set back before
  // the start gives a negative difference and fails.
  return seconds >= 0 && seconds < 24 * 60 * 60;
}

void StoryProgress::HandleCompleteSongSet(StoryChapter* chapter, Symbol set, int stars, int score,
                                          Difficulty difficulty, int players, int numSongs, bool) {
  if (!chapter) {
    TheDebug.Notify(kNoticeStory, "a set %s was completed in no chapter; nothing is recorded", set.Str());
    return;
  }
  Symbol name = chapter->ChapterName();
  if (set != name && !chapter->HasSong(set)) {
    TheDebug.Notify(kNoticeStory, "%s is neither a song nor the challenge of the chapter %s; nothing is recorded",
                    set.Str(), name.Str());
    return;
  }
  // Both must be read before the result is stored, or a set that completes the chapter or the
  // story would look like a replay and bring no completion rewards.
  bool chapterWasCompleted = IsChapterCompleted(chapter);
  bool storyWasComplete = IsStoryComplete();

  ChapterState& state = FindChapterState(chapter);
  int id = SongSetID(set);
  if (ChapterState::SongSetState* stored = state.FindSongSet(id)) {
    // Stars and difficulty are kept as separate bests. With 5 stars, difficulty 1 and 4 players
    // stored, a run of 3 stars at difficulty 2 with 1 player leaves 5 stars, difficulty 2 and 1
    // player: the player count belongs to the best difficulty.
    stored->mStars = std::max(stored->mStars, stars);
    if (difficulty > stored->mDifficulty) {
      stored->mDifficulty = difficulty;
      stored->mPlayers = players;
    } else if (difficulty == stored->mDifficulty) {
      stored->mPlayers = std::max(stored->mPlayers, players);
    }
  } else if (int(state.mSongSets.size()) < ChapterState::kMaxSongSets) {
    state.mSongSets.emplace_back(id, stars, players, difficulty);
  } else {
    TheDebug.Notify(kNoticeStory, "a band's record holds %d sets of %s already; %s is not kept",
                    ChapterState::kMaxSongSets, name.Str(), set.Str());
  }

  bool chapterCompleted = IsChapterCompleted(chapter);
  // Only a chapter number above the highest so far counts, so replaying a chapter, or finishing
  // chapter 2 after chapter 3, does not announce new challenges again.
  if (chapterCompleted && chapter->ChapterNumber() > mHighestCompletedChapter) {
    mHighestCompletedChapter = chapter->ChapterNumber();
    AddNewItemGroup(kNewChapterChallenges);
  }
  bool owned = CanEarnAccomplishments();
  if (chapter->HasAccomplishmentForPlaying() && owned) EarnStoryAccomplishment(chapter->GetAccomplishmentForPlaying());
  bool storyComplete = IsStoryComplete();

  ClearLastSetState();
  mLastSet.SetNumSongs(numSongs);
  mLastSet.SetScore(score);
  mLastSet.SetStars(stars);
  mLastSet.SetLastChapter(name);

  PotentiallyUnlockMemoAndPrizes(chapter, set);
  mLastSet.SetFinishedSong();

  if (!storyWasComplete && storyComplete) {
    mLastSet.SetFinishedStory();
    if (owned) {
      TheAchievements->SetAllowAchievements(false);
      DateTime now;
      GetDateAndTime(now);
      static const Symbol kWithinADay("acc_quellmarch");
      if (WithinOneDay(mCreationDate, now)) EarnStoryAccomplishment(kWithinADay);
    }
  }

  if (!chapterWasCompleted && chapterCompleted) {
    if (!chapter->IsBonusChapter()) mLastSet.AddUnlock(kUnlockChapterCompleted, name, 0);
    if (chapter->HasAccomplishmentForCompleting() && owned) {
      EarnStoryAccomplishment(chapter->GetAccomplishmentForCompleting());
    }
    PotentiallyUnlockChapterBonuses(chapter);
    mLastSet.SetFinishedChapter();
  }
  HandleDirty(1);
}

void StoryProgress::UnlockListedMemorabilia(Symbol source, const std::function<bool(int type)>& allowed) {
  const std::vector<Symbol>* list = Story::GetMemosForSymbol(mSymbolToMemos, source);
  if (!list) return;
  for (Symbol memo : *list) {
    StoryMemorabilia* def = Story::FindMemorabilia(mMemorabilia, memo);
    // Items without a definition and items already unlocked are passed over, so a replayed set
    // lists nothing twice.
    if (!def || IsMemorabiliaUnlocked(memo) || !allowed(def->GetUnlockReqType())) continue;
    UnlockMemorabilia(memo);
    if (!IsMemorabiliaUnlocked(memo)) continue;  // the record could not take it
    mLastSet.AddUnlockedMemorabilia(memo);
    mLastSet.AddUnlock(kUnlockMemorabilia, def->GetName(), 0);
  }
}

void StoryProgress::PotentiallyUnlockMemoAndPrizes(StoryChapter* chapter, Symbol set) {
  Symbol name = chapter->ChapterName();
  bool challenge = set == name;
  // Tests whether the chapter is complete now, not whether this set completed it, so a challenge
  // played later still unlocks its items.
  if (IsChapterCompleted(chapter)) {
    bool mastered = challenge && IsChapterChallengeMastered(chapter);
    // Listed under the chapter: the challenge's kinds need the challenge, every other kind unlocks.
    UnlockListedMemorabilia(name, [&](int type) {
      if (type == kMemoChallengeCompleted) return challenge;
      if (type == kMemoChallengeMastered) return mastered;
      return true;
    });
  }
  if (!challenge) {
    bool threeStars = IsChapterSong3Starred(chapter, set), mastered = IsChapterSongMastered(chapter, set);
    // Listed under the song: the stars' kinds need their stars, every other kind unlocks.
    UnlockListedMemorabilia(set, [&](int type) {
      if (type == kMemoSongMastered) return mastered;
      if (type == kMemoSongCompleted) return threeStars;
      return true;
    });
  }
  // Prizes in the order of the configuration's list, so the set's unlocks come out the same on
  // every run.
  std::vector<StoryPrize*> prizes;
  for (const auto& [prizeName, prize] : mPrizes) prizes.push_back(prize);
  std::sort(prizes.begin(), prizes.end(), [](StoryPrize* a, StoryPrize* b) { return a->GetIndex() < b->GetIndex(); });
  for (StoryPrize* prize : prizes) {
    int needed = prize->GetRequiredMemoCount();
    // The count is read after the memorabilia above are unlocked: with 9 held and a prize needing
    // 10, one new item brings the prize in the same set. A required count of 0 or less never
    // unlocks here.
    if (needed <= 0 || IsPrizeUnlocked(prize->GetName()) || GetNumUnlockedMemorabilia() < needed) continue;
    UnlockPrize(prize->GetName());
    if (!IsPrizeUnlocked(prize->GetName())) continue;
    mLastSet.AddUnlockedPrize(prize->GetName());
    mLastSet.AddUnlock(kUnlockPrize, prize->GetName(), 0);
  }
}

void StoryProgress::PotentiallyUnlockChapterBonuses(StoryChapter* chapter) {
  for (int i = 0; i < chapter->NumBonusSongs(); i++) {
    Symbol song = chapter->GetBonusSong(i);
    // Only songs that UnlockBonusSong reports as unlocked enter the last set's list; the media and
    // the outfit are unlocked without an entry here.
    if (UnlockBonusSong(song)) mLastSet.AddUnlock(kUnlockBonusSong, song, 0);
  }
  for (int i = 0; i < chapter->NumBonusMedia(); i++) UnlockMedia(chapter->GetBonusMedia(i));
  UnlockBonusOutfit(chapter);
}
