// A band's record: a new band, its fixed-size save record in both layouts, the form sent to the
// other consoles, and damaged or hostile input of either.
#include <cstring>

#include "StoryFixture.h"
#include "support/NoticeCatcher.h"

namespace {
using StoryRecord = StoryFixture;

int32_t IntAt(const std::string& bytes, size_t at) {
  int32_t v;
  std::memcpy(&v, bytes.data() + at, 4);  // the save file's order is the host's here
  return v;
}

void PutInt(std::string& bytes, size_t at, int32_t v) { std::memcpy(bytes.data() + at, &v, 4); }

// Loads the bytes into the record; answers how many bytes the load read.
int LoadBytes(StoryProgress* p, const std::string& bytes, int version) {
  MemStream s(true);
  s.Write(bytes.data(), int(bytes.size()));
  s.Seek(0, BinStream::kSeekBegin);
  p->Load(s, version);
  return s.Tell();
}

std::string SyncBytes(const StoryProgress* p) {
  MemStream s(false);
  p->SyncSave(s);
  return std::string(s.Buffer(), size_t(s.BufferSize()));
}

void SyncLoadBytes(StoryProgress* p, const std::string& bytes) {
  MemStream s(false);
  s.Write(bytes.data(), int(bytes.size()));
  s.Seek(0, BinStream::kSeekBegin);
  p->SyncLoad(s);
}

// A record with something in every part: played sets, every list, a venue intro, a last set.
void Fill(StoryFixture& f, StoryProgress* p) {
  StoryChapter* c1 = f.Chapter("c1");
  for (const char* s : {"s1", "s2", "s3"}) StoryFixture::Complete(p, c1, s, 5);
  StoryFixture::Complete(p, f.Chapter("c2"), "s5", 4);
  p->AddSeenHint(Symbol("h_always"));
  p->MarkChapterVenueIntroAsSeen(1);
  p->HandleBonusItemViewed(Symbol("m_s1_three"));
}
}  // namespace

TEST_F(StoryRecord, ANewBandHasOnlyTheIntroMovieAndItsFirstChapterOpen) {
  StoryProgress* p = NewProgress();
  EXPECT_EQ(std::vector<Symbol>(p->GetUnlockedMedia().begin(), p->GetUnlockedMedia().end()),
            std::vector<Symbol>{"intro_movie"});
  EXPECT_EQ(p->GetHighestCompletedChapter(), 0);
  EXPECT_TRUE(p->IsDirtySave());
  // Asking about a chapter adds its empty state, which is then saved.
  EXPECT_EQ(p->ChapterSongStars(Chapter("c3"), Symbol("s8")), 0);
  ASSERT_EQ(p->GetChapterStates().size(), 1u);
  EXPECT_EQ(IntAt(Saved(p), 4), 1);
  EXPECT_EQ(p->ChapterStatus(Chapter("c1")), 2);
  EXPECT_EQ(p->ChapterStatus(Chapter("c2")), 0);
  EXPECT_EQ(p->ChapterStatus(mStory->GetChapterData().mBonusChapter), 2);
  EXPECT_FALSE(p->HasBonusSongs());
  EXPECT_EQ(p->GetBonusSongByIndex(0), Symbol());
  EXPECT_EQ(p->GetBonusSongByIndex(-1), Symbol());
  // A chapter without songs counts as completed.
  DataArray* empty = DataReadString("(c_empty (id 999))");
  StoryChapter none(9, *TheSongMgr, empty->Array(0), false);
  empty->Release();
  EXPECT_TRUE(p->IsChapterCompleted(&none));
}

TEST_F(StoryRecord, EveryRecordTakesItsVersionsFixedSize) {
  for (int v = 0; v <= 46; v++) EXPECT_EQ(StoryProgress::SaveSize(v), 30864) << v;
  EXPECT_EQ(StoryProgress::SaveSize(47), 22756);
  EXPECT_EQ(StoryProgress::SaveSize(48), 22756);
  StoryProgress* empty = NewProgress();
  EXPECT_EQ(Saved(empty).size(), 22756u);
  // A record at every capacity writes exactly as much, and reads back to the same bytes.
  StoryProgress* full = NewProgress();
  for (int c = 0; c < StoryProgress::kMaxChapterStates; c++) {
    ChapterState& state = full->FindChapterState(Symbol(("chapter_" + std::to_string(c)).c_str()));
    for (int s = 0; s < ChapterState::kMaxSongSets; s++) state.mSongSets.emplace_back(s, 5, 4, kDifficultyExpert);
  }
  for (int i = 0; i < StoryProgress::kMaxMemorabilia; i++) full->UnlockMemorabilia(Symbol(("m" + std::to_string(i)).c_str()));
  for (int i = 0; i < StoryProgress::kMaxPrizes; i++) full->UnlockPrize(Symbol(("p" + std::to_string(i)).c_str()));
  for (int i = 0; i < StoryProgress::kMaxBonusSongs; i++) full->UnlockBonusSong(Symbol(("b" + std::to_string(i)).c_str()));
  for (int i = 1; i < StoryProgress::kMaxMedia; i++) full->UnlockMedia(Symbol(("v" + std::to_string(i)).c_str()));
  for (int i = 0; i < StoryProgress::kMaxSeenHints; i++) full->AddSeenHint(Symbol(("h" + std::to_string(i)).c_str()));
  ASSERT_EQ(full->GetNewBonusItems().size(), size_t(StoryProgress::kMaxNewItems));
  std::string bytes = Saved(full);
  EXPECT_EQ(bytes.size(), 22756u);
  // Past every capacity nothing more is taken in, with a notice, so the size holds.
  {
    NoticeCatcher notices;
    full->FindChapterState(Symbol("chapter_extra"));
    full->UnlockMemorabilia(Symbol("m_extra"));
    full->UnlockMedia(Symbol("v_extra"));
    full->AddSeenHint(Symbol("h_extra"));
    full->UnlockMemorabilia(Symbol(std::string(47, 'x').c_str()));
    EXPECT_EQ(notices.Count(), 5) << notices.Last();
    EXPECT_EQ(Saved(full), bytes);
  }
  StoryProgress* back = NewProgress();
  EXPECT_EQ(LoadBytes(back, bytes, 47), 22756);
  EXPECT_EQ(Saved(back), bytes);
  EXPECT_EQ(back->GetChapterStates().size(), 15u);
}

TEST_F(StoryRecord, TheFieldsLieAtTheirOffsets) {
  StoryProgress* p = NewProgress();
  Fill(*this, p);
  std::string b = Saved(p);
  const struct {
    size_t at;
    int32_t value;
    const char* what;
  } kCases[] = {{0, 1, "highest completed chapter"}, {4, 2, "chapter states"},
                {8, 2, "the first state's name length (c1)"}, {8 + 50, 3, "the first state's song sets"},
                {3218, 3, "memorabilia"}, {9472, 1, "prizes"}, {10976, 0, "bonus songs"},
                {12480, 2, "media"}, {13984, 3, "new items"}, {21738, 1, "seen hints"},
                {22742, StoryProgress::kNewMemorabilia | StoryProgress::kNewPrizes | StoryProgress::kNewChapterChallenges,
                 "new item groups"}};
  for (const auto& c : kCases) EXPECT_EQ(IntAt(b, c.at), c.value) << c.what;
  // The first set of c1: song 1, five stars, one player, expert.
  EXPECT_EQ(IntAt(b, 8 + 54), 1);
  EXPECT_EQ(IntAt(b, 8 + 58), 5);
  EXPECT_EQ(IntAt(b, 8 + 66), int32_t(kDifficultyExpert));
  EXPECT_EQ(b.substr(3222 + 4, 9), "m_c1_done");  // the names in the order of their texts
  EXPECT_EQ(uint32_t(IntAt(b, 22752)), p->GetLastTouchTime());
}

TEST_F(StoryRecord, AnOlderSaveSkipsItsTwoObsoleteBlocksAndLoadsTheSameRecord) {
  StoryProgress* p = NewProgress();
  Fill(*this, p);
  std::string current = Saved(p);
  // Before version 47 two blocks of 75 (name, number) pairs lay between the media and the new items.
  std::string block(StoryProgress::kLegacyBlockSize, '\0');
  PutInt(block, 0, 1);
  std::memcpy(block.data() + 8, "old", 3);
  PutInt(block, 4, 3);
  std::string legacy = current;
  legacy.insert(13984, block + block);
  ASSERT_EQ(legacy.size(), 30864u);
  StoryProgress* back = NewProgress();
  EXPECT_EQ(LoadBytes(back, legacy, 46), 30864);
  EXPECT_EQ(Saved(back), current);
  EXPECT_FALSE(back->HasSeenChapterVenueIntro(1)) << "not saved";
  EXPECT_FALSE(back->IsStale());
}

TEST_F(StoryRecord, DamagedCountsAreReadNoFurtherThanTheRecordHolds) {
  StoryProgress* p = NewProgress();
  Fill(*this, p);
  std::string good = Saved(p);
  const struct {
    size_t at;
    int32_t count;
    const char* notice;
  } kCases[] = {{4, 16, "lists 16 chapter states"}, {4, -3, "lists -3 chapter states"},
                {8 + 50, 11, "lists 11 song sets in a chapter"}, {3218, 126, "lists 126 memorabilia"},
                {21738, 1 << 30, "seen hints"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.notice);
    std::string bad = good;
    PutInt(bad, c.at, c.count);
    NoticeCatcher notices;
    StoryProgress* back = NewProgress();
    // Read in step: exactly the record's size, then the groups and dates where they belong.
    EXPECT_EQ(LoadBytes(back, bad, 47), 22756);
    EXPECT_TRUE(notices.Saw(c.notice)) << notices.Last();
    EXPECT_EQ(back->GetNewItemGroups(), p->GetNewItemGroups());
    EXPECT_EQ(back->GetLastTouchTime(), p->GetLastTouchTime());
  }
  // A record cut short changes nothing.
  StoryProgress* back = NewProgress();
  std::string before = Saved(back);
  LoadBytes(back, good.substr(0, 20000), 47);
  EXPECT_EQ(Saved(back), before);
}

TEST_F(StoryRecord, TheLeadersRecordReachesAMirrorAndAddsToWhatItHolds) {
  StoryProgress* leader = NewProgress();
  Fill(*this, leader);
  StoryProgress* mirror = NewProgress(false);
  mirror->AddNewBonusItem(Symbol("m_s1_three"));  // the leader has viewed it since
  mirror->UnlockMedia(Symbol("mirror_film"));
  mirror->SetFinishedStory();
  unsigned int touch = mirror->GetLastTouchTime();
  SyncLoadBytes(mirror, SyncBytes(leader));
  EXPECT_EQ(mirror->GetHighestCompletedChapter(), 1);
  EXPECT_EQ(mirror->ChapterSongStars(Chapter("c1"), Symbol("s2")), 5);
  EXPECT_EQ(mirror->ChapterSongStars(Chapter("c2"), Symbol("s5")), 4);
  EXPECT_TRUE(mirror->HasSeenChapterVenueIntro(1));
  EXPECT_EQ(mirror->GetCreationDate(), leader->GetCreationDate());
  EXPECT_EQ(mirror->GetNewItemGroups(), leader->GetNewItemGroups());
  EXPECT_EQ(mirror->GetLastSetUnlockList(), leader->GetLastSetUnlockList());
  EXPECT_EQ(mirror->GetLastSetChapter(), Symbol("c2"));
  // Sets only grow; the finished flags and the last touch stay this console's.
  EXPECT_TRUE(mirror->IsBonusItemNew(Symbol("m_s1_three")));
  EXPECT_TRUE(mirror->IsMediaUnlocked(Symbol("mirror_film")));
  EXPECT_TRUE(mirror->IsMemorabiliaUnlocked(Symbol("m_c1_done")));
  EXPECT_TRUE(mirror->GetLastSetFinishedStory());
  EXPECT_EQ(mirror->GetLastTouchTime(), touch);
  // What both hold, the mirror sends back alike.
  StoryProgress* again = NewProgress(false);
  SyncLoadBytes(again, SyncBytes(leader));
  EXPECT_EQ(SyncBytes(again), SyncBytes(leader));
}

TEST_F(StoryRecord, APeersRecordThatBreaksOffOrHoldsTooMuchIsRefusedWhole) {
  StoryProgress* leader = NewProgress();
  Fill(*this, leader);
  std::string form = SyncBytes(leader);
  // The memorabilia's count follows the highest chapter and the two 214-byte chapter states.
  size_t memoCount = 4 + 4 + 2 * 214;
  auto bigEndian = [](std::string& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) b[at + size_t(i)] = char(v >> (24 - 8 * i));
  };
  std::string tooMany = form;
  bigEndian(tooMany, memoCount, 126);
  std::string tooManyStates = form;
  bigEndian(tooManyStates, 4, 16);
  std::string hugeStates = form;
  bigEndian(hugeStates, 4, 0x7fffffff);
  const struct {
    std::string bytes;
    const char* notice;
  } kCases[] = {{tooMany, "lists 126 memorabilia, past the 125 it can hold"},
                {tooManyStates, "lists 16 chapter states"},
                {hugeStates, "chapter states"},
                {form.substr(0, form.size() - 3), "breaks off"},
                {std::string(), "breaks off"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.notice);
    StoryProgress* mirror = NewProgress(false);
    std::string before = SyncBytes(mirror);
    NoticeCatcher notices;
    SyncLoadBytes(mirror, c.bytes);
    EXPECT_TRUE(notices.Saw(c.notice)) << notices.Last();
    EXPECT_EQ(SyncBytes(mirror), before);
  }
}
