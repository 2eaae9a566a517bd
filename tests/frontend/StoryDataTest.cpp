// The data root's story: four chapters and more over the data root's songs, every kind of photo,
// prizes and hints, every text in the locale, and a band that plays and masters it all unlocks
// everything the story holds.
#include <set>

#include "StoryFixture.h"
#include "frontend/StoryHint.h"
#include "frontend/StoryMemorabilia.h"
#include "frontend/StoryPrize.h"
#include "support/NoticeCatcher.h"
#include "support/SourceData.h"

namespace {
// Loads the data root's own story, songs and English texts, and swaps the global profile manager
// for a fake while a test runs.
class StoryData : public testing::Test {
 protected:
  // The config must be in place before the song manager starts; mConfig is a member, so it is
  // built before this body runs.
  StoryData() : mConfig(("(song_mgr)" + SourceDataText("config/story.dta")).c_str()) {
    TheSongMgr->Init();
    mSongs = DataReadString(SourceDataText("songs/songs.dta").c_str());
    TheSongMgr->AddSongData(mSongs, ".", kContentLocRoot);
    mLocale = DataReadString(SourceDataText("ui/eng/story.dta").c_str());
    mOldProfileMgr = TheProfileMgr;
    // The fake replaces a global, so the old pointer is kept for the destructor to put back.
    TheProfileMgr = &mProfiles;
    mProfiles.mProfile.mUser = mUsers.GetLocalBandUsers().front();
  }
  ~StoryData() override {
    TheProfileMgr = mOldProfileMgr;
    // Finishing the story turns achievements off globally, so they are turned on again for the
    // tests that follow.
    TheAchievements->SetAllowAchievements(true);
    mLocale->Release();
    mSongs->Release();
    TheSongMgr->Terminate();
  }
  // The token has an English text.
  bool HasText(Symbol token) const { return mLocale->FindArray(token, false) != nullptr; }

  ScopedConfig mConfig;
  BandUserMgr mUsers;
  FakeProfileMgr mProfiles;
  DataArray* mSongs;
  DataArray* mLocale;
  ProfileMgr* mOldProfileMgr;
};
}  // namespace

TEST_F(StoryData, TheStoryIsWholeAndEveryTextIsWritten) {
  NoticeCatcher notices;
  // Built after the catcher, so a notice raised while the story is read fails the next check.
  Story story(SystemConfig("story"), *TheSongMgr, mUsers, true);
  EXPECT_EQ(notices.Count(), 0) << notices.Last();
  ChapterData& data = story.GetChapterData();
  ASSERT_GE(data.mChapters.size(), 4u);
  std::set<Symbol> ids;
  for (StoryChapter* c : data.mChapters) {
    SCOPED_TRACE(c->ChapterName().Str());
    EXPECT_GE(c->NumSongs(), 3);
    EXPECT_LE(c->NumSongs(), 4);
    for (Symbol s : c->Songs()) {
      EXPECT_TRUE(TheSongMgr->HasSong(s)) << s.Str();
      EXPECT_FALSE(TheSongMgr->IsBonus(s)) << s.Str() << " is locked";
    }
    // A set drops repeats: a chapter listing one song twice among three would give 2 against 3.
    EXPECT_EQ(std::set<Symbol>(c->Songs().begin(), c->Songs().end()).size(), size_t(c->NumSongs()));
    EXPECT_TRUE(HasText(c->ChapterName()));
    // The chapter's name is looked up like a song's, since its challenge is recorded under that
    // name; its id must be above 99.
    EXPECT_GT(TheSongMgr->GetSongIDFromShortName(c->ChapterName()), 99);
  }
  StoryChapter* encore = data.mBonusChapter;
  EXPECT_TRUE(HasText(encore->ChapterName()));
  ASSERT_GE(encore->NumSongs(), 1);
  // The reverse of the chapters' rule above: encore songs must be bonus songs, chapter songs must
  // not.
  for (Symbol s : encore->Songs()) EXPECT_TRUE(TheSongMgr->IsBonus(s)) << s.Str();
  // Photos of every kind, each with its caption, first line and description.
  std::set<int> kinds;
  for (const auto& [name, memo] : story.GetMemorabiliaMap()) {
    kinds.insert(memo->GetUnlockReqType());
    // A photo may leave out a token, so null ones are skipped; the name and each token given need
    // a text.
    for (Symbol t : {name, memo->GetFirstToken(), memo->GetDescriptionToken(), memo->GetUnlockDescriptionToken()}) {
      if (!t.Null()) { EXPECT_TRUE(HasText(t)) << t.Str(); }
    }
    EXPECT_NE(*memo->GetImage(), '\0') << name.Str();
  }
  // An exact match: a missing unlock type fails, and so does one outside 0 to 5.
  EXPECT_EQ(kinds, (std::set<int>{0, 1, 2, 3, 4, 5}));
  std::set<int> prizeTypes;
  for (const auto& [name, prize] : story.GetPrizesMap()) {
    prizeTypes.insert(prize->GetType());
    EXPECT_TRUE(HasText(name) && HasText(prize->GetDescriptionToken())) << name.Str();
    EXPECT_GT(prize->GetRequiredMemoCount(), 0) << name.Str();
  }
  // Looser than the photos' check: types 0 and 1 must both occur, but others may too.
  EXPECT_TRUE(prizeTypes.count(0) && prizeTypes.count(1));
  ASSERT_GE(story.GetHints().size(), 2u);
  for (StoryHint* h : story.GetHints()) EXPECT_TRUE(HasText(h->Name()) && HasText(h->Description())) << h->Name().Str();
  for (const char* t : {"memo_get_3stars", "memo_get_5stars", "memo_chapter", "memo_challenge", "story_prize_unlock",
                        "story_prize_unlock_singular", "story_chapter_description",
                        "story_chapter_description_singular", "band_chooser_profile_header"}) {
    EXPECT_TRUE(HasText(Symbol(t))) << t;
  }
}

TEST_F(StoryData, ABandThatMastersEverythingUnlocksEverything) {
  Story story(SystemConfig("story"), *TheSongMgr, mUsers, true);
  StoryProgress p(story.GetChapterData(), story.GetMemorabiliaMap(), story.GetSymbolToMemosMap(), story.GetPrizesMap(),
                  mUsers, *TheSongMgr);
  mProfiles.mOwned.push_back(&p);
  story.SetProgress(&p);
  // No hint before the band has done anything.
  EXPECT_FALSE(story.HasHintsToShow());
  // Read after the story is built from the config; the song and challenge results below are scaled
  // by it.
  int max = StoryChapter::MaxStarsPerSong();
  NoticeCatcher notices;
  for (StoryChapter* c : story.GetChapterData().mChapters) {
    // The songs go first because a challenge's photos stay locked until the chapter's songs are
    // done.
    for (Symbol s : c->Songs()) p.HandleCompleteSongSet(c, s, max, 50000, kDifficultyExpert, 4, 1, false);
    // Asked before the challenge is played, because the answer covers just the last set.
    EXPECT_TRUE(p.GetLastSetFinishedChapter()) << c->ChapterName().Str();
    // Mastering takes full stars on each song: at 5 a song, a chapter of three needs 15.
    p.HandleCompleteSongSet(c, c->ChapterName(), max * c->NumSongs(), 200000, kDifficultyExpert, 4, c->NumSongs(),
                            false);
  }
  EXPECT_TRUE(p.GetLastSetFinishedSong());
  EXPECT_TRUE(p.IsStoryComplete());
  // The encore opened with its songs, and playing them finishes the story's finale.
  std::vector<StoryChapter*> open = story.GetAvailableChapters();
  ASSERT_FALSE(open.empty());
  EXPECT_EQ(open.back(), story.GetChapterData().mBonusChapter);
  // The extra one is the encore, which the check above expects at the end of the list.
  EXPECT_EQ(open.size(), story.GetChapterData().mChapters.size() + 1);
  StoryChapter* encore = story.GetChapterData().mBonusChapter;
  for (Symbol s : encore->Songs()) p.HandleCompleteSongSet(encore, s, max, 50000, kDifficultyExpert, 4, 1, false);
  EXPECT_TRUE(p.IsFinaleComplete());
  // The count is compared with the whole map, so bonus photos must be unlocked as well, which is
  // why the encore is played first.
  EXPECT_EQ(p.GetNumUnlockedMemorabilia(), int(story.GetMemorabiliaMap().size()));
  EXPECT_EQ(p.GetNumUnlockedPrizes(), p.GetNumTotalPrizes());
  for (StoryChapter* c : story.GetChapterData().mChapters) {
    for (int i = 0; i < c->NumBonusMedia(); i++) EXPECT_TRUE(p.IsMediaUnlocked(c->GetBonusMedia(i)));
  }
  EXPECT_EQ(notices.Count(), 0) << notices.Last();
  // Every hint's condition holds now.
  for (StoryHint* h : story.GetHints()) EXPECT_TRUE(h->IsConditionMet()) << h->Name().Str();
  // No hint has been marked seen here and each one is ready, so the first in the list is the one
  // offered.
  EXPECT_EQ(story.GetFirstUnseenReadyHint(), story.GetHints().front());
  // p is declared after story and so is destroyed before it; the story is made to let go of the
  // band while both still exist.
  story.ClearPerformer();
}
