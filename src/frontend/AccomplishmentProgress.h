// AccomplishmentProgress: what a profile remembers of its accomplishments: the names earned, the
// career bests that the goals look at (eight counters) and seven per-song bests, and whether the
// leaderboards still wait for the hard-core status it derives from the count earned. A fixed-size
// record of 4,455 bytes at every save version: up to 50 names and 5 songs a map, enforced when a
// name or a song comes in, and a record listing more is refused on load.
#pragma once

#include <cstring>
#include <map>
#include <set>

#include "frontend/AccomplishmentManager.h"
#include "script/Object.h"
#include "util/FixedSizeSaveable.h"
#include "util/Symbol.h"

class Profile;
class SkyhallOpCompleteMsg;

class AccomplishmentProgress : public FixedSizeSaveable, public virtual Cvn::Object {
  OBJ_CLASS_NAME(AccomplishmentProgress)

 public:
  static constexpr int kMaxEarned = 50;
  static constexpr int kMaxPerSong = 5;
  static constexpr int kNumCounters = 8;
  enum SongMap {
    kBestGuitarSolo,
    kBestDrumSoloExpert,
    kBestDrumExpertPercent,
    kBestBassExpertPercent,
    kBestGuitarStreak,
    kBestBassStreak,
    kBestDrumStreak,
    kNumSongMaps
  };
  static constexpr int kSongEntrySize = kSymbolFieldSize + 4;
  static constexpr int kSaveSize = 4 + kMaxEarned * kSymbolFieldSize + 1 + kNumCounters * 4 +
                                   kNumSongMaps * (4 + kMaxPerSong * kSongEntrySize);
  static int SaveSize(int version) { return kSaveSize; }

  explicit AccomplishmentProgress(Profile* owner) : mOwner(owner) {}

  void Clear();
  // The other's earned names, counters, maps and pending flag (not its owner or request number).
  void Assign(const AccomplishmentProgress& other);
  // True when the name was new (and fits: past 50 names, or a name too long for its field, it is
  // refused with a notice). Crossing a leaderboard level uploads the status; crossing an icon level
  // stores it in the owner and tells the player.
  bool AddAccomplishment(Symbol name);
  bool HasAccomplishment(Symbol name) const { return mEarned.count(name) != 0; }
  int NumEarned() const { return int(mEarned.size()); }
  void Poll() {}

  int GetMaxQuillManiaSeconds() const { return mCounters[0]; }
  void SetMaxQuillManiaSeconds(int v) { mCounters[0] = v; }
  int GetMaxQuillManiaMultiplier() const { return mCounters[1]; }
  void SetMaxQuillManiaMultiplier(int v) { mCounters[1] = v; }
  int GetMostQuillManias() const { return mCounters[2]; }
  void SetMostQuillManias(int v) { mCounters[2] = v; }
  int GetMaxSongScore() const { return mCounters[3]; }
  void SetMaxSongScore(int v) { mCounters[3] = v; }
  int GetMaxHardGuitarStreak() const { return mCounters[4]; }
  void SetMaxHardGuitarStreak(int v) { mCounters[4] = v; }
  int GetMaxExpertGuitarStreak() const { return mCounters[5]; }
  void SetMaxExpertGuitarStreak(int v) { mCounters[5] = v; }
  int GetMaxHardDrumsStreak() const { return mCounters[6]; }
  void SetMaxHardDrumsStreak(int v) { mCounters[6] = v; }
  int GetMaxExpertDrumsStreak() const { return mCounters[7]; }
  void SetMaxExpertDrumsStreak(int v) { mCounters[7] = v; }

  // A song's value in a map; 0 when the song has none.
  int GetSongValue(SongMap map, Symbol song) const;
  // Inserts or overwrites; a sixth song, or a name too long for its field, is refused with a
  // notice.
  void SetSongValue(SongMap map, Symbol song, int value);
  int GetBestGuitarSolo(Symbol s) const { return GetSongValue(kBestGuitarSolo, s); }
  void SetBestGuitarSolo(Symbol s, int v) { SetSongValue(kBestGuitarSolo, s, v); }
  int GetBestDrumSoloExpert(Symbol s) const { return GetSongValue(kBestDrumSoloExpert, s); }
  void SetBestDrumSoloExpert(Symbol s, int v) { SetSongValue(kBestDrumSoloExpert, s, v); }
  int GetBestDrumExpertPercent(Symbol s) const { return GetSongValue(kBestDrumExpertPercent, s); }
  void SetBestDrumExpertPercent(Symbol s, int v) { SetSongValue(kBestDrumExpertPercent, s, v); }
  int GetBestBassExpertPercent(Symbol s) const { return GetSongValue(kBestBassExpertPercent, s); }
  void SetBestBassExpertPercent(Symbol s, int v) { SetSongValue(kBestBassExpertPercent, s, v); }
  int GetBestGuitarStreak(Symbol s) const { return GetSongValue(kBestGuitarStreak, s); }
  void SetBestGuitarStreak(Symbol s, int v) { SetSongValue(kBestGuitarStreak, s, v); }
  int GetBestBassStreak(Symbol s) const { return GetSongValue(kBestBassStreak, s); }
  void SetBestBassStreak(Symbol s, int v) { SetSongValue(kBestBassStreak, s, v); }
  int GetBestDrumStreak(Symbol s) const { return GetSongValue(kBestDrumStreak, s); }
  void SetBestDrumStreak(Symbol s, int v) { SetSongValue(kBestDrumStreak, s, v); }

  HardCoreStatus GetLeaderboardHardCoreStatus() const;
  HardCoreStatus GetIconHardCoreStatus() const;
  // Marks the owner as needing a save when the flag changes.
  void SetHardCoreStatusUpdatePending(bool pending);
  bool IsHardCoreStatusUpdatePending() const { return mUpdatePending; }
  void SendHardCoreStatusUpdateToSkyhall();
  void NotifyPlayerOfNewIcon();
  void HandlePendingGamerpicRewards() {}
  int GetStatusRequestNumber() const { return mRequest; }
  // Clears the pending flag only for a success carrying the latest request's number.
  int OnMsg(const SkyhallOpCompleteMsg& msg);

  void Save(BinStream& s) const override;
  void Load(BinStream& s, int version) override;
  // What Load does (adding to what the record holds), answering the damage it found; a damaged
  // record adds nothing.
  LoadResult Read(BinStream& s, int version);

 private:
  typedef std::map<Symbol, int, ByText> SongValues;

  Profile* mOwner;
  bool mUpdatePending = false;
  std::set<Symbol, ByText> mEarned;
  int mCounters[kNumCounters] = {};
  SongValues mSongMaps[kNumSongMaps];
  int mRequest = 0;
};
