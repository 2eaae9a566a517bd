// StoryPerformer: the set list and results object of story mode: the chosen chapter and song set
// (a chapter song, or the chapter challenge under the chapter's name) and the band's progress
// record the results go to. StoryPerformerLocal, on the band leader's console, makes the
// selections and records completed sets; StoryPerformerRemote, on the other consoles, mirrors the
// leader and holds a record of its own that no profile owns. Until the story's screens and the
// synchronisation between consoles are built, this is the part the story model asks for.
#pragma once

#include <vector>

#include "gameplay/MetaPerformer.h"
#include "script/Object.h"

class BandUserMgr;
class ChapterData;
class SongMgr;
class StoryChapter;
class StoryProgress;

class StoryPerformer : public MetaPerformer, public virtual Cvn::Object {
  OBJ_ABSTRACT_CLASS(StoryPerformer)

  StoryPerformer(ChapterData& chapters, SongMgr& songs, BandUserMgr& users, StoryProgress* progress);
  ~StoryPerformer() override {}

  virtual bool IsLocal() const = 0;
  virtual void CompleteChapterSongSet(int stars, int score, bool flag) {}
  virtual void HandleCurrentChapterVideoSeen() {}

  // Null when no chapter is selected.
  StoryChapter* CurChapter() const;
  Symbol CurSongSet() const { return mCurSongSet; }
  StoryProgress* GetProgress() const { return mProgress; }
  // The songs of the selected set.
  int NumSongs() const override { return int(mSongs.size()); }
  int NumCompleted() const override { return mNumCompleted; }
  bool InChapterChallenge() const { return mSongs.size() > 1; }
  Symbol FirstSong() const { return mSongs.empty() ? Symbol() : mSongs.front(); }
  // The venue of the set's first song.
  Symbol GetVenue() const override;
  bool ShouldPlayVenueIntro() const;

  // ---- The set list as gameplay asks ----
  // The empty symbol without a chapter, a set, or once every song of the set is completed.
  Symbol Song() const override;
  bool PartPlaysInSong(Symbol part) const override;
  bool IsNowUsingVocalHarmony() const override { return false; }
  bool GetNoSurge() const override;
  bool GetNoCrowdMeter() const override;
  bool GetNoBackFromBrink() const override;
  int GetWinMetric() const override;
  bool IsNoFailActive() const override { return false; }
  bool IsFirstSong() const override { return mNumCompleted == 0; }
  bool SongInSet(Symbol song) const override;
  void ResetSongs() override;
  void SelectSong(int index, Symbol song) override {}

 protected:
  ChapterData& mChapterData;
  SongMgr& mSongMgr;
  BandUserMgr& mBandUsers;
  Symbol mCurChapter;
  Symbol mCurSongSet;
  StoryProgress* mProgress;
  std::vector<Symbol> mSongs;
  int mNumCompleted = 0;
};

class StoryPerformerLocal : public StoryPerformer {
  OBJ_CLASS_NAME(StoryPerformerLocal)

  // Selects the most recent chapter.
  StoryPerformerLocal(ChapterData& chapters, SongMgr& songs, BandUserMgr& users, StoryProgress* progress);

  bool IsLocal() const override { return true; }
  void SelectSong(int index, Symbol song) override;
  // A null chapter clears the selection.
  void SetChapter(StoryChapter* chapter);
  // The first chapter not completed yet; once all are, the bonus chapter (or the last one when
  // there is none).
  void SelectMostRecentChapter();
  void SetCurrentSong(Symbol song);
  void SetCurrentChallenge(Symbol chapterName);
  // The set's last song ended with these stars and this score: the set goes to the record.
  void CompleteChapterSongSet(int stars, int score, bool flag) override;
  void HandleCurrentChapterVideoSeen() override;
};

class StoryPerformerRemote : public StoryPerformer {
  OBJ_CLASS_NAME(StoryPerformerRemote)

  // Makes its mirror record from the story model's definitions.
  StoryPerformerRemote(ChapterData& chapters, SongMgr& songs, BandUserMgr& users);
  ~StoryPerformerRemote() override;

  bool IsLocal() const override { return false; }
};
