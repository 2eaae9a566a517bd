// Performer: the score keeper of every participant, each player and the band as a whole. It owns
// the score, the song's statistics, the crowd meter and the win and loss state, and answers the
// script messages with which the HUD, the results and the network scripts read and drive it. Stars
// and the fraction of notes hit come from the derived classes.
#pragma once

#include "gameplay/Stats.h"
#include "math/SongPos.h"
#include "script/Object.h"
#include "util/Symbol.h"

class BandUser;
class CrowdRating;
class Zora;

class Performer : public virtual Cvn::Object {
  OBJ_ABSTRACT_CLASS(Performer)
  // The crowd meter is made for the user's difficulty, or for the players' average without one.
  Performer(BandUser* user, Zora* band);
  ~Performer() override;

  // The score truncated.
  virtual int GetScore();
  virtual int GetAccumulatedScore() { return GetScore(); }
  virtual int CodaScore() { return 0; }
  // The band's multiplier while this performer's is active, else 1.
  virtual int GetMultiplier(bool includeIndividual);
  virtual int GetCurrentStreak() const { return mStats.mCurrentStreak; }
  virtual float GetCrowdRating() const;
  virtual float GetCrowdWarningLevel() const { return GetCrowdRating(); }
  virtual float GetRawCrowdRating() const;
  // Played on another console, its results relayed here.
  virtual bool IsNet() const { return false; }
  virtual Symbol GetStarRating();
  virtual int GetNumStars() = 0;
  virtual float GetNumStarsFloat(bool useDifficulty) = 0;
  // Fills the star cache, from which the fast form counts with no configuration search.
  virtual void GetNumStarsFloatStore(bool useDifficulty) = 0;
  virtual float GetNumStarsFloatFast(bool useDifficulty) = 0;
  virtual float GetTotalStars() { return GetNumStarsFloat(false); }
  // Each frame: the crowd's song fraction, the end of the song in modes that end with it.
  virtual void Poll(float ms, const SongPos& pos);
  // Negative points add nothing; with useMultiplier the points are multiplied.
  virtual void AddPoints(float points, bool useMultiplier, bool includeIndividual, bool normalize);
  virtual void Hit() { mStats.Hit(); }
  // A net performer's streak arrives through "remote_streak" instead.
  virtual void BuildStreak();
  virtual void EndStreak();
  virtual void Restart();
  virtual int GetLongestStreak() { return mStats.mLongestStreak; }
  virtual int GetLongestStreakInCurrentSong() { return mStats.mLongestSongStreak; }
  virtual void SetMultiplierActive(bool active) { mMultiplierActive = active; }
  virtual float GetPartialStreakFraction();
  // Never in a head-to-head versus game.
  virtual bool IsInCrowdWarning() const;
  virtual int GetTotalHits() const { return mStats.mHitCount; }
  virtual void ForceScore(int score) { mScore = float(score); }
  virtual float GetNotesHitFraction() = 0;
  virtual Symbol GetStreakType() const;
  virtual float GetCrowdBoost() const;
  virtual void RemoteUpdateCrowd(float display);
  virtual int GetScoreForStars(int stars) { return 0; }
  virtual bool CanStreak() const { return false; }

  // Progress over the song's length, at most 1; 0 for a song of no length.
  float GetFractionComplete() const;
  // 100 only once the end was reached without losing; otherwise at most 99.
  int GetPercentComplete() const;
  float PollMs() const { return mPollMs; }
  bool GetHitAllDoubleHarmonies() const;
  bool GetHitAllTripleHarmonies() const;
  int GetSongNumVocalParts() const;
  bool GetMultiplierActive() const { return mMultiplierActive; }
  void SetCrowdMeterActive(bool active);
  // A remote console's score, for a net performer only.
  void UpdateScore(int score);
  void FinalizeStats();
  void SendRemoteStats(BandUser* user);
  // A remote console's final statistics.
  void SetStats(int score, const Stats& stats);
  void SetStreak(int streak);
  void SetRemoteStreak(int streak);
  // Finishes the performer; with stars, every player's score is forced to them and the game won.
  void WinGame(int stars);
  // Ends the game once this performer and every active player have finished.
  void CheckGameWon();
  // Once, and only where this console may end the game.
  void TrulyWinGame();
  // False, changing nothing, when the game is over already, may not be ended here, or the mode
  // cannot be lost.
  bool LoseGame();
  void SetLost();
  void ForceStars(int stars);
  void RemoteFinishedSong(int score);
  int GetNotesPerStreak();
  int GetNumRestarts() const { return mRestarts; }

  CrowdRating* GetCrowd() const { return mCrowd; }
  const Stats& GetStats() const { return mStats; }
  Stats& GetStats() { return mStats; }
  Zora* GetBandPtr() const { return mBand; }
  bool HasLost() const { return mLost; }
  bool HasReachedEnd() const { return mReachedEnd; }
  bool HasFinishedSong() const { return mFinishedSong; }
  bool IsGameOver() const { return mGameOver; }
  float GetScoreFloat() const { return mScore; }
  float ProgressMs() const { return mProgressMs; }
  const SongPos& GetSongPos() const { return mSongPos; }

  // While cleared, a strum of several gems sends one update, not one per gem.
  bool mSendScore = true;
  bool mSendStreak = true;
  bool mSendCrowd = true;

 protected:
  // The streak's relay, after every change of a local performer's streak.
  void SendStreak();

  CrowdRating* mCrowd;
  Stats mStats;
  Zora* mBand;
  bool mLost = false;
  bool mReachedEnd = false;
  bool mFinishedSong = false;
  float mScore = 0;
  SongPos mSongPos;
  float mPollMs = 0;
  float mProgressMs = 0;
  bool mGameOver = false;
  bool mMultiplierActive = true;
  int mRestarts = 0;
};
