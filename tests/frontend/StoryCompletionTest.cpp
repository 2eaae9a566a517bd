// Completing a chapter song or a chapter challenge: what the band's record keeps, what unlocks and
// in which order the last set's unlocks are recorded, and the story accomplishments.
#include "StoryFixture.h"
#include "support/NoticeCatcher.h"

namespace {
using StoryCompletion = StoryFixture;
using List = std::vector<std::string>;
}  // namespace

TEST_F(StoryCompletion, OneSetUnlocksInTheFixedOrderAndCompletesItsChapterOnce) {
  StoryProgress* p = NewProgress();
  StoryChapter* c1 = Chapter("c1");
  StoryChapter* c2 = Chapter("c2");
  for (const char* s : {"s1", "s2", "s3"}) Complete(p, c1, s, 1);
  EXPECT_EQ(Unlocks(p), (List{"2:m_c1_done", "5:c1"}));
  EXPECT_TRUE(p->GetLastSetFinishedChapter());
  EXPECT_EQ(p->GetHighestCompletedChapter(), 1);
  for (const char* s : {"s5", "s6", "s7"}) Complete(p, c2, s, 1);
  EXPECT_TRUE(Unlocks(p).empty());
  EXPECT_FALSE(p->GetLastSetFinishedChapter());
  // The chapter's last song, with three stars: the chapter's photo, the song's photo, the prize
  // the third photo brings, the chapter's completion, its bonus song.
  Complete(p, c2, "s4", 3);
  EXPECT_EQ(Unlocks(p), (List{"2:m_c2_done", "2:m_s4_three", "3:p_two", "5:c2", "4:b1"}));
  EXPECT_EQ(p->GetLastSetState().GetUnlockedMemorabilia(), (std::vector<Symbol>{"m_c2_done", "m_s4_three"}));
  EXPECT_EQ(p->GetLastSetState().GetUnlockedPrizes(), std::vector<Symbol>{"p_two"});
  EXPECT_TRUE(p->GetLastSetFinishedSong() && p->GetLastSetFinishedChapter() && !p->GetLastSetFinishedStory());
  EXPECT_EQ(p->GetLastSetChapter(), Symbol("c2"));
  EXPECT_EQ(p->GetLastSetScore(), 1000);
  // The prize's film, the chapter's film, the encore's song in the profile.
  EXPECT_TRUE(p->IsMediaUnlocked(Symbol("p_two_film")) && p->IsMediaUnlocked(Symbol("c2_film")));
  EXPECT_EQ(mProfiles.mProfile.mUnlockedSongs, List{"b1"});
  EXPECT_EQ(p->GetNewItemGroups(), StoryProgress::kNewMemorabilia | StoryProgress::kNewPrizes |
                                       StoryProgress::kNewBonusChapter | StoryProgress::kNewChapterChallenges);
  // Replaying a song of a completed chapter: its own unlocks, the prize the fourth photo brings
  // (the bonus song b2), and the chapter's accomplishment for playing again, but no completion.
  mEarned.mEarned.clear();
  Complete(p, c1, "s1", 3);
  EXPECT_EQ(Unlocks(p), (List{"2:m_s1_three", "3:p_four"}));
  EXPECT_FALSE(p->GetLastSetFinishedChapter());
  EXPECT_TRUE(p->IsBonusSongUnlocked(Symbol("b2")));
  EXPECT_EQ(mEarned.OwnerKeys(), (List{"acc_c1_played", "acc_photoalbum_first", "acc_photoalbum_half"}));
  Complete(p, c1, "s2", 1);
  EXPECT_TRUE(Unlocks(p).empty());
  EXPECT_EQ(p->GetLastSetNumUnlocks(), 0);
}

TEST_F(StoryCompletion, TheBestStarsStayAndTheHardestResultKeepsItsPlayers) {
  StoryProgress* p = NewProgress();
  StoryChapter* c1 = Chapter("c1");
  const struct {
    int stars;
    Difficulty difficulty;
    int players;
    int keptStars, keptDifficulty, keptPlayers;
  } kCases[] = {
      {2, kDifficultyHard, 2, 2, kDifficultyHard, 2},
      {4, kDifficultyHard, 1, 4, kDifficultyHard, 2},      // equal difficulty: the most players
      {3, kDifficultyExpert, 1, 4, kDifficultyExpert, 1},  // harder: both replaced, even with fewer players
      {5, kDifficultyMedium, 4, 5, kDifficultyExpert, 1},  // easier: both stay
      {1, kDifficultyExpert, 3, 5, kDifficultyExpert, 3},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.stars);
    p->HandleCompleteSongSet(c1, Symbol("s2"), c.stars, 0, c.difficulty, c.players, 1, false);
    EXPECT_EQ(p->ChapterSongStars(c1, Symbol("s2")), c.keptStars);
    EXPECT_EQ(p->GetDifficultyForSong(c1, Symbol("s2")), c.keptDifficulty);
    EXPECT_EQ(p->GetNumPlayersForSong(c1, Symbol("s2")), c.keptPlayers);
  }
  // One song set of the chapter, whatever the replays.
  EXPECT_EQ(p->FindChapterState(c1).mSongSets.size(), 1u);
}

TEST_F(StoryCompletion, ThePhotoAlbumIsEarnedAtTheFirstHalfAndAllPhotos) {
  StoryProgress* p = NewProgress();
  // Eight photos that are not bonus ones: half is 4.
  ASSERT_EQ(p->GetNumTotalMemorabilia(false), 8);
  const char* const kPhotos[] = {"m_s1_three", "m_s1_master", "m_s4_three", "m_c1_done",
                                 "m_c1_challenge", "m_c1_mastered", "m_c2_done", "m_c3_done"};
  const List kFirst{"acc_photoalbum_first"}, kHalf{"acc_photoalbum_first", "acc_photoalbum_half"},
      kAll{"acc_photoalbum_first", "acc_photoalbum_half", "acc_photoalbum_all"};
  const List* kEarned[] = {&kFirst, &kFirst, &kFirst, &kHalf, &kHalf, &kHalf, &kHalf, &kAll};
  for (int i = 0; i < 8; i++) {
    mEarned.mEarned.clear();
    p->UnlockMemorabilia(Symbol(kPhotos[i]));
    EXPECT_EQ(mEarned.OwnerKeys(), *kEarned[i]) << i + 1;
  }
  // Each earn goes to the owner, every participant here and every one on the other consoles.
  EXPECT_EQ(mEarned.mEarned.size(), 9u);
  // A band no profile holds earns nothing, yet the photo is its own.
  StoryProgress* mirror = NewProgress(false);
  mEarned.mEarned.clear();
  mirror->UnlockMemorabilia(Symbol("m_c3_done"));
  EXPECT_TRUE(mEarned.mEarned.empty());
  EXPECT_TRUE(mirror->IsMemorabiliaUnlocked(Symbol("m_c3_done")) && mirror->IsBonusItemNew(Symbol("m_c3_done")));
  EXPECT_EQ(mirror->GetNewItemGroups() & StoryProgress::kNewMemorabilia, StoryProgress::kNewMemorabilia);
  EXPECT_TRUE(mirror->IsMemorabiliaGroupNew());
}

TEST_F(StoryCompletion, AChallengesPhotosWaitForTheChapterAndForItsStars) {
  StoryProgress* p = NewProgress();
  StoryChapter* c1 = Chapter("c1");
  // The challenge before the chapter's songs are done unlocks none of the chapter's photos.
  Complete(p, c1, "c1", 15);
  EXPECT_TRUE(Unlocks(p).empty());
  for (const char* s : {"s1", "s2", "s3"}) Complete(p, c1, s, 2);
  EXPECT_FALSE(p->IsMemorabiliaUnlocked(Symbol("m_c1_challenge")));
  // Forget that early 15, so that 14 stars, one short of mastering, tell the two kinds apart.
  p->FindChapterState(c1).FindSongSet(TheSongMgr->GetSongIDFromShortName(Symbol("c1")))->mStars = 0;
  Complete(p, c1, "c1", 14);
  EXPECT_EQ(Unlocks(p), (List{"2:m_c1_challenge", "3:p_two"}));
  Complete(p, c1, "c1", 15);
  EXPECT_TRUE(p->IsChapterChallengeMastered(c1));
  EXPECT_EQ(Unlocks(p), (List{"2:m_c1_mastered"}));
  EXPECT_EQ(p->ChapterChallengeStars(Symbol("c1")), 15);
}

TEST(StoryDay, ADayIsTwentyFourHoursOfRealTime) {
  const struct {
    DateTime from, to;
    bool within;
    const char* why;
  } kCases[] = {
      {DateTime(2026, 1, 31, 23, 0, 0), DateTime(2026, 2, 1, 1, 0, 0), true, "two hours across a month's end"},
      {DateTime(2026, 2, 28, 12, 0, 0), DateTime(2026, 3, 1, 11, 59, 59), true, "just under a day into March"},
      {DateTime(2026, 2, 28, 12, 0, 0), DateTime(2026, 3, 1, 12, 0, 0), false, "a whole day"},
      {DateTime(2026, 12, 31, 20, 0, 0), DateTime(2027, 1, 1, 2, 0, 0), true, "across a year's end"},
      {DateTime(2026, 5, 3, 10, 0, 0), DateTime(2026, 5, 3, 9, 0, 0), false, "a clock set back"},
  };
  for (const auto& c : kCases) EXPECT_EQ(StoryProgress::WithinOneDay(c.from, c.to), c.within) << c.why;
}

TEST_F(StoryCompletion, FinishingTheStoryTurnsAchievementsOffAndIsFastWhenWithinADay) {
  // A band founded a year ago, as its save says.
  StoryProgress* old = NewProgress();
  std::string bytes = Saved(old);
  DateTime now;
  GetDateAndTime(now);
  {
    MemStream date(true);
    date << DateTime(now.Year() - 1, now.Month(), 1, 0, 0, 0);
    bytes.replace(22746, 6, date.Buffer(), 6);
    MemStream in(true);
    in.Write(bytes.data(), int(bytes.size()));
    in.Seek(0, BinStream::kSeekBegin);
    old->Load(in, 47);
  }
  for (StoryProgress* p : {NewProgress(), old}) {
    mEarned.mEarned.clear();
    TheAchievements->SetAllowAchievements(true);
    for (StoryChapter* c : mStory->GetChapterData().mChapters) {
      for (Symbol s : c->Songs()) Complete(p, c, s.Str(), 1);
    }
    EXPECT_TRUE(p->GetLastSetFinishedStory());
    EXPECT_TRUE(p->IsStoryComplete());
    EXPECT_FALSE(TheAchievements->AllowAchievements());
    List keys = mEarned.OwnerKeys();
    bool fast = std::find(keys.begin(), keys.end(), "acc_quellmarch") != keys.end();
    EXPECT_EQ(fast, p != old);
    // The next set finished nothing new.
    Complete(p, Chapter("c3"), "s8", 2);
    EXPECT_FALSE(p->GetLastSetFinishedStory() || p->GetLastSetFinishedChapter());
  }
}

TEST_F(StoryCompletion, ASetTheChapterDoesNotHoldIsRefusedWithANotice) {
  StoryProgress* p = NewProgress();
  std::string before = Saved(p);
  NoticeCatcher notices;
  Complete(p, Chapter("c1"), "s4", 5);
  p->HandleCompleteSongSet(nullptr, Symbol("s1"), 5, 0, kDifficultyEasy, 1, 1, false);
  EXPECT_EQ(notices.Count(), 2);
  EXPECT_TRUE(notices.Saw("s4 is neither a song nor the challenge of the chapter c1"));
  EXPECT_EQ(Saved(p).substr(0, 22742), before.substr(0, 22742)) << "nothing recorded";
  EXPECT_FALSE(p->GetLastSetFinishedSong());
}
