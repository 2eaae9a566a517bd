// The story performer: its selections, the stars a chapter challenge records, and the leader's
// state as a remote console takes it through the sync store's message, the record carried only
// while it is unsaved or asked for.
#include <string>

#include "frontend/MetaPerformer.h"
#include "frontend/StoryPerformer.h"
#include "gameplay/SyncStore.h"
#include "script/Dir.h"
#include "support/NoticeCatcher.h"
#include "StoryFixture.h"
#include "util/MemStream.h"

namespace {
using StoryPerformerTest = StoryFixture;

void RunScript(const char* text) {
  DataArray* cmd = DataReadString(text);
  cmd->Command(0)->Execute();
  cmd->Release();
}

int Variable(const char* name) {
  DataNode* v = DataVariable(Symbol(name));
  return v && v->Type() == kDataInt ? v->Int() : 0;
}

// The leader's form under the mask, as the message carries it to the remote console's "performer".
void Deliver(StoryPerformerLocal& leader, unsigned mask) {
  SyncObjMsg sent(String("performer"), mask, &leader);
  MemStream wire(false);
  sent.Save(wire);
  wire.Seek(0, BinStream::kSeekBegin);
  SyncObjMsg received;
  received.Load(wire);
  ASSERT_FALSE(wire.Fail());
  received.Dispatch();
}
}  // namespace

TEST_F(StoryPerformerTest, AChallengeCountsEachEarlierSongAtMostFiveStarsAndTheLastAtTheChaptersMost) {
  StoryProgress* p = NewProgress();
  StoryPerformerLocal leader(mStory->GetChapterData(), *TheSongMgr, mUsers, p);
  leader.SetCurrentChallenge(Symbol("c2"));
  ASSERT_TRUE(leader.InChapterChallenge());
  ASSERT_EQ(leader.NumSongs(), 4);
  std::vector<BandUser*> band;
  for (int stars : {4, 6, 5}) {
    leader.CompleteSong(band, stars, 1000, 1000, 10, stars, false);
    leader.AdvanceSong(stars);
  }
  EXPECT_EQ(leader.Song(), Symbol("s7"));
  EXPECT_TRUE(leader.IsLastSong());
  leader.CompleteSong(band, 5, 1000, 4000, 10, 5, false);
  EXPECT_EQ(p->GetLastSetStars(), 19);
  EXPECT_EQ(p->ChapterChallengeStars(Symbol("c2")), 19);
  EXPECT_EQ(p->GetLastSetScore(), 4000);
}

TEST_F(StoryPerformerTest, SelectionsFollowTheRecordAndRefuseWhatTheStoryLacks) {
  StoryProgress* p = NewProgress();
  StoryPerformerLocal leader(mStory->GetChapterData(), *TheSongMgr, mUsers, p);
  // A new band: chapter 1, its first song, and with no completed chapter the first challenge.
  EXPECT_EQ(leader.CurChapter(), Chapter("c1"));
  leader.SelectDefaultChapterSong();
  EXPECT_EQ(leader.CurSongSet(), Symbol("s1"));
  EXPECT_FALSE(leader.InChapterChallenge());
  Complete(p, Chapter("c1"), "s1", 3);
  leader.SelectDefaultChapterSong();
  EXPECT_EQ(leader.CurSongSet(), Symbol("s2"));
  leader.SelectDefaultChapterChallenge();
  EXPECT_EQ(leader.CurSongSet(), Symbol("c1"));
  EXPECT_EQ(leader.NumSongs(), 3);
  EXPECT_STREQ(leader.SelectedSongName(), "Set List");
  // After the last numbered chapter, the encore.
  p->SetHighestCompletedChapter(3);
  leader.SelectMostRecentChapter();
  EXPECT_TRUE(leader.CurChapter()->IsBonusChapter());

  NoticeCatcher notices;
  leader.SetChapter(Chapter("c1"));
  leader.SetCurrentSong(Symbol("s5"));
  EXPECT_TRUE(notices.Saw("s5 is not a song of the chapter c1"));
  leader.SetCurrentChallenge(Symbol("no_such_chapter"));
  EXPECT_TRUE(notices.Saw("no chapter challenge no_such_chapter"));
  EXPECT_EQ(leader.CurSongSet(), Symbol("c1"));
}

TEST_F(StoryPerformerTest, TheLeadersSongReachesTheRemoteWithItsRecordOnlyWhileUnsavedOrAskedFor) {
  RunScript("{func update_story_display {set $story_display_updates {+ $story_display_updates 1}}}");
  *DataVariable(Symbol("story_display_updates")) = DataNode(0);
  StoryProgress* p = NewProgress();
  // The remote console's performer is the story's, published as "performer"; the leader's is not
  // published here, so the message finds the remote one.
  mStory->CreateAndSetRemotePerformer();
  StoryPerformer* remote = mStory->GetPerformer();
  ASSERT_EQ(Synchronizable::Find("performer"), remote);
  StoryPerformerLocal leader(mStory->GetChapterData(), *TheSongMgr, mUsers, p);

  // A new record is unsaved: it goes along with the song.
  Complete(p, Chapter("c1"), "s1", 4);
  leader.SetCurrentSong(Symbol("s2"));
  Deliver(leader, StoryPerformer::kSelectionBits);
  EXPECT_EQ(Variable("story_display_updates"), 1);
  EXPECT_EQ(remote->CurChapter(), Chapter("c1"));
  EXPECT_EQ(remote->CurSongSet(), Symbol("s2"));
  EXPECT_EQ(remote->Song(), Symbol("s2"));
  EXPECT_EQ(remote->GetProgress()->ChapterSongStars(Chapter("c1"), Symbol("s1")), 4);

  // Saved, it stays home on a selection change...
  p->SaveLoadComplete(1);
  ASSERT_FALSE(p->IsDirtySave());
  Complete(p, Chapter("c1"), "s2", 5);
  p->SaveLoadComplete(1);
  leader.SetCurrentSong(Symbol("s3"));
  Deliver(leader, StoryPerformer::kSelectionBits);
  EXPECT_EQ(Variable("story_display_updates"), 2);
  EXPECT_EQ(remote->CurSongSet(), Symbol("s3"));
  EXPECT_FALSE(remote->GetProgress()->IsChapterSongPlayed(Chapter("c1"), Symbol("s2")));
  // ...unless bits 8 to 11 ask for it.
  Deliver(leader, 1u << 9);
  EXPECT_TRUE(remote->GetProgress()->IsChapterSongPlayed(Chapter("c1"), Symbol("s2")));
  // Marking the venue intro makes it unsaved again.
  leader.MarkCurrentChapterVenueIntroSeen();
  EXPECT_TRUE(p->IsDirtySave());
  Deliver(leader, StoryPerformer::kSelectionBits);
  EXPECT_TRUE(remote->GetProgress()->HasSeenChapterVenueIntro(1));
  // The remote makes no selection of its own.
  EXPECT_FALSE(remote->HasWritePermission());
}

TEST_F(StoryPerformerTest, ALeadersFormThatBreaksOffOrNamesWhatTheStoryLacksChangesNothing) {
  StoryProgress* p = NewProgress();
  mStory->CreateAndSetRemotePerformer();
  StoryPerformer* remote = mStory->GetPerformer();
  StoryPerformerLocal leader(mStory->GetChapterData(), *TheSongMgr, mUsers, p);
  leader.SetCurrentSong(Symbol("s1"));
  MemStream good(false);
  leader.SyncSave(good, StoryPerformer::kSelectionBits);
  const std::string bytes(good.Buffer(), size_t(good.BufferSize()));

  NoticeCatcher notices;
  // Cut short at every length: nothing is taken.
  for (size_t cut = 0; cut < bytes.size(); cut += 7) {
    MemStream s(false);
    s.Write(bytes.data(), int(cut));
    s.Seek(0, BinStream::kSeekBegin);
    remote->SyncLoad(s, StoryPerformer::kSelectionBits);
    ASSERT_EQ(remote->CurSongSet(), Symbol()) << "cut at " << cut;
    ASSERT_EQ(remote->GetProgress()->GetChapterStates().size(), 0u);
  }
  // A chapter the story does not have.
  MemStream bad(false);
  SetListForm{Symbol(), {Symbol("s1")}, {}, false, false}.Save(bad);
  bad << int32_t(0) << Symbol("c9") << Symbol("s1");
  bad.Seek(0, BinStream::kSeekBegin);
  remote->SyncLoad(bad, 0);
  EXPECT_TRUE(notices.Saw("names a chapter this story lacks"));
  EXPECT_EQ(remote->NumSongs(), 0);
  // The whole form is taken.
  MemStream whole(false);
  whole.Write(bytes.data(), int(bytes.size()));
  whole.Seek(0, BinStream::kSeekBegin);
  remote->SyncLoad(whole, StoryPerformer::kSelectionBits);
  EXPECT_EQ(remote->CurSongSet(), Symbol("s1"));
}
