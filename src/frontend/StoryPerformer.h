// StoryPerformer: the set list and results object of story mode: the chosen chapter and song set
// (a chapter song, or the chapter challenge under the chapter's name) and the band's progress
// record the results go to. StoryPerformerLocal, on the band leader's console, makes the
// selections, records completed sets and sends its state to the other consoles;
// StoryPerformerRemote, on the other consoles, mirrors the leader into a record of its own that
// no profile owns, so it earns nothing and is never saved.
//
// Network form (big-endian): the set list's form (SetListForm), a 32-bit flag saying whether the
// progress record's own form follows, that form, then the chapter name and the song set. The
// record goes along only while it is unsaved or when bits 8 to 11 of the synchronisation ask for
// it; a received form is read whole and checked before the mirror takes any of it.
#pragma once

#include <vector>

#include "gameplay/GameplayTypes.h"
#include "gameplay/MetaPerformer.h"
#include "gameplay/Synchronizable.h"
#include "script/Object.h"

class BandUser;
class BandUserMgr;
class ChapterData;
class SongMgr;
class StoryChapter;
class StoryProgress;
class TqLabel;

class StoryPerformer : public MetaPerformer, public Synchronizable, public virtual Cvn::Object {
  OBJ_ABSTRACT_CLASS(StoryPerformer)

  // The sync bits of every selection change, and of a completed set.
  static constexpr unsigned kSelectionBits = 15;
  static constexpr unsigned kCompletedSetBits = 240;
  // Any of these asks for the record whether or not it is unsaved.
  static constexpr unsigned kRecordBits = 0xF00;

  StoryPerformer(ChapterData& chapters, SongMgr& songs, BandUserMgr& users, StoryProgress* progress);
  ~StoryPerformer() override {}

  virtual bool IsLocal() const = 0;
  bool HasWritePermission() const { return HasSyncPermission(); }
  virtual void CompleteChapterSongSet(int stars, int score, bool flag) {}
  virtual void HandleCurrentChapterVideoSeen() {}
  virtual void MarkCurrentChapterVenueIntroSeen() {}

  // Null when no chapter is selected.
  StoryChapter* CurChapter() const;
  Symbol CurSongSet() const { return mCurSongSet; }
  StoryProgress* GetProgress() const { return mProgress; }
  // The songs of the selected set.
  int NumSongs() const override { return int(mSongs.size()); }
  int NumCompleted() const override { return int(mCompleted.size()); }
  bool IsLastSong() const override { return NumCompleted() + 1 == NumSongs(); }
  bool InChapterChallenge() const { return mSongs.size() > 1; }
  Symbol FirstSong() const { return mSongs.empty() ? Symbol() : mSongs.front(); }
  // The first song, or "Set List" for a challenge.
  const char* SelectedSongName() const;
  // The venue chosen for the set, else that of the set's first song.
  Symbol GetVenue() const override;
  bool ShouldPlayVenueIntro() const;
  bool ShouldPlayVenueOutro() const;
  bool IsCurrentChapterUnplayed() const;
  bool IsCurrentSongFinale() const;
  int GetLastSetStars() const;
  int GetLastSetTotalStars() const;
  int GetLastSetScore() const;
  bool HasUnlocksFromLastSet() const;
  // The lowest difficulty among the participants (easy with none).
  Difficulty MinDifficulty() const;
  int MinDifficultySelect() const { return 0; }
  // The band is playing the story's last song.
  bool IsWinning() const;
  void ApplyStorySetCompleteTitle(TqLabel* label) const;
  void CheckForTetrune() const;

  // ---- The set list as gameplay asks ----
  // The empty symbol without a chapter, a set, or once every song of the set is completed.
  Symbol Song() const override;
  Symbol GetCompletedSong() const override;
  bool PartPlaysInSong(Symbol part) const override;
  bool IsNowUsingVocalHarmony() const override { return false; }
  bool GetNoSurge() const override;
  bool GetNoCrowdMeter() const override;
  bool GetNoBackFromBrink() const override;
  int GetWinMetric() const override;
  bool IsNoFailActive() const override { return false; }
  bool IsFirstSong() const override { return mCompleted.empty(); }
  PersistentGameData* GetPersistentGameData() const override;
  bool SongInSet(Symbol song) const override;
  void ResetSongs() override;
  void SelectSong(int index, Symbol song) override {}
  // The song ended with these stars: the set moves on.
  virtual void AdvanceSong(int stars);
  // The sum of the completed songs' stars, each counted as at most 5.
  int GetTotalStarsCapped() const;

  // A finished song's results (the band's users, its stars and scores): the song's own records,
  // then, after the set's last song, the set's.
  void CompleteSong(std::vector<BandUser*>& users, int stars, int score, int accumulatedScore, int longestStreak,
                    int totalStars, bool flag);

  // ---- Synchronisation ----
  void SyncSave(BinStream& s, unsigned int bits) const override {}
  void SyncLoad(BinStream& s, unsigned int bits) override {}

 protected:
  ChapterData& mChapterData;
  SongMgr& mSongMgr;
  BandUserMgr& mBandUsers;
  Symbol mCurChapter;
  Symbol mCurSongSet;
  StoryProgress* mProgress;
  Symbol mVenue;
  std::vector<Symbol> mSongs;
  std::vector<int> mCompleted;
};

class StoryPerformerLocal : public StoryPerformer {
  OBJ_CLASS_NAME(StoryPerformerLocal)

  // Selects the most recent chapter.
  StoryPerformerLocal(ChapterData& chapters, SongMgr& songs, BandUserMgr& users, StoryProgress* progress);

  bool IsLocal() const override { return true; }
  bool HasSyncPermission() const override { return true; }
  void SelectSong(int index, Symbol song) override;
  void AdvanceSong(int stars) override;
  // A null chapter clears the selection.
  void SetChapter(StoryChapter* chapter);
  // The first chapter not completed yet; once all are, the bonus chapter (or the last one when
  // there is none).
  void SelectMostRecentChapter();
  void SetCurrentSong(Symbol song);
  void SetCurrentChallenge(Symbol chapterName);
  // The current chapter's first song not played; else the current one when it is the chapter's,
  // else the chapter's first.
  void SelectDefaultChapterSong();
  // Among the completed chapters, the first whose challenge is not played; else the current
  // challenge when it is one of them, else the first chapter's.
  void SelectDefaultChapterChallenge();
  void ClearSongSet();
  void SelectVenue();
  // The set's last song ended with these stars and this score: the set goes to the record.
  void CompleteChapterSongSet(int stars, int score, bool flag) override;
  void HandleCurrentChapterVideoSeen() override;
  void MarkCurrentChapterVenueIntroSeen() override;

  void SyncSave(BinStream& s, unsigned int bits) const override;

 private:
  // Marks the bits and sends at once, so the other consoles follow before anything else happens.
  void SyncNow(unsigned int bits);
  DataNode OnSetChapter(DataArray* msg);
};

class StoryPerformerRemote : public StoryPerformer {
  OBJ_CLASS_NAME(StoryPerformerRemote)

  // Makes its mirror record from the story model's definitions.
  StoryPerformerRemote(ChapterData& chapters, SongMgr& songs, BandUserMgr& users);
  ~StoryPerformerRemote() override;

  bool IsLocal() const override { return false; }
  bool HasSyncPermission() const override { return false; }
  // The leader's form; one that breaks off or names what this story lacks is refused whole.
  void SyncLoad(BinStream& s, unsigned int bits) override;
  // The script command "update_meta_performer", then "update_story_display".
  void OnSynchronized(unsigned int bits) override;
};
