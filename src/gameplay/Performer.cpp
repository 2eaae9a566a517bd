// Performer: points, streaks, winning and losing, and the script messages.
#include "gameplay/Performer.h"

#include <algorithm>
#include <cstdint>

#include "gameplay/BandUser.h"
#include "gameplay/CrowdRating.h"
#include "gameplay/Game.h"
#include "gameplay/GameConfig.h"
#include "gameplay/GameMode.h"
#include "gameplay/GamePanel.h"
#include "gameplay/GameplayNetMsgs.h"
#include "gameplay/NetSession.h"
#include "gameplay/Player.h"
#include "gameplay/Scoring.h"
#include "gameplay/Zora.h"
#include "script/DataArray.h"
#include "script/Msg.h"
#include "songdata/SongDB.h"

namespace {
// Keeps one participant's score, streak, statistics, crowd meter and end-of-game flags, and
// answers script messages that read or change them. Poll drives the ending: past the song's length
// it calls WinGame(0), which marks a local performer finished, and CheckGameWon then holds back
// TrulyWinGame until the active players have finished too. Winning and losing share the mGameOver
// latch, so whichever comes first blocks the other until Restart. A performer for which IsNet() is
// true does not build its own streak or finish itself; those results come in through the remote_
// messages.
Difficulty CrowdDifficulty(const BandUser* user) {
  if (user) return user->GetDifficulty();
  return Difficulty(TheGameConfig ? TheGameConfig->GetAverageDifficulty() : 0);
}
}  // namespace

// The meter is owned here and deleted in the destructor. The band is only borrowed and may be
// null, so each use of it is tested first.
Performer::Performer(BandUser* user, Zora* band)
    : mCrowd(new CrowdRating(user, CrowdDifficulty(user))), mBand(band) {}

Performer::~Performer() { delete mCrowd; }

// The range tests are negated so that a NaN score, which fails every comparison, takes the first
// branch and comes out as 0 instead of reaching the int conversion.
int Performer::GetScore() {
  // Held at the int range: a score relayed by another console may be any int, which the float
  // rounds up past it.
  if (!(mScore < 2147483648.0f)) return mScore > 0 ? INT32_MAX : 0;
  if (!(mScore > -2147483648.0f)) return INT32_MIN;
  // Truncates toward zero, so 1234.9 reads as 1234 while mScore keeps the fraction for later
  // additions.
  return int(mScore);
}

// The argument is ignored at this level; Player's override uses it to add the streak multiplier.
int Performer::GetMultiplier(bool) { return mMultiplierActive && mBand ? mBand->EnergyMultiplier() : 1; }

float Performer::GetCrowdRating() const { return mCrowd->GetValue(); }

float Performer::GetRawCrowdRating() const { return mCrowd->GetRawRating(); }

Symbol Performer::GetStarRating() { return TheScoring ? TheScoring->GetStarRating(GetNumStars()) : Symbol(); }

void Performer::Poll(float ms, const SongPos& pos) {
  // Uses the progress stored by the previous poll, because mProgressMs is updated only at the end
  // of this method.
  mCrowd->Poll(GetFractionComplete());
  if (TheGameMode && TheGameMode->EndWithSong()) {
    // mFinishedSong keeps a local performer from finishing twice. WinGame(0) leaves the flag alone
    // for a net performer, so this branch repeats until RemoteFinishedSong sets it.
    if (!mFinishedSong && !mLost && TheSongDB && ms > TheSongDB->GetSongDurationMs()) {
      mReachedEnd = true;
      WinGame(0);
    }
    // Asked again on each poll, since other players may finish later than this one.
    CheckGameWon();
  }
  mPollMs = ms;
  // Progress freezes at the point of the loss, so the completion figures keep showing how far the
  // performer got, while mPollMs runs on as the clock.
  if (!mLost) mProgressMs = ms;
  mSongPos = pos;
}

void Performer::AddPoints(float points, bool useMultiplier, bool includeIndividual, bool) {
  if (points < 0) points = 0;
  // GetMultiplier is virtual, so a derived class's streak multiplier applies here: 25 points at a
  // multiplier of 4 add 100.
  float multiplier = useMultiplier ? float(GetMultiplier(includeIndividual)) : 1.0f;
  mScore += points * multiplier;
}

void Performer::BuildStreak() {
  if (IsNet()) return;
  // The statistics change before the relay, so a script handling the message reads the new streak.
  mStats.Streak();
  SendStreak();
}

void Performer::EndStreak() {
  if (IsNet()) return;
  mStats.EndStreak();
  SendStreak();
}

void Performer::SendStreak() {
  static const Symbol kSendStreak("send_streak");
  if (mSendStreak && !IsNet()) HandleType(Message(kSendStreak));
}

void Performer::Restart() {
  mPollMs = 0;
  mProgressMs = 0;
  mScore = 0;
  mGameOver = false;
  // Replaces the whole record, including the finalized mark; a derived class that wants other
  // starting values must set them after this call.
  mStats = Stats();
  mLost = false;
  mReachedEnd = false;
  mFinishedSong = false;
  mCrowd->Reset();
  mRestarts++;
}

float Performer::GetPartialStreakFraction() {
  return TheScoring ? TheScoring->GetPartialStreakFraction(GetCurrentStreak(), GetStreakType()) : 1.0f;
}

bool Performer::IsInCrowdWarning() const {
  return mCrowd->IsInWarning() && !(TheGameConfig && TheGameConfig->IsMultiplayerVs());
}

// The base key for the scoring lookups of partial streaks and notes per streak; being virtual, it
// lets a derived class select another table.
Symbol Performer::GetStreakType() const {
  static const Symbol kDefault("default");
  return kDefault;
}

float Performer::GetCrowdBoost() const { return mBand ? float(mBand->EnergyCrowdBoost()) : 0.0f; }

void Performer::RemoteUpdateCrowd(float display) { mCrowd->SetDisplayValue(display); }

float Performer::GetFractionComplete() const {
  float duration = TheSongDB ? TheSongDB->GetSongDurationMs() : 0;
  if (duration <= 0) return 0;
  // At 150000 ms of a 200000 ms song this gives 0.75; the cap covers polls that run on past the
  // end.
  return std::min(mProgressMs / duration, 1.0f);
}

int Performer::GetPercentComplete() const {
  if (mReachedEnd && !mLost) return 100;
  // Truncated, so a fraction of 0.756 reads as 75. The cap keeps a full fraction from showing 100
  // before mReachedEnd is set, or after a loss.
  return std::min(int(100 * GetFractionComplete()), 99);
}

bool Performer::GetHitAllDoubleHarmonies() const {
  // The test above zero keeps a song without double harmonies, where both counts are 0, from
  // counting as a perfect one.
  return mStats.mDoubleHarmonyHit > 0 && mStats.mDoubleHarmonyHit == mStats.mDoubleHarmonyTotal;
}

bool Performer::GetHitAllTripleHarmonies() const {
  return mStats.mTripleHarmonyHit > 0 && mStats.mTripleHarmonyHit == mStats.mTripleHarmonyTotal;
}

int Performer::GetSongNumVocalParts() const { return TheSongDB ? TheSongDB->GetVocalNoteListCount() : 0; }

void Performer::SetCrowdMeterActive(bool active) { mCrowd->SetActive(active); }

void Performer::UpdateScore(int score) {
  if (IsNet()) mScore = float(score);
}

void Performer::FinalizeStats() {
  // Stores the fraction as it stands now; "notes_hit_fraction" reads this copy, while
  // "current_notes_hit_fraction" computes it afresh.
  mStats.mNotesHitFraction = GetNotesHitFraction();
  mStats.SetFinalized(true);
}

void Performer::SendRemoteStats(BandUser* user) {
  if (!user) return;
  PlayerStatsMsg msg(user, int(GetScore()), mStats);
  SendNetMsgToAll(msg, kReliablePacket);
}

void Performer::SetStats(int score, const Stats& stats) {
  mStats = stats;
  // Marked final whatever the incoming copy says. Unlike UpdateScore, this method does not test
  // IsNet() before replacing the score.
  mStats.mFinalized = true;
  mScore = float(score);
}

void Performer::SetStreak(int streak) { mStats.SetCurrentStreak(streak); }

void Performer::SetRemoteStreak(int streak) {
  if (IsNet()) SetStreak(streak);
}

void Performer::WinGame(int stars) {
  static const Symbol kSendFinishedSong("send_finished_song");
  // With stars the game is won at once, without waiting for the other players. With 0 only the
  // finish is recorded and CheckGameWon decides later.
  if (stars > 0) {
    if (mBand) mBand->ForceStars(stars);
    TrulyWinGame();
  }
  // A net performer's finish is left to RemoteFinishedSong, so that its own console decides when
  // it is done.
  if (!IsNet()) {
    mFinishedSong = true;
    HandleType(Message(kSendFinishedSong));
  }
}

void Performer::CheckGameWon() {
  if (!mFinishedSong) return;
  if (TheGame) {
    for (Player* p : TheGame->GetActivePlayers()) {
      // One unfinished player is enough to wait for the next poll.
      if (!p->HasFinishedSong()) return;
    }
  }
  TrulyWinGame();
}

void Performer::TrulyWinGame() {
  if (mGameOver) return;
  // Returns before the latch is set, so a later poll tries again if ending becomes allowed.
  if (TheGameConfig && !TheGameConfig->CanEndGame()) return;
  if (TheGamePanel) TheGamePanel->SetGameOver(true);
  mGameOver = true;
}

bool Performer::LoseGame() {
  if (mGameOver) return false;
  if (TheGameConfig && !TheGameConfig->CanEndGame()) return false;
  // Without a game mode nothing can be lost.
  if (!TheGameMode || !TheGameMode->CanLose()) return false;
  mCrowd->SetActive(false);
  if (TheGamePanel) TheGamePanel->SetGameOver(false);
  SetLost();
  return true;
}

// Also reached directly from "on_game_lost", which skips the tests in LoseGame. Setting mGameOver
// as well stops a later win.
void Performer::SetLost() {
  mLost = true;
  mGameOver = true;
}

// GetScoreForStars returns 0 unless overridden, so this class alone would force the score to 0.
void Performer::ForceStars(int stars) { ForceScore(GetScoreForStars(stars)); }

void Performer::RemoteFinishedSong(int score) {
  UpdateScore(score);
  mFinishedSong = true;
}

int Performer::GetNotesPerStreak() { return TheScoring ? TheScoring->GetNotesPerMultiplier(GetStreakType()) : 0; }

namespace {
float VocalPartPercentage(const Stats& s, int part) {
  // Scripts supply the part number, so one outside the list reads as 0 instead of indexing past
  // its end.
  if (part < 0 || size_t(part) >= s.mVocalPartPercentages.size()) return 0.0f;
  return s.mVocalPartPercentages[size_t(part)];
}

// Singer and rank from a script, within the statistics' own counts.
bool SingerRankInRange(const Stats& s, int singer, int rank) {
  // The singer is checked before the list is indexed: with two singers, singer 2 is refused before
  // mSingerStats[2] is touched.
  return singer >= 0 && size_t(singer) < s.mSingerStats.size() && rank >= 0 &&
         rank < s.mSingerStats[size_t(singer)].NumParts();
}
}  // namespace

// Script arguments start at index 2 of _msg. Singer and part numbers are range-checked before use,
// giving 0 or -1 when out of range. "was_never_bad" needs the lowest crowd value strictly above
// threshold 1, so touching the threshold already fails it. Names not matched here go on to
// Cvn::Object.
BEGIN_HANDLERS(Performer)
  HANDLE_EXPR(percent_complete, GetPercentComplete())
  HANDLE_EXPR(progress_ms, mProgressMs)
  HANDLE_ACTION(finalize_stats, FinalizeStats())
  HANDLE_EXPR(notes_hit, mStats.mHitCount)
  HANDLE_EXPR(current_notes_hit_fraction, GetNotesHitFraction())
  HANDLE_EXPR(notes_hit_fraction, mStats.mNotesHitFraction)
  HANDLE_EXPR(current_streak, mStats.mCurrentStreak)
  HANDLE_EXPR(longest_streak, GetLongestStreak())
  HANDLE_EXPR(get_singer_count, mStats.mSingerCount)
  HANDLE_EXPR(get_singer_ranked_percentage,
              SingerRankInRange(mStats, _msg->Int(2), _msg->Int(3))
                  ? mStats.GetSingerRankedPercentage(_msg->Int(2), _msg->Int(3))
                  : 0.0f)
  HANDLE_EXPR(get_singer_ranked_part, SingerRankInRange(mStats, _msg->Int(2), _msg->Int(3))
                                          ? mStats.GetSingerRankedPart(_msg->Int(2), _msg->Int(3))
                                          : -1)
  HANDLE_EXPR(get_vocal_part_percentage, VocalPartPercentage(mStats, _msg->Int(2)))
  HANDLE_EXPR(get_double_harmony_hit, mStats.mDoubleHarmonyHit)
  HANDLE_EXPR(get_double_harmony_total, mStats.mDoubleHarmonyTotal)
  HANDLE_EXPR(get_triple_harmony_hit, mStats.mTripleHarmonyHit)
  HANDLE_EXPR(get_triple_harmony_total, mStats.mTripleHarmonyTotal)
  HANDLE_EXPR(get_song_num_vocal_parts, GetSongNumVocalParts())
  HANDLE_EXPR(failed_deploy, int(mStats.mFailedDeploy))
  HANDLE_EXPR(saved_count, mStats.mSavedCount)
  HANDLE_EXPR(fill_hit_count, mStats.mFillHitCount)
  HANDLE_EXPR(strummed_down, int(mStats.mStrummedDown))
  HANDLE_EXPR(strummed_up, int(mStats.mStrummedUp))
  HANDLE_EXPR(deploy_count, mStats.mDeployCount)
  HANDLE_EXPR(solo_percentage, mStats.mSoloPercentage)
  HANDLE_EXPR(perfect_solo_with_solo_buttons, int(mStats.mPerfectSoloWithSoloButtons))
  HANDLE_EXPR(notes_per_streak, GetNotesPerStreak())
  HANDLE_EXPR(was_never_bad, int(mCrowd->GetLowestValue() > mCrowd->GetThreshold(1)))
  HANDLE_EXPR(stats_finalized, int(mStats.mFinalized))
  HANDLE_ACTION(win, WinGame(_msg->Int(2)))
  HANDLE_ACTION(lose, LoseGame())
  HANDLE_EXPR(score, GetScore())
  HANDLE_EXPR(accumulated_score, GetAccumulatedScore())
  HANDLE_EXPR(total_stars, GetTotalStars())
  HANDLE_EXPR(band, static_cast<Cvn::Object*>(mBand))
  HANDLE_EXPR(crowd_rating_active, int(mCrowd->IsActive()))
  HANDLE_EXPR(crowd_rating, mCrowd->GetValue())
  HANDLE_EXPR(raw_crowd_rating, mCrowd->GetRawRating())
  HANDLE_EXPR(display_crowd_rating, mCrowd->GetDisplayValue())
  HANDLE_ACTION(set_crowd_rating_active, mCrowd->SetActive(_msg->Int(2) != 0))
  HANDLE_ACTION(set_crowd_rating, mCrowd->SetValue(_msg->Float(2)))
  HANDLE_ACTION(remote_update_score, UpdateScore(_msg->Int(2)))
  HANDLE_ACTION(remote_update_crowd, RemoteUpdateCrowd(_msg->Float(2)))
  HANDLE_ACTION(send_remote_stats, SendRemoteStats(dynamic_cast<BandUser*>(_msg->GetObj(2))))
  HANDLE_ACTION(remote_streak, SetRemoteStreak(_msg->Int(2)))
  HANDLE_ACTION(remote_finished_song, RemoteFinishedSong(_msg->Int(2)))
  HANDLE_ACTION(on_game_lost, SetLost())
  HANDLE_EXPR(get_multiplier_active, int(mMultiplierActive))
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(Performer)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
