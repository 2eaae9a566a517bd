// Zora: the band, the players who score together in one song with the band performer that sums
// them and the common phrase capturer that follows their unison phrases: one band of every
// participating user in band arrangements, one band per user head to head. The band's multiplier
// rises with the number of its players deploying band energy at once. The ending (the coda) is
// the band's: it is won when every player finishes the closing gems, and blown for everyone as
// soon as one player misses one.
#pragma once

#include <vector>

#include "math/SongPos.h"
#include "script/Object.h"

class BandPerformer;
class BandUser;
class BeatMaster;
class CommonPhraseCapturer;
class DataArray;
class Player;

class Zora : public Cvn::Object {
  OBJ_CLASS_NAME(Zora)
  // Named "band_<index>" in the main directory, with a player (NewPlayer) for every participating
  // band user in the user manager's order, or head to head for user alone; then every player
  // configures its behaviour.
  Zora(bool headToHead, int index, BandUser* user, BeatMaster* clock);
  // A band whose players are added to it (a test's own players).
  Zora(bool headToHead, int index);
  ~Zora() override;
  Zora(const Zora&) = delete;
  Zora& operator=(const Zora&) = delete;

  // The player of the user's part on its track of the game configuration: a vocal player for a
  // singer (one singer head to head, else the track list's), else a gem player.
  Player* NewPlayer(BeatMaster* clock, BandUser* user);
  // Takes the player over: named "player_<user name>", its user's player and the band's lose
  // level on its crowd meter; with configure, its behaviour configured too.
  void AddPlayer(Player* player, bool configure = true);

  BandPerformer* GetBand() const { return mBandPerformer; }
  BandPerformer* MainPerformer() const { return mBandPerformer; }
  CommonPhraseCapturer* GetCapturer() const { return mCapturer; }
  bool HasPlayer(const Player* player) const;
  Player* GetActivePlayer(int i) const { return mPlayers[size_t(i)]; }
  int NumActivePlayers() const { return int(mPlayers.size()); }
  const std::vector<Player*>& GetActivePlayers() const { return mPlayers; }

  // Carried over from the songs before in the set.
  void SetAccumulatedScore(int score) { mAccumulatedScore = score; }
  int GetAccumulatedScore() const { return mAccumulatedScore; }
  void SetTotalStars(float stars) { mTotalStars = stars; }
  float GetTotalStars() const { return mTotalStars; }
  void SetLongestStreak(int streak) { mLongestStreak = streak; }
  // The longest of the carried streak and every player's.
  int GetLongestStreak() const;
  void ForceStars(int stars);
  // Bit t for each player of track type t.
  int GetInstrumentBitfield() const;

  // Each frame: the players, then the band performer, then the bonus level.
  void Poll(float songMs, const SongPos& pos);
  void Restart();

  bool GetMultiplierActive() const { return mMultiplierActive; }
  void SetMultiplierActive(bool on);
  void SetCrowdMeterActive(bool on);
  int EnergyMultiplier() const { return mBandMultiplier; }
  // The crowd boost for the number of players deploying.
  int EnergyCrowdBoost() const;
  // Counts the deploying players: the multiplier, the best one and the longest bonus period.
  void UpdateBonusLevel(float songMs);
  // Nobody once the band lost; else whether a player can be saved.
  bool AnyoneSaveable() const;
  // Saves every saveable player; how many.
  int DeployBandEnergy(BandUser* deployer);

  // The ending, once a frame: settled once every player has resolved it after its last gem.
  void CheckCoda(const SongPos& pos);
  // Past the last gem of every player's track.
  bool IsEndOfCoda(int tick) const;
  // A closing gem judged: a miss blows the ending, the last hit of a player finishes it.
  void DealWithCodaGem(Player* player, int gem, bool hit, bool allCodaGemsHit);
  // For a local player applied here and relayed through the player's type; the local forms
  // apply what another console relayed.
  void BlowCoda(Player* player);
  void LocalBlowCoda(Player* player);
  void FinishedCoda(Player* player);
  void LocalFinishedCoda(Player* player);
  // Every player adds its coda points.
  void WinCoda();
  bool HasFinishedCoda(const Player* player) const;
  bool HasBlownCoda(const Player* player) const;
  bool HasResolvedCoda(const Player* player) const { return HasFinishedCoda(player) || HasBlownCoda(player); }
  bool EveryoneFinishedCoda() const;
  enum CodaState { kCodaUndecided = 0, kCodaWon = 1, kCodaBlown = 2 };
  CodaState GetCodaState() const { return mCodaState; }
  bool IsCodaSettled() const { return mCodaSettled; }

  int GetPlayersDeploying() const { return mPlayersDeploying; }
  int GetBestBandMultiplier() const { return mBestBandMultiplier; }
  float GetLongestBonusMs() const { return mLongestBonusMs; }

 private:
  // Entry n of a list of "scoring" "bonuses"; fallback, with a notice, when it has none.
  int BonusEntry(DataArray* list, const char* key, int n, int fallback) const;

  BandPerformer* mBandPerformer;
  std::vector<Player*> mPlayers;
  int mAccumulatedScore = 0;
  float mTotalStars = 0;
  int mLongestStreak = 0;
  bool mCodaSettled = false;
  CodaState mCodaState = kCodaUndecided;
  int mPlayersDeploying = 0;
  int mBandMultiplier = 1;
  int mBestBandMultiplier = 1;
  float mLongestBonusMs = 0;
  float mBonusStartMs = 0;
  bool mMultiplierActive = true;
  DataArray* mBonuses;  // "scoring" "bonuses", one reference held
  CommonPhraseCapturer* mCapturer;
  bool mHeadToHead;
};
