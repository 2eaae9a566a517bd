// StoryPerformer: the story's selections, the completed sets they record, and the leader's state
// sent to the other consoles.
#include "frontend/StoryPerformer.h"

#include <algorithm>

#include "frontend/AccomplishmentManager.h"
#include "frontend/MetaPerformer.h"
#include "frontend/ProfileMgr.h"
#include "frontend/Story.h"
#include "frontend/shell/TqLabel.h"
#include "gameplay/BandUser.h"
#include "gameplay/BandUserMgr.h"
#include "gameplay/Game.h"
#include "gameplay/SongMgr.h"
#include "gameplay/SyncStore.h"
#include "platform/Debug.h"
#include "script/DataArray.h"
#include "script/Dir.h"
#include "util/BinStream.h"

namespace {
// What gameplay carries from one song of a chapter challenge to the next.
PersistentGameData sPersistentGameData;

// A script function of the game's data ("func"), when the data defines it.
void RunScript(const char* command) {
  Cvn::Object* f = ObjectDir::sMainDir ? ObjectDir::sMainDir->Find<Cvn::Object>(command, false) : nullptr;
  // A function the data does not define is skipped without a notice.
  if (!f) return;
  DataArrayPtr msg;
  msg->Insert(0, DataNode(Symbol(command)));
  f->Handle(msg.Ptr(), false);
}
}  // namespace

// The chapters, songs and users are held by reference and must outlive the performer. The record
// is a plain pointer that may be null, so the methods here test it before use.
StoryPerformer::StoryPerformer(ChapterData& chapters, SongMgr& songs, BandUserMgr& users, StoryProgress* progress)
    : Synchronizable(""), mChapterData(chapters), mSongMgr(songs), mBandUsers(users), mProgress(progress) {}

// The chapter is kept by name and looked up at each call, so callers must expect null when no
// chapter is set.
StoryChapter* StoryPerformer::CurChapter() const {
  return mCurChapter.Null() ? nullptr : Story::FindChapter(mChapterData, mCurChapter);
}

const char* StoryPerformer::SelectedSongName() const {
  if (mSongs.size() >= 2) return "Set List";
  return mSongs.empty() ? "" : mSongs.front().Str();
}

// A venue that has been set wins; otherwise the first song of the set decides, and an empty set
// has none.
Symbol StoryPerformer::GetVenue() const {
  if (!mVenue.Null()) return mVenue;
  return mSongs.empty() ? Symbol() : mSongMgr.Venue(mSongs.front());
}

// In a challenge the intro belongs to the first song and is dropped after a restart. Otherwise the
// chapter must lie beyond the highest completed one and its intro be unseen: with 2 completed,
// chapter 3 qualifies and chapter 2 does not.
bool StoryPerformer::ShouldPlayVenueIntro() const {
  if (InChapterChallenge()) {
    if (TheGame && TheGame->RestartedOnce()) return false;
    return IsFirstSong();
  }
  StoryChapter* chapter = CurChapter();
  if (!chapter || !mProgress) return false;
  return chapter->ChapterNumber() > mProgress->GetHighestCompletedChapter() &&
         !mProgress->HasSeenChapterVenueIntro(chapter->ChapterNumber());
}

// Outside a challenge the outro plays when the current song is the one song of the chapter still
// unplayed. With five songs and four played, only the fifth gets it; with two unplayed, neither
// does.
bool StoryPerformer::ShouldPlayVenueOutro() const {
  if (InChapterChallenge()) return IsLastSong();
  StoryChapter* chapter = CurChapter();
  if (!chapter || !mProgress) return false;
  int unplayed = 0;
  Symbol last;
  for (Symbol s : chapter->Songs()) {
    if (!mProgress->IsChapterSongPlayed(chapter, s)) {
      unplayed++;
      last = s;
    }
  }
  return unplayed == 1 && last == Song();
}

bool StoryPerformer::IsCurrentChapterUnplayed() const {
  StoryChapter* chapter = CurChapter();
  return chapter && mProgress && mProgress->IsChapterUnplayed(chapter);
}

bool StoryPerformer::IsCurrentSongFinale() const { return mProgress && mProgress->GetLastSetFinishedStory(); }
int StoryPerformer::GetLastSetStars() const { return mProgress ? mProgress->GetLastSetStars() : 0; }
int StoryPerformer::GetLastSetTotalStars() const { return mProgress ? mProgress->GetLastSetTotalStars() : 0; }
int StoryPerformer::GetLastSetScore() const { return mProgress ? mProgress->GetLastSetScore() : 0; }
bool StoryPerformer::HasUnlocksFromLastSet() const { return mProgress && mProgress->GetLastSetNumUnlocks() > 0; }

// The lowest difficulty among the participating players, which relies on the enum running from
// easy upwards; easy when nobody takes part.
Difficulty StoryPerformer::MinDifficulty() const {
  std::vector<BandUser*> players;
  mBandUsers.GetParticipatingBandUsers(players);
  if (players.empty()) return kDifficultyEasy;
  Difficulty lowest = players[0]->GetDifficulty();
  for (BandUser* u : players) lowest = std::min(lowest, u->GetDifficulty());
  return lowest;
}

// True while the band plays what can be the last open song of the last numbered chapter. With 8
// chapters, chapter 7 fails the number test; in chapter 8 at most one song may be unplayed, and
// the current set must not have been played.
bool StoryPerformer::IsWinning() const {
  if (InChapterChallenge()) return false;
  StoryChapter* chapter = CurChapter();
  if (!chapter || !mProgress || chapter->ChapterNumber() < int(mChapterData.mChapters.size())) return false;
  int unplayed = 0;
  for (Symbol s : chapter->Songs()) unplayed += mProgress->IsChapterSongPlayed(chapter, s) ? 0 : 1;
  return unplayed <= 1 && !mProgress->IsChapterSongPlayed(chapter, mCurSongSet);
}

void StoryPerformer::ApplyStorySetCompleteTitle(TqLabel* label) const {
  static const Symbol kComplete("story_chapter_challengecomplete");
  if (!label) return;
  if (InChapterChallenge()) {
    StoryLabelFmt(label, {DataNode(kComplete), DataNode(mCurChapter)});
  } else {
    label->SetSongName(FirstSong());
  }
}

void StoryPerformer::CheckForTetrune() const {
  if (mBandUsers.GetNumParticipants() == 4 && TheAccomplishmentMgr) {
    TheAccomplishmentMgr->EarnAccomplishmentForAllParticipants(Symbol("acc_tetrune"));
  }
}

// The number of completed songs is the index of the current one: with three songs and one
// completed, it is mSongs[1]. The answer is empty without a chapter and once the whole set is
// completed.
Symbol StoryPerformer::Song() const {
  if (mCurChapter.Null() || mCompleted.size() >= mSongs.size()) return Symbol();
  return mSongs[mCompleted.size()];
}

// The song before the current one: with two completed, mSongs[1]. The size test keeps the index
// inside the set.
Symbol StoryPerformer::GetCompletedSong() const {
  return mCompleted.empty() || mCompleted.size() > mSongs.size() ? Symbol() : mSongs[mCompleted.size() - 1];
}

bool StoryPerformer::PartPlaysInSong(Symbol part) const { return mSongMgr.PartPlaysInSong(Song(), part); }

bool StoryPerformer::GetNoSurge() const { return CurChapter() && CurChapter()->GetNoSurge(); }
bool StoryPerformer::GetNoCrowdMeter() const { return CurChapter() && CurChapter()->GetNoCrowdMeter(); }
bool StoryPerformer::GetNoBackFromBrink() const { return CurChapter() && CurChapter()->GetNoBackFromBrink(); }
int StoryPerformer::GetWinMetric() const { return CurChapter() ? CurChapter()->GetWinMetric() : 0; }

// One store serves the whole program, and it is handed out only during a chapter challenge; a
// single song carries nothing over.
PersistentGameData* StoryPerformer::GetPersistentGameData() const {
  return InChapterChallenge() ? &sPersistentGameData : nullptr;
}

bool StoryPerformer::SongInSet(Symbol song) const { return std::find(mSongs.begin(), mSongs.end(), song) != mSongs.end(); }

void StoryPerformer::ResetSongs() {
  mSongs.clear();
  mCompleted.clear();
}

// Stars are added in song order, and the length of this list is what moves Song() on. Once the set
// is full, further calls change nothing.
void StoryPerformer::AdvanceSong(int stars) {
  if (NumCompleted() < NumSongs()) mCompleted.push_back(stars);
}

// Each song counts for at most 5 stars, so 6, 4 and 5 give 14.
int StoryPerformer::GetTotalStarsCapped() const {
  int total = 0;
  for (int stars : mCompleted) total += std::min(stars, 5);
  return total;
}

// Records one finished song and, after the last, the whole set. It must run before AdvanceSong for
// that song: Song() still has to name it, and its stars must not yet be in mCompleted, or a
// challenge would count them twice.
void StoryPerformer::CompleteSong(std::vector<BandUser*>& users, int stars, int score, int accumulatedScore,
                                  int longestStreak, int totalStars, bool flag) {
  // The song's own records go through the set list's one recorder of results.
  QuickplayPerformer& results = TheQuickplayPerformer();
  const Symbol song = Song();
  if (mSongMgr.IsUnlockable(song)) TheFrontEndProfileMgr.UnlockSong(song);
  results.PotentiallyUpdateLeaderboards(users, flag, song, score, stars);
  results.UpdateAccomplishmentProgressForSong(song);
  // Every song gets its own records above, but the set's records wait for its last song.
  if (!IsLastSong()) return;
  int setStars = stars;
  if (InChapterChallenge()) {
    // The stars of the song just finished are added to those of the earlier ones. With 5 and 4
    // already recorded and 3 now, below the cap, the set gets 12.
    setStars = std::min(stars, StoryChapter::MaxStarsPerSong()) + GetTotalStarsCapped();
    results.PotentiallyUpdateLeaderboards(users, flag, mCurSongSet, accumulatedScore, setStars);
    results.UpdateAccomplishmentProgressForSong(mCurSongSet);
  }
  CompleteChapterSongSet(setStars, accumulatedScore, flag);
}

BEGIN_HANDLERS(StoryPerformer)
  HANDLE_EXPR(is_local, IsLocal() ? 1 : 0)
  HANDLE_EXPR(num_completed, NumCompleted())
  HANDLE_EXPR(should_play_venue_intro, ShouldPlayVenueIntro() ? 1 : 0)
  HANDLE_ACTION(handle_venue_intro_seen, MarkCurrentChapterVenueIntroSeen())
  HANDLE_EXPR(should_play_venue_outro, ShouldPlayVenueOutro() ? 1 : 0)
  HANDLE_EXPR(is_current_song_finale, IsCurrentSongFinale() ? 1 : 0)
  HANDLE_EXPR(is_current_chapter_unplayed, IsCurrentChapterUnplayed() ? 1 : 0)
  HANDLE_EXPR(chapter_songset_stars, GetLastSetStars())
  HANDLE_EXPR(chapter_songset_total_stars, GetLastSetTotalStars())
  HANDLE_EXPR(chapter_songset_score, GetLastSetScore())
  HANDLE_EXPR(has_write_permission, HasWritePermission() ? 1 : 0)
  HANDLE_EXPR(has_set_unlocks, HasUnlocksFromLastSet() ? 1 : 0)
  HANDLE_ACTION(apply_story_set_complete_title, ApplyStorySetCompleteTitle(_msg->Obj<TqLabel>(2)))
  HANDLE_EXPR(in_chapter_challenge, InChapterChallenge() ? 1 : 0)
  HANDLE_EXPR(get_current_songset, mCurSongSet)
  HANDLE_EXPR(selected_song_name, SelectedSongName())
  HANDLE_ACTION(check_for_tetrune, CheckForTetrune())
  HANDLE_EXPR(song, Song())
  HANDLE_EXPR(num_songs, NumSongs())
END_HANDLERS

BEGIN_PROPSYNCS(StoryPerformer)
END_PROPSYNCS

// ---- The leader's performer ---------------------------------------------------------------------

StoryPerformerLocal::StoryPerformerLocal(ChapterData& chapters, SongMgr& songs, BandUserMgr& users,
                                         StoryProgress* progress)
    : StoryPerformer(chapters, songs, users, progress) {
  // Picks a chapter at once from the record's progress, so the screens need not choose one first.
  SelectMostRecentChapter();
}

// Marks the bits first and then polls the store, so the change need not wait for the next regular
// poll. Setters that call only SetSyncDirty leave the sending to a later poll.
void StoryPerformerLocal::SyncNow(unsigned int bits) {
  SetSyncDirty(bits);
  if (TheSyncStore) TheSyncStore->Poll();
}

// Replaces one song in place; the set's length and the stars already recorded stay as they are.
void StoryPerformerLocal::SelectSong(int index, Symbol song) {
  if (index < 0 || index >= int(mSongs.size())) return;
  mSongs[size_t(index)] = song;
  SetSyncDirty(kSelectionBits);
}

void StoryPerformerLocal::AdvanceSong(int stars) {
  StoryPerformer::AdvanceSong(stars);
  SetSyncDirty(kSelectionBits);
}

// Stores only the name; null clears it. The song set is not touched, so callers that change
// chapter and set together must do both.
void StoryPerformerLocal::SetChapter(StoryChapter* chapter) {
  mCurChapter = chapter ? chapter->ChapterName() : Symbol();
  SetSyncDirty(kSelectionBits);
}

void StoryPerformerLocal::SelectMostRecentChapter() {
  const std::vector<StoryChapter*>& chapters = mChapterData.mChapters;
  int highest = mProgress ? mProgress->GetHighestCompletedChapter() : 0;
  int n = int(chapters.size());
  // The completed count doubles as the index of the next chapter: with 2 completed, index 2 is the
  // third chapter. Once it reaches the number of chapters, the bonus chapter is taken if it has a
  // name, else the last numbered one.
  if (highest >= n) {
    StoryChapter* bonus = mChapterData.mBonusChapter;
    SetChapter(bonus && !bonus->ChapterName().Null() ? bonus : (n > 0 ? chapters.back() : nullptr));
  } else {
    SetChapter(chapters[size_t(std::max(highest, 0))]);
  }
}

// Makes a set of one song. All tests come before the first change, so a refused song leaves the
// earlier selection whole.
void StoryPerformerLocal::SetCurrentSong(Symbol song) {
  StoryChapter* chapter = CurChapter();
  // In the bonus chapter, a song the record holds as an unlocked bonus is accepted even when the
  // chapter's own list lacks it.
  const bool bonusSong = chapter && chapter->IsBonusChapter() && mProgress && mProgress->IsBonusSongUnlocked(song);
  if (!chapter || !(chapter->HasSong(song) || bonusSong)) {
    TheDebug.Notify(kNoticeStory, "%s is not a song of the chapter %s", song.Str(), mCurChapter.Str());
    return;
  }
  if (!mSongMgr.HasSong(song)) {
    TheDebug.Notify(kNoticeStory, "the chapter %s names %s, which the song library does not have", mCurChapter.Str(),
                    song.Str());
    return;
  }
  // For a single song the set's name is the song itself; for a challenge it is the chapter's name.
  mCurSongSet = song;
  // Emptying the completed list along with the songs puts Song() back at index 0.
  ResetSongs();
  mSongs.push_back(song);
  if (mProgress) mProgress->ClearLastSetState();
  SyncNow(kSelectionBits);
}

void StoryPerformerLocal::SetCurrentChallenge(Symbol chapterName) {
  StoryChapter* chapter = Story::FindChapter(mChapterData, chapterName);
  // The found chapter's name is compared with the one asked for, so a lookup that answers with
  // another chapter is refused too.
  if (!chapter || chapter->IsBonusChapter() || chapter->ChapterName() != chapterName) {
    TheDebug.Notify(kNoticeStory, "the story has no chapter challenge %s", chapterName.Str());
    return;
  }
  if (chapter->NumSongs() == 0) {
    TheDebug.Notify(kNoticeStory, "the chapter %s has no songs, so no challenge", chapterName.Str());
    return;
  }
  // Every song is checked before anything is changed: one missing song refuses the whole challenge
  // and the earlier set stays.
  for (Symbol s : chapter->Songs()) {
    if (!mSongMgr.HasSong(s)) {
      TheDebug.Notify(kNoticeStory, "the chapter %s names %s, which the song library does not have; no challenge",
                      chapterName.Str(), s.Str());
      return;
    }
  }
  SetChapter(chapter);
  mCurSongSet = chapterName;
  ResetSongs();
  mSongs = chapter->Songs();
  if (mProgress) mProgress->ClearLastSetState();
  SyncNow(kSelectionBits);
}

// Takes the first unplayed song in chapter order, or simply the first song without a record.
void StoryPerformerLocal::SelectDefaultChapterSong() {
  StoryChapter* chapter = CurChapter();
  if (!chapter) return;
  for (Symbol s : chapter->Songs()) {
    if (!mProgress || !mProgress->IsChapterSongPlayed(chapter, s)) {
      SetCurrentSong(s);
      return;
    }
  }
  // With every song played, a current choice that belongs to this chapter is kept; otherwise the
  // first song is taken.
  if (chapter->HasSong(mCurSongSet)) return;
  if (chapter->NumSongs() > 0) SetCurrentSong(chapter->GetSong(0));
}

void StoryPerformerLocal::SelectDefaultChapterChallenge() {
  const int highest = mProgress ? mProgress->GetHighestCompletedChapter() : 0;
  const std::vector<StoryChapter*>& chapters = mChapterData.mChapters;
  // Only completed chapters offer their challenge: with 3 completed of 8, indexes 0 to 2 are
  // searched. Without a record n is at most 0, so the loop below never reaches the null mProgress.
  const int n = std::min(highest, int(chapters.size()));
  for (int i = 0; i < n; i++) {
    if (!mProgress->IsChapterChallengePlayed(chapters[size_t(i)]->ChapterName())) {
      SetCurrentChallenge(chapters[size_t(i)]->ChapterName());
      return;
    }
  }
  // When all of these challenges have been played, a current set that is one of them is kept.
  for (int i = 0; i < n; i++) {
    if (chapters[size_t(i)]->ChapterName() == mCurSongSet) return;
  }
  // The first chapter's challenge is the last resort, and also the answer when no chapter is
  // completed yet.
  if (!chapters.empty()) SetCurrentChallenge(chapters[0]->ChapterName());
}

// The chapter and the venue stay selected; only the set and its recorded stars go.
void StoryPerformerLocal::ClearSongSet() {
  mCurSongSet = Symbol();
  ResetSongs();
}

// Fixes the venue of the first song, which GetVenue then answers even if the songs change later,
// until this is called again. With no songs it clears the venue.
void StoryPerformerLocal::SelectVenue() { mVenue = mSongs.empty() ? Symbol() : mSongMgr.Venue(mSongs.front()); }

void StoryPerformerLocal::CompleteChapterSongSet(int stars, int score, bool flag) {
  if (!mProgress) return;
  // The result is recorded against the chapter that was played, so this must come before the
  // selection moves on.
  mProgress->HandleCompleteSongSet(CurChapter(), mCurSongSet, stars, score, MinDifficulty(),
                                   mBandUsers.GetNumParticipants(), NumSongs(), flag);
  // Reads the completed count that the record has just updated, so finishing a chapter moves the
  // selection to the next one.
  if (mProgress->GetLastSetFinishedChapter()) SelectMostRecentChapter();
  SyncNow(kCompletedSetBits);
}

void StoryPerformerLocal::HandleCurrentChapterVideoSeen() {
  StoryChapter* chapter = CurChapter();
  if (!chapter || !mProgress) return;
  mProgress->UnlockMedia(chapter->Video());
  mProgress->MarkChapterVideoAsSeen(chapter->ChapterNumber());
}

void StoryPerformerLocal::MarkCurrentChapterVenueIntroSeen() {
  StoryChapter* chapter = CurChapter();
  if (!chapter || !mProgress) return;
  mProgress->MarkChapterVenueIntroAsSeen(chapter->ChapterNumber());
  SetSyncDirty(kSelectionBits);
}

// Writes the list form, a 0 or 1, the record if that is 1, then the chapter and the set.
// StoryPerformerRemote::SyncLoad reads the same order, so both must change together.
void StoryPerformerLocal::SyncSave(BinStream& s, unsigned int bits) const {
  // Sends GetVenue() rather than mVenue, so the other consoles receive the first song's venue when
  // none was set.
  SetListForm{GetVenue(), mSongs, mCompleted, false, false}.Save(s);
  // The record goes along only when it has unsent changes or the bits ask for it.
  const bool record = mProgress && (mProgress->IsDirtySave() || (bits & kRecordBits) != 0);
  s << int32_t(record ? 1 : 0);
  if (record) mProgress->SyncSave(s);
  s << mCurChapter << mCurSongSet;
}

DataNode StoryPerformerLocal::OnSetChapter(DataArray* msg) {
  // The script's argument is element 2; if it is absent or not an object, the chapter is cleared.
  SetChapter(msg->Size() > 2 && msg->Type(2) == kDataObject ? msg->Obj<StoryChapter>(2) : nullptr);
  return DataNode(0);
}

BEGIN_HANDLERS(StoryPerformerLocal)
  HANDLE_ACTION(set_sync_dirty, SetSyncDirty(unsigned(_msg->Int(2))))
  HANDLE_ACTION(set_song, SetCurrentSong(_msg->Sym(2)))
  HANDLE(set_chapter, OnSetChapter)
  HANDLE_ACTION(select_most_recent_chapter, SelectMostRecentChapter())
  HANDLE_ACTION(select_venue, SelectVenue())
  HANDLE_ACTION(select_default_chapter_song, SelectDefaultChapterSong())
  HANDLE_ACTION(select_default_chapter_challenge, SelectDefaultChapterChallenge())
  HANDLE_ACTION(clear_song_set, ClearSongSet())
  HANDLE_SUPERCLASS(StoryPerformer)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(StoryPerformerLocal)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS

// ---- The other consoles' performer --------------------------------------------------------------

StoryPerformerRemote::StoryPerformerRemote(ChapterData& chapters, SongMgr& songs, BandUserMgr& users)
    : StoryPerformer(chapters, songs, users, nullptr) {
  // A remote performer keeps its own copy of the leader's record, filled by SyncLoad. Without a
  // story it stays null, and the getters answer 0 or false.
  if (TheStory) {
    mProgress = new StoryProgress(chapters, TheStory->GetMemorabiliaMap(), TheStory->GetSymbolToMemosMap(),
                                  TheStory->GetPrizesMap(), users, songs);
  }
}

// The record was made by this class, so it is deleted here; the base class leaves the pointer
// alone.
StoryPerformerRemote::~StoryPerformerRemote() { delete mProgress; }

// Reads the leader's whole form into locals and checks it before changing any member, so a form
// that breaks off or names something unknown leaves the earlier state whole.
void StoryPerformerRemote::SyncLoad(BinStream& s, unsigned int bits) {
  auto refuse = [](const char* what) {
    TheDebug.Notify(kNoticeStory, "the story leader's form %s; it is not taken", what);
  };
  SetListForm list;
  if (!list.Load(s, "story performer")) return;
  int32_t hasRecord = 0;
  s >> hasRecord;
  // Any flag but 0 or 1 means the stream is out of step, and reading on would take other bytes for
  // the record.
  if (s.Fail() || (hasRecord != 0 && hasRecord != 1)) return refuse("breaks off before its record");
  StoryProgress::PeerForm record;
  if (hasRecord && !StoryProgress::ReadSync(s, record)) return;
  Symbol chapter, set;
  s >> chapter >> set;
  if (s.Fail()) return refuse("breaks off after its record");
  StoryChapter* c = chapter.Null() ? nullptr : Story::FindChapter(mChapterData, chapter);
  if (!chapter.Null() && (!c || c->ChapterName() != chapter)) return refuse("names a chapter this story lacks");
  StoryChapter* named = set.Null() ? nullptr : Story::FindChapter(mChapterData, set);
  // A set may be empty, a chapter's name for a challenge, or a song of this console's library.
  const bool known = set.Null() || (named && named->ChapterName() == set) || mSongMgr.HasSong(set);
  if (!known) return refuse("names a song set this story lacks");
  // From here on nothing can refuse the form. Without a record in it, the one taken earlier stays.
  if (hasRecord && mProgress) mProgress->TakeSync(record);
  mVenue = list.mVenue;
  mSongs = std::move(list.mSongs);
  mCompleted = std::move(list.mCompleted);
  mCurChapter = chapter;
  mCurSongSet = set;
}

// Runs after the new state is in place, so the scripts redraw from it, whichever bits were sent.
void StoryPerformerRemote::OnSynchronized(unsigned int bits) {
  RunScript("update_meta_performer");
  RunScript("update_story_display");
}

BEGIN_HANDLERS(StoryPerformerRemote)
  HANDLE_SUPERCLASS(StoryPerformer)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(StoryPerformerRemote)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
