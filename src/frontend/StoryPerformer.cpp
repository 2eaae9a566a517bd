// StoryPerformer: the story's selections and the completed sets they record.
#include "frontend/StoryPerformer.h"

#include <algorithm>

#include "frontend/Story.h"
#include "gameplay/BandUser.h"
#include "gameplay/BandUserMgr.h"
#include "gameplay/SongMgr.h"
#include "platform/Debug.h"

StoryPerformer::StoryPerformer(ChapterData& chapters, SongMgr& songs, BandUserMgr& users, StoryProgress* progress)
    : mChapterData(chapters), mSongMgr(songs), mBandUsers(users), mProgress(progress) {}

StoryChapter* StoryPerformer::CurChapter() const {
  return mCurChapter.Null() ? nullptr : Story::FindChapter(mChapterData, mCurChapter);
}

Symbol StoryPerformer::GetVenue() const { return mSongs.empty() ? Symbol() : mSongMgr.Venue(mSongs.front()); }

bool StoryPerformer::ShouldPlayVenueIntro() const {
  if (InChapterChallenge()) return IsFirstSong();
  StoryChapter* chapter = CurChapter();
  if (!chapter || !mProgress) return false;
  return chapter->ChapterNumber() > mProgress->GetHighestCompletedChapter() &&
         !mProgress->HasSeenChapterVenueIntro(chapter->ChapterNumber());
}

Symbol StoryPerformer::Song() const {
  if (mCurChapter.Null() || mNumCompleted >= int(mSongs.size())) return Symbol();
  return mSongs[size_t(mNumCompleted)];
}

bool StoryPerformer::PartPlaysInSong(Symbol part) const { return mSongMgr.PartPlaysInSong(Song(), part); }

bool StoryPerformer::GetNoSurge() const { return CurChapter() && CurChapter()->GetNoSurge(); }
bool StoryPerformer::GetNoCrowdMeter() const { return CurChapter() && CurChapter()->GetNoCrowdMeter(); }
bool StoryPerformer::GetNoBackFromBrink() const { return CurChapter() && CurChapter()->GetNoBackFromBrink(); }
int StoryPerformer::GetWinMetric() const { return CurChapter() ? CurChapter()->GetWinMetric() : 0; }

bool StoryPerformer::SongInSet(Symbol song) const { return std::find(mSongs.begin(), mSongs.end(), song) != mSongs.end(); }

void StoryPerformer::ResetSongs() {
  mSongs.clear();
  mNumCompleted = 0;
}

BEGIN_HANDLERS(StoryPerformer)
  HANDLE_EXPR(is_local, IsLocal() ? 1 : 0)
  HANDLE_EXPR(get_current_songset, mCurSongSet)
  HANDLE_EXPR(in_chapter_challenge, InChapterChallenge() ? 1 : 0)
  HANDLE_EXPR(num_completed, mNumCompleted)
END_HANDLERS

BEGIN_PROPSYNCS(StoryPerformer)
END_PROPSYNCS

StoryPerformerLocal::StoryPerformerLocal(ChapterData& chapters, SongMgr& songs, BandUserMgr& users,
                                         StoryProgress* progress)
    : StoryPerformer(chapters, songs, users, progress) {
  SelectMostRecentChapter();
}

void StoryPerformerLocal::SelectSong(int index, Symbol song) {
  if (index < 0 || index >= int(mSongs.size())) return;
  mSongs[size_t(index)] = song;
}

void StoryPerformerLocal::SetChapter(StoryChapter* chapter) { mCurChapter = chapter ? chapter->ChapterName() : Symbol(); }

void StoryPerformerLocal::SelectMostRecentChapter() {
  const std::vector<StoryChapter*>& chapters = mChapterData.mChapters;
  int highest = mProgress ? mProgress->GetHighestCompletedChapter() : 0;
  int n = int(chapters.size());
  if (highest >= n) {
    StoryChapter* bonus = mChapterData.mBonusChapter;
    SetChapter(bonus && !bonus->ChapterName().Null() ? bonus : (n > 0 ? chapters.back() : nullptr));
  } else {
    SetChapter(chapters[size_t(std::max(highest, 0))]);
  }
}

void StoryPerformerLocal::SetCurrentSong(Symbol song) {
  StoryChapter* chapter = CurChapter();
  if (!chapter || !chapter->HasSong(song)) {
    TheDebug.Notify(kNoticeStory, "%s is not a song of the chapter %s", song.Str(), mCurChapter.Str());
    return;
  }
  mCurSongSet = song;
  ResetSongs();
  mSongs.push_back(song);
  if (mProgress) mProgress->ClearLastSetState();
}

void StoryPerformerLocal::SetCurrentChallenge(Symbol chapterName) {
  StoryChapter* chapter = Story::FindChapter(mChapterData, chapterName);
  if (!chapter || chapter->IsBonusChapter()) {
    TheDebug.Notify(kNoticeStory, "the story has no chapter challenge %s", chapterName.Str());
    return;
  }
  SetChapter(chapter);
  mCurSongSet = chapterName;
  ResetSongs();
  mSongs = chapter->Songs();
  if (mProgress) mProgress->ClearLastSetState();
}

void StoryPerformerLocal::CompleteChapterSongSet(int stars, int score, bool flag) {
  if (!mProgress) return;
  std::vector<BandUser*> players;
  mBandUsers.GetParticipatingBandUsers(players);
  Difficulty lowest = kDifficultyEasy;
  for (size_t i = 0; i < players.size(); i++) {
    Difficulty d = players[i]->GetDifficulty();
    if (i == 0 || d < lowest) lowest = d;
  }
  mProgress->HandleCompleteSongSet(CurChapter(), mCurSongSet, stars, score, lowest, mBandUsers.GetNumParticipants(),
                                   NumSongs(), flag);
  if (mProgress->GetLastSetFinishedChapter()) SelectMostRecentChapter();
}

void StoryPerformerLocal::HandleCurrentChapterVideoSeen() {
  StoryChapter* chapter = CurChapter();
  if (!chapter || !mProgress) return;
  mProgress->UnlockMedia(chapter->Video());
  mProgress->MarkChapterVideoAsSeen(chapter->ChapterNumber());
}

BEGIN_HANDLERS(StoryPerformerLocal)
  HANDLE_ACTION(select_most_recent_chapter, SelectMostRecentChapter())
  HANDLE_ACTION(set_song, SetCurrentSong(_msg->Sym(2)))
  HANDLE_SUPERCLASS(StoryPerformer)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(StoryPerformerLocal)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS

StoryPerformerRemote::StoryPerformerRemote(ChapterData& chapters, SongMgr& songs, BandUserMgr& users)
    : StoryPerformer(chapters, songs, users, nullptr) {
  if (TheStory) {
    mProgress = new StoryProgress(chapters, TheStory->GetMemorabiliaMap(), TheStory->GetSymbolToMemosMap(),
                                  TheStory->GetPrizesMap(), users, songs);
  }
}

StoryPerformerRemote::~StoryPerformerRemote() { delete mProgress; }

BEGIN_HANDLERS(StoryPerformerRemote)
  HANDLE_SUPERCLASS(StoryPerformer)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(StoryPerformerRemote)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
