// StoryProgress: one band's progress through the story: the song sets played in each chapter with
// their best stars, difficulty and players, the highest completed chapter, the unlocked
// memorabilia, prizes, bonus songs and media, the unlocks not yet looked at, the hints shown, the
// band's creation date and last change, and what the last completed set did (LastSetState).
//
// Two forms: the fixed-size record of the save file (22,756 bytes from save version 47 on, 30,864
// before, whatever the record holds: every list is padded to its capacity, and nothing past a
// capacity is ever taken in, see AddBounded), and the variable-size form the leader's story
// performer sends the other consoles, whose counts are bounded by the same capacities before
// anything is read into the record.
#pragma once

#include <cstring>
#include <functional>
#include <set>
#include <unordered_map>
#include <vector>

#include "util/FixedSizeSaveable.h"
#include "frontend/StorySavable.h"
#include "gameplay/GameplayTypes.h"
#include "platform/DateTime.h"
#include "util/String.h"
#include "util/SymbolOrder.h"

class BandUserMgr;
class ChapterData;
class LocalBandUser;
class SongMgr;
class StoryChapter;
class StoryHint;
class StoryMemorabilia;
class StoryPrize;

// Symbol sets are kept in the order of their texts (SymbolTextLess), so a record's saved bytes do
// not depend on where the symbols happen to be stored.
typedef std::set<Symbol, SymbolTextLess> StorySymbolSet;

struct SymbolHash {
  size_t operator()(Symbol s) const { return std::hash<const char*>()(s.Str()); }
};
typedef std::unordered_map<Symbol, StoryMemorabilia*, SymbolHash> MemorabiliaMap;
typedef std::unordered_map<Symbol, StoryPrize*, SymbolHash> PrizeMap;
typedef std::unordered_map<Symbol, std::vector<Symbol>*, SymbolHash> SymbolToMemosMap;

// One chapter's played song sets (a chapter song, or the challenge under the chapter's name).
class ChapterState : public FixedSizeSaveable {
 public:
  static constexpr int kMaxSongSets = 10;

  class SongSetState : public FixedSizeSaveable {
   public:
    static constexpr int kSaveSize = 16;
    SongSetState() {}
    SongSetState(int id, int stars, int players, Difficulty difficulty)
        : mSongID(id), mStars(stars), mPlayers(players), mDifficulty(difficulty) {}
    void Save(BinStream& s) const override;
    void Load(BinStream& s, int version) override;
    static int SaveSize(int version) { return kSaveSize; }
    bool operator==(int id) const { return mSongID == id; }

    int mSongID = 0;
    int mStars = 0;
    int mPlayers = 0;
    Difficulty mDifficulty = kDifficultyEasy;
  };

  static constexpr int kSaveSize = kSymbolFieldSize + 4 + kMaxSongSets * SongSetState::kSaveSize;

  ChapterState() {}
  explicit ChapterState(Symbol name) : mName(name) {}
  void Save(BinStream& s) const override;
  // A count past the capacity is damage: it is reported and only the capacity is read.
  void Load(BinStream& s, int version) override;
  static int SaveSize(int version) { return kSaveSize; }
  bool operator==(Symbol name) const { return mName == name; }
  // The set of the song id, or null.
  SongSetState* FindSongSet(int id);

  Symbol mName;
  std::vector<SongSetState> mSongSets;
};

// What a completed set unlocked, in the order it happened.
enum ChapterUnlockType {
  kUnlockMemorabilia = 2,
  kUnlockPrize = 3,
  kUnlockBonusSong = 4,
  kUnlockChapterCompleted = 5,
};

class ChapterUnlock {
 public:
  ChapterUnlock() {}
  ChapterUnlock(ChapterUnlockType type, Symbol symbol, int value) : mType(type), mSymbol(symbol), mValue(value) {}
  virtual ~ChapterUnlock() {}
  bool operator==(const ChapterUnlock& u) const {
    return mType == u.mType && mSymbol == u.mSymbol && mValue == u.mValue;
  }

  ChapterUnlockType mType = kUnlockMemorabilia;
  Symbol mSymbol;
  int mValue = 0;
};

// The outcome of the most recently completed set; it lives in memory only.
class LastSetState {
 public:
  virtual ~LastSetState() {}
  // Everything but the last chapter.
  void Clear();

  int GetStars() const { return mStars; }
  void SetStars(int stars) { mStars = stars; }
  int GetNumSongs() const { return mNumSongs; }
  void SetNumSongs(int n) { mNumSongs = n; }
  int GetScore() const { return mScore; }
  void SetScore(int score) { mScore = score; }
  void AddUnlock(ChapterUnlockType type, Symbol symbol, int value) { mUnlocks.emplace_back(type, symbol, value); }
  const std::vector<ChapterUnlock>& GetUnlocks() const { return mUnlocks; }
  int GetNumUnlocks() const { return int(mUnlocks.size()); }
  void AddUnlockedMemorabilia(Symbol memo) { mUnlockedMemorabilia.push_back(memo); }
  void AddUnlockedPrize(Symbol prize) { mUnlockedPrizes.push_back(prize); }
  const std::vector<Symbol>& GetUnlockedMemorabilia() const { return mUnlockedMemorabilia; }
  const std::vector<Symbol>& GetUnlockedPrizes() const { return mUnlockedPrizes; }
  int GetNumUnlockedMemorabilia() const { return int(mUnlockedMemorabilia.size()); }
  int GetNumUnlockedPrizes() const { return int(mUnlockedPrizes.size()); }
  void SetFinishedSong() { mFinishedSong = true; }
  void SetFinishedChapter() { mFinishedChapter = true; }
  void SetFinishedStory() { mFinishedStory = true; }
  bool GetFinishedSong() const { return mFinishedSong; }
  bool GetFinishedChapter() const { return mFinishedChapter; }
  bool GetFinishedStory() const { return mFinishedStory; }
  void SetLastChapter(Symbol chapter) { mLastChapter = chapter; }
  Symbol GetLastChapter() const { return mLastChapter; }

 private:
  friend class StoryProgress;
  int mStars = 0;
  int mNumSongs = 0;
  int mScore = 0;
  bool mFinishedSong = false;
  bool mFinishedChapter = false;
  bool mFinishedStory = false;
  Symbol mLastChapter;
  std::vector<ChapterUnlock> mUnlocks;
  std::vector<Symbol> mUnlockedMemorabilia;
  std::vector<Symbol> mUnlockedPrizes;
};

class StoryProgress : public StorySavable, public FixedSizeSaveable {
  OBJ_CLASS_NAME(StoryProgress)

  // The save record's capacities.
  static constexpr int kMaxChapterStates = 15;
  static constexpr int kMaxMemorabilia = 125;
  static constexpr int kMaxPrizes = 30;
  static constexpr int kMaxBonusSongs = 30;
  static constexpr int kMaxMedia = 30;
  static constexpr int kMaxNewItems = 155;
  static constexpr int kMaxSeenHints = 20;
  // Before save version 47 two blocks of 75 (symbol, integer) pairs lay after the media.
  static constexpr int kLegacyVersion = 47;
  static constexpr int kLegacyPairs = 75;
  static constexpr int kLegacyBlockSize = 4 + kLegacyPairs * (kSymbolFieldSize + 4);

  // The new-item groups.
  enum NewStateBits { kNewMemorabilia = 1, kNewPrizes = 2, kNewBonusChapter = 4, kNewChapterChallenges = 8 };

  // A new band's record: nothing played, "intro_movie" unlocked, created now.
  StoryProgress(ChapterData& chapters, MemorabiliaMap& memos, SymbolToMemosMap& symbolMemos, PrizeMap& prizes,
                BandUserMgr& users, SongMgr& songs);
  // A record read from a save of that version.
  StoryProgress(ChapterData& chapters, MemorabiliaMap& memos, SymbolToMemosMap& symbolMemos, PrizeMap& prizes,
                BandUserMgr& users, SongMgr& songs, BinStream& s, int version);
  ~StoryProgress() override {}

  // The exact bytes the record takes in a save of that version.
  static int SaveSize(int version);
  // Always the current layout.
  void Save(BinStream& s) const override;
  // The record becomes what the stream holds, read in that version's layout; a stream that fails
  // on the way leaves the record as it was.
  void Load(BinStream& s, int version) override;
  // The form sent to the other consoles.
  void SyncSave(BinStream& s) const;
  // Takes a form another console sent: the chapter states, groups, creation date and last set are
  // replaced, the symbols and venue intros are added to what the record holds. A form that breaks
  // off or has more entries than the record holds is refused whole, with a notice; false then.
  bool SyncLoad(BinStream& s);
  // The two halves of SyncLoad, for a caller that checks more of its own form before it takes
  // the record.
  struct PeerForm;
  static bool ReadSync(BinStream& s, PeerForm& out);
  void TakeSync(PeerForm& in);

  // Reads the most stars a chapter song can earn from the configuration.
  static void Init();
  // The creation date becomes now; the record is marked dirty.
  void Setup();
  void UpdateLastTouchTime();
  void HandleDirty(int mask);
  virtual int StoryScore(bool) { return 0; }
  virtual const DateTime& GetCreationDate() const { return mCreationDate; }
  unsigned int GetLastTouchTime() const { return mLastTouchTime; }
  bool IsStale() const { return mStale; }
  void SetStale(bool stale) { mStale = stale; }

  // ---- Chapter states (a null list: the record's own) ----
  // The chapter's state, appended empty when it has none yet.
  ChapterState& FindChapterState(const StoryChapter* chapter, std::vector<ChapterState>* list = nullptr);
  ChapterState& FindChapterState(Symbol chapterName, std::vector<ChapterState>* list = nullptr);
  const std::vector<ChapterState>& GetChapterStates() const { return mChapterStates; }
  bool IsChapterSongPlayed(const StoryChapter* chapter, Symbol song, std::vector<ChapterState>* list = nullptr);
  bool IsChapterChallengePlayed(Symbol chapterName);
  int ChapterSongStars(const StoryChapter* chapter, Symbol song);
  int ChapterChallengeStars(Symbol chapterName);
  int GetNumPlayersForSong(const StoryChapter* chapter, Symbol song);
  int GetDifficultyForSong(const StoryChapter* chapter, Symbol song);
  bool IsChapterSong3Starred(const StoryChapter* chapter, Symbol song);
  bool IsChapterSongMastered(const StoryChapter* chapter, Symbol song);
  bool IsChapterChallenge3Starred(const StoryChapter* chapter);
  bool IsChapterChallengeMastered(const StoryChapter* chapter);
  // The challenge test for a chapter challenge's symbol, the song test otherwise.
  bool Is3Starred(const StoryChapter* chapter, Symbol set);
  bool IsMastered(const StoryChapter* chapter, Symbol set);
  int GetNumPlayedSongs(const StoryChapter* chapter, std::vector<ChapterState>* list = nullptr);
  bool IsChapterUnplayed(const StoryChapter* chapter, std::vector<ChapterState>* list = nullptr);
  bool AreChapterSongsCompleted(const StoryChapter* chapter, std::vector<ChapterState>* list = nullptr);
  bool IsChapterCompleted(const StoryChapter* chapter, std::vector<ChapterState>* list = nullptr) {
    return AreChapterSongsCompleted(chapter, list);
  }
  // 0 locked, 1 played, 2 not yet played; the bonus chapter is never locked.
  int ChapterStatus(const StoryChapter* chapter, std::vector<ChapterState>* list = nullptr);
  bool IsChapterLocked(const StoryChapter* chapter, std::vector<ChapterState>* list = nullptr) {
    return ChapterStatus(chapter, list) == 0;
  }
  int NumSongsInChapter(const StoryChapter* chapter) const;
  String ChapterDescription(const StoryChapter* chapter) const;
  int GetHighestCompletedChapter() const { return mHighestCompletedChapter; }
  void SetHighestCompletedChapter(int chapter) { mHighestCompletedChapter = chapter; }
  bool IsStoryComplete() const;
  bool IsFinaleComplete();
  bool HasChapterChallenges() const { return mHighestCompletedChapter > 0; }
  // Null out of range.
  StoryChapter* GetChapter(int index) const;
  StoryChapter* GetChapter(Symbol name) const;
  Symbol GetRandomChapterSong(Symbol chapterName) const;

  // ---- Counts and membership ----
  int GetNumTotalMemorabilia(bool includeBonus) const;
  // Only names the story defines count.
  int GetNumUnlockedMemorabilia() const;
  int GetNumTotalPrizes() const { return int(mPrizes.size()); }
  int GetNumUnlockedPrizes() const { return int(mUnlockedPrizes.size()); }
  int GetNumUnlockedBonusSongs() const { return int(mUnlockedBonusSongs.size()); }
  int GetNumUnlockedMedia() const { return int(mUnlockedMedia.size()); }
  bool HasMemorabilia() const { return GetNumUnlockedMemorabilia() > 0; }
  bool HasPrizes() const { return GetNumUnlockedPrizes() > 0; }
  bool HasBonusSongs() const { return GetNumUnlockedBonusSongs() > 0; }
  bool HasBonusMedia() const { return GetNumUnlockedMedia() > 0; }
  bool IsMemorabilia(Symbol s) const { return mMemorabilia.count(s) != 0; }
  bool IsPrize(Symbol s) const { return mPrizes.count(s) != 0; }
  bool IsMemorabiliaUnlocked(Symbol s) const { return mUnlockedMemorabilia.count(s) != 0; }
  bool IsPrizeUnlocked(Symbol s) const { return mUnlockedPrizes.count(s) != 0; }
  bool IsBonusSongUnlocked(Symbol s) const { return mUnlockedBonusSongs.count(s) != 0; }
  bool IsMediaUnlocked(Symbol s) const { return mUnlockedMedia.count(s) != 0; }
  const StorySymbolSet& GetUnlockedMemorabilia() const { return mUnlockedMemorabilia; }
  const StorySymbolSet& GetUnlockedPrizes() const { return mUnlockedPrizes; }
  const StorySymbolSet& GetUnlockedBonusSongs() const { return mUnlockedBonusSongs; }
  const StorySymbolSet& GetUnlockedMedia() const { return mUnlockedMedia; }
  const StorySymbolSet& GetNewBonusItems() const { return mNewBonusItems; }
  const StorySymbolSet& GetSeenHints() const { return mSeenHints; }
  // The empty symbol out of range.
  Symbol GetBonusSongByIndex(int i) const;
  // With challengeGroup clear, the items of kinds other than 3 and 4; set, those other than 2.
  int GetMemoTotalForSymbol(Symbol s, bool challengeGroup) const;
  int GetMemoUnlockedForSymbol(Symbol s, bool challengeGroup) const;
  int GetMemoTotalForChapter(const StoryChapter* chapter, bool withChallenge) const;
  int GetMemoUnlockedForChapter(const StoryChapter* chapter, bool withChallenge) const;

  // ---- Unlocks ----
  void UnlockMemorabilia(Symbol memo);
  void UnlockPrize(Symbol prize);
  // False when it was unlocked already (or cannot be taken in).
  bool UnlockBonusSong(Symbol song);
  bool UnlockMedia(Symbol media);
  void UnlockBonusOutfit(const StoryChapter* chapter);

  // ---- New items and hints ----
  void AddNewBonusItem(Symbol item) { AddBounded(mNewBonusItems, item, kMaxNewItems, "new item"); }
  void RemoveNewBonusItem(Symbol item) { mNewBonusItems.erase(item); }
  bool IsBonusItemNew(Symbol item) const { return mNewBonusItems.count(item) != 0; }
  bool HandleBonusItemViewed(Symbol item);
  void AddNewItemGroup(int bits) { mNewItemGroups |= bits; }
  void RemoveNewItemGroup(int bits) { mNewItemGroups &= ~bits; }
  int GetNewItemGroups() const { return mNewItemGroups; }
  void HandleBonusChapterScreenFullyViewed();
  bool IsMemorabiliaGroupNew() const;
  bool IsPrizeGroupNew() const;
  bool IsChapterChallengeGroupNew();
  void AddSeenHint(Symbol hint);
  void HandleHintSeen(Symbol hint) { AddSeenHint(hint); }
  bool HasHintBeenSeen(Symbol hint) const { return mSeenHints.count(hint) != 0; }
  StoryHint* GetFirstUnseenReadyHint(const std::vector<StoryHint*>& hints) const;
  bool HasHintsToShow(const std::vector<StoryHint*>& hints) const { return GetFirstUnseenReadyHint(hints); }
  bool HasSeenChapterVideo(int number) const { return mChapterVideosSeen.count(number) != 0; }
  void MarkChapterVideoAsSeen(int number) { mChapterVideosSeen.insert(number); }
  bool HasSeenChapterVenueIntro(int number) const { return mChapterVenueIntrosSeen.count(number) != 0; }
  void MarkChapterVenueIntroAsSeen(int number);

  // ---- Owner and accomplishments ----
  // The first local band user of the profile holding the record; null when none holds it.
  LocalBandUser* GetProgressOwner() const;
  // A profile holds the record (a remote console's mirror is held by none).
  bool CanEarnAccomplishments() const;
  void EarnStoryAccomplishment(Symbol key) const;
  int HighScore(Symbol) const { return 0; }

  // ---- Completing a set (StoryCompletion.cpp) ----
  void HandleCompleteSongSet(StoryChapter* chapter, Symbol set, int stars, int score, Difficulty difficulty,
                             int players, int numSongs, bool last);
  // The band finished the story within a day of its creation: real seconds, whatever the months.
  static bool WithinOneDay(const DateTime& from, const DateTime& to);

  // ---- The last set ----
  const LastSetState& GetLastSetState() const { return mLastSet; }
  void ClearLastSetState() { mLastSet.Clear(); }
  int GetLastSetStars() const { return mLastSet.GetStars(); }
  void SetLastSetStars(int stars) { mLastSet.SetStars(stars); }
  int GetLastSetNumSongs() const { return mLastSet.GetNumSongs(); }
  void SetLastSetNumSongs(int n) { mLastSet.SetNumSongs(n); }
  int GetLastSetScore() const { return mLastSet.GetScore(); }
  void SetLastSetScore(int score) { mLastSet.SetScore(score); }
  int GetLastSetNumUnlocks() const { return mLastSet.GetNumUnlocks(); }
  void AddLastSetUnlock(ChapterUnlockType type, Symbol symbol, int value) { mLastSet.AddUnlock(type, symbol, value); }
  const std::vector<ChapterUnlock>& GetLastSetUnlockList() const { return mLastSet.GetUnlocks(); }
  void SetLastChapter(Symbol chapter) { mLastSet.SetLastChapter(chapter); }
  Symbol GetLastSetChapter() const { return mLastSet.GetLastChapter(); }
  void SetFinishedSong() { mLastSet.SetFinishedSong(); }
  bool GetLastSetFinishedSong() const { return mLastSet.GetFinishedSong(); }
  void SetFinishedChapter() { mLastSet.SetFinishedChapter(); }
  bool GetLastSetFinishedChapter() const { return mLastSet.GetFinishedChapter(); }
  void SetFinishedStory() { mLastSet.SetFinishedStory(); }
  bool GetLastSetFinishedStory() const { return mLastSet.GetFinishedStory(); }
  bool HasRecentMemoUnlocks() const { return mLastSet.GetNumUnlockedMemorabilia() > 0; }
  bool HasRecentPrizeUnlocks() const { return mLastSet.GetNumUnlockedPrizes() > 0; }
  int GetLastSetTotalStars() const;

 private:
  // Everything a load or a received form replaces, read whole before it is taken.
  struct Saved;
  void ReadSaved(BinStream& s, int version, Saved& out) const;
  void TakeSaved(Saved& in);
  // Adds the symbol unless the set is at its capacity or the name does not fit a save's symbol
  // field: either is refused with a notice, so no record outgrows its fixed size.
  static bool AddBounded(StorySymbolSet& set, Symbol s, int capacity, const char* what);
  int SongSetID(Symbol set) const;
  ChapterState::SongSetState* FindSongSet(const StoryChapter* chapter, Symbol set,
                                          std::vector<ChapterState>* list = nullptr);
  void PotentiallyUnlockMemoAndPrizes(StoryChapter* chapter, Symbol set);
  void PotentiallyUnlockChapterBonuses(StoryChapter* chapter);
  // The memorabilia listed under the source that are not unlocked yet and that allowed() lets
  // through by kind, each unlocked and recorded in the last set.
  void UnlockListedMemorabilia(Symbol source, const std::function<bool(int type)>& allowed);

  DataNode OnChapterArg(DataArray* msg);

  BandUserMgr& mBandUsers;
  SongMgr& mSongMgr;
  ChapterData& mChapterData;
  SymbolToMemosMap& mSymbolToMemos;
  MemorabiliaMap& mMemorabilia;
  PrizeMap& mPrizes;
  std::set<int> mChapterVideosSeen;
  std::set<int> mChapterVenueIntrosSeen;
  LastSetState mLastSet;
  DateTime mCreationDate;
  int mHighestCompletedChapter = 0;
  std::vector<ChapterState> mChapterStates;
  StorySymbolSet mUnlockedMemorabilia;
  StorySymbolSet mUnlockedPrizes;
  StorySymbolSet mUnlockedBonusSongs;
  StorySymbolSet mUnlockedMedia;
  StorySymbolSet mNewBonusItems;
  StorySymbolSet mSeenHints;
  int mNewItemGroups = 0;
  unsigned int mLastTouchTime = 0;
  bool mStale = false;
  // Where a chapter goes once the record holds as many chapter states as a save can.
  ChapterState mOverflowState;
};

// A peer's record as read, before it is taken.
struct StoryProgress::PeerForm {
  int mHighest = 0;
  std::vector<ChapterState> mStates;
  std::vector<Symbol> mSets[6];
  std::vector<int> mIntros;
  int mGroups = 0;
  DateTime mCreation;
  LastSetState mLast;
};
