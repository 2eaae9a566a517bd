// Game: the song's result, the head-to-head bonus rows and maximum lead, the data carried from
// song to song of a set, practice sections and vocal phrases, the shuttle, and the script
// messages of "beatmatch".
#include <algorithm>
#include <cmath>

#include "audio/Synth.h"
#include "gameplay/BandPerformer.h"
#include "gameplay/BandUser.h"
#include "gameplay/BandUserMgr.h"
#include "gameplay/BoundedWait.h"
#include "gameplay/Game.h"
#include "gameplay/GameMode.h"
#include "gameplay/MetaPerformer.h"
#include "gameplay/Zora.h"
#include "math/TempoMap.h"
#include "math/TimeConversion.h"
#include "platform/Debug.h"
#include "script/DataArray.h"
#include "script/Task.h"
#include "songdata/DrumTrackWatcherImpl.h"
#include "songdata/MasterAudio.h"
#include "songdata/SongDB.h"
#include "songdata/VocalNoteList.h"

// ---- Results ------------------------------------------------------------------------------------

int Game::GetResult(bool won) {
  // A song cut short by its audio failing was not played through: nobody won it.
  if (MasterAudio* audio = GetAudio(); audio && audio->FailedAtMs() >= 0) return kResultLost;
  // With two bands the scores alone decide and the won argument is ignored. With a tie window of
  // 100, scores of 5000 and 4950 are a tie, while 5000 and 4800 give the win to band 0.
  if (mBands.size() == 2) {
    int a = mBands[0]->GetBand()->GetScore(), b = mBands[1]->GetBand()->GetScore();
    if (std::abs(a - b) <= mTieWindow) return kResultTie;
    return a > b ? kResultBand0Won : kResultBand1Won;
  }
  if (!won) return kResultLost;
  MetaPerformer* set = MetaPerformer::Current();
  return set && set->SongEndsWithEndgameSequence() ? kResultWonFinale : kResultWon;
}

int Game::GetResultForUser(const BandUser* user) {
  int result = GetResult(true);
  Player* p = user ? user->GetPlayer() : nullptr;
  bool band0 = p && !mBands.empty() && mBands[0]->HasPlayer(p);
  // Turns a result about bands into one about the user: a win for band 0 is a win for its players
  // and a loss for those of band 1, and the other way round. A tie is a tie for both.
  switch (result) {
    case kResultBand0Won:
      return band0 ? kResultWon : kResultLost;
    case kResultBand1Won:
      return band0 ? kResultLost : kResultWon;
    case kResultTie:
      return kResultTie;
    default:
      return kResultLost;
  }
}

int Game::GetBandFromUser(const BandUser* user) const {
  Player* p = user ? user->GetPlayer() : nullptr;
  for (size_t b = 0; p && b < mBands.size(); b++) {
    if (mBands[b]->HasPlayer(p)) return int(b);
  }
  // 0 is also the answer for a null user, a user without a player and a player found in no band,
  // so it does not prove membership of band 0.
  return 0;
}

// ---- Bonus rows and the maximum lead --------------------------------------------------------------

void Game::AddBonusPoints(BandUser* user, int points, int row) {
  Player* p = user ? user->GetPlayer() : nullptr;
  // A tug of war books the bonus in its row; a bonus beyond the rows (a song with more solos and
  // tambourine sections than rows) is paid at once, still held to the maximum lead.
  if (TheGameMode && TheGameMode->MaxDelta() && row >= 0 && row < kNumBonusRows) {
    int band = GetBandFromUser(user);
    if (band > 1) return;
    // Replaces the band's points in the row rather than adding to them. The score does not change
    // until ApplyBonusRows settles the pending row.
    mBonusRows[row].mPoints[band] = points;
    mBonusRows[row].mPending = true;
    return;
  }
  if (p) p->AddPoints(float(points), false, false, true);
}

// Each row pays only the difference between the two bands' points, to the band that is ahead. The
// bands may book at different times, so a row can be settled again: what it paid before is taken
// back first. If band 0 books 300 it gets 300; if band 1 then books 500, band 0 loses the 300 and
// band 1 gets 200.
void Game::ApplyBonusRows() {
  if (mBands.size() < 2) return;
  for (BonusRow& row : mBonusRows) {
    if (!row.mPending) continue;
    BandPerformer* band[2] = {mBands[0]->MainPerformer(), mBands[1]->MainPerformer()};
    // The sign of mApplied tells who was paid: negative for band 1, otherwise band 0. A row not
    // yet paid holds 0, and taking back 0 changes nothing.
    BandPerformer* undo = band[row.mApplied < 0 ? 1 : 0];
    undo->ForceScore(undo->GetScore() - std::abs(row.mApplied));
    int d = row.mPoints[0] - row.mPoints[1];
    int to = d >= 0 ? 0 : 1;
    int amount = std::abs(d);
    BandPerformer* receiver = band[to];
    int old = receiver->GetScore();
    int score = old + amount;
    // Measured after the old payment is taken back, so that payment does not count towards the
    // lead. With the other band at 9000 and a maximum lead of 1200, a receiver at 10000 due 500
    // stops at 10200.
    int limit = band[1 - to]->GetScore() + mMaxDelta;
    if (!receiver->IsNet() && score > limit) {
      score = limit;
      // Keeps what was really added, 200 in such a case and not 500, so that a later settlement
      // takes back exactly that much.
      amount = limit - old;
    }
    row.mApplied = to == 1 ? -amount : amount;
    receiver->ForceScore(score);
    row.mPending = false;
  }
}

void Game::EnforceMaxDelta() {
  // Starts above any score expected in play, so the first band's score replaces it.
  int lowest = 9999999;
  for (Zora* band : mBands) lowest = std::min(lowest, band->MainPerformer()->GetScore());
  int limit = lowest + mMaxDelta;
  for (Zora* band : mBands) {
    BandPerformer* p = band->MainPerformer();
    // Remote performers count towards the lowest score but are not changed here. With a lowest
    // score of 4000 and a maximum lead of 1000, a local score of 5600 is cut to 5000.
    if (!p->IsNet() && p->GetScore() > limit) p->ForceScore(limit);
  }
}

// ---- From song to song ----------------------------------------------------------------------------

void Game::SavePersistentGameData(PersistentGameData& data) const {
  if (mBands.empty()) return;
  BandPerformer* main = mBands[0]->MainPerformer();
  data.mAccumulatedScore = main->GetAccumulatedScore();
  data.mTotalStars = main->GetTotalStars();
  data.mLongestStreak = mBands[0]->GetLongestStreak();
  // Players are stored by their place in mActivePlayers, so loading gives the data back to the
  // same players only if that order is unchanged. Those beyond kMaxPlayers are not carried over.
  for (size_t i = 0; i < mActivePlayers.size() && i < size_t(PersistentGameData::kMaxPlayers); i++) {
    mActivePlayers[i]->SavePersistentData(data.mPlayers[i]);
  }
}

void Game::LoadPersistentGameData(const PersistentGameData& data, bool restartedOnce) {
  if (mBands.empty()) return;
  mBands[0]->SetAccumulatedScore(data.mAccumulatedScore);
  mBands[0]->SetTotalStars(data.mTotalStars);
  mBands[0]->SetLongestStreak(data.mLongestStreak);
  // After a restart only the band's totals are put back; the players' own data is left alone.
  if (restartedOnce) return;
  for (size_t i = 0; i < mActivePlayers.size() && i < size_t(PersistentGameData::kMaxPlayers); i++) {
    mActivePlayers[i]->LoadPersistentData(data.mPlayers[i]);
  }
}

// ---- Sections and vocal phrases -----------------------------------------------------------------

Symbol Game::GetSectionAtMs(float ms) const {
  const std::vector<SongDB::PracticeSection>& sections = mSongDB->GetPracticeSections();
  if (sections.empty()) return Symbol();
  int tick = TheTempoMap ? TruncateTick(MsToTick(ms)) : 0;
  for (const SongDB::PracticeSection& s : sections) {
    // Takes the first section that ends after the tick, which relies on the sections being in
    // order. The end is exclusive: at tick 1920 a section ending at 1920 is already over. A tick
    // before the first section or in a gap gets the section that follows.
    if (s.mEndTick > tick) return s.mName;
  }
  return sections.back().mName;
}

// Fits a time range to whole vocal phrases. The start moves back to the first note of a phrase it
// cuts through, and the end moves back to the end of the last phrase that fits. With phrases at
// 9000-12000, 15000-18000 and 19000-22000 and more after them, 10000-20000 becomes the first
// phrase's first note to 18000.
void Game::AdjustForVocalPhrases(float& startMs, float& endMs) const {
  const VocalNoteList* lead = mSongDB->GetVocalNoteList(0);
  if (!lead) return;
  const std::vector<VocalPhrase>& phrases = lead->Phrases();
  int n = int(phrases.size());
  if (n == 0) return;
  auto end = [&](int i) { return phrases[size_t(i)].mMs + phrases[size_t(i)].mDurationMs; };
  // Still equal to startMs after the loop only if no phrase was taken, which is how the end of the
  // range is then left alone.
  float latestEnd = startMs;
  int i = 0;
  for (; i < n; i++) {
    const VocalPhrase& p = phrases[size_t(i)];
    // Relies on the phrases being in time order. It also leaves i at the first phrase that runs
    // past the range, which the test for the last phrase needs.
    if (end(i) > endMs) break;
    if (end(i) <= startMs || !p.mHasPitchedNotes) continue;
    // The phrase limits come from the lead part, but a harmony part may start singing earlier, so
    // the notes of all three parts are looked at.
    for (int part = 0; part < 3; part++) {
      const VocalNoteList* list = mSongDB->GetVocalNoteList(part);
      int tick = list ? list->HasNoteInRange(p.mTick, p.EndTick()) : -1;
      if (tick < 0) continue;
      float noteMs = TheTempoMap ? TickToMs(float(tick)) : p.mMs;
      startMs = std::min(startMs, noteMs);
      latestEnd = std::max(latestEnd, end(i));
    }
  }
  // The last phrase widens the range only when a note of it begins inside the range: the rest
  // of it belongs to what follows.
  auto reaches = [&](const VocalPhrase& p) {
    // Stops one tick short of the range's end, so a note that begins exactly there belongs to what
    // follows.
    const int endTick = TheTempoMap ? int(MsToTick(endMs)) - 1 : p.EndTick();
    for (int part = 0; part < 3; part++) {
      const VocalNoteList* list = mSongDB->GetVocalNoteList(part);
      if (list && list->HasNoteInRange(p.mTick, endTick) >= 0) return true;
    }
    return false;
  };
  const bool last = i >= n || (i == n - 1 && reaches(phrases[size_t(i)]));
  if (last) {
    // i equals n when every phrase ended inside the range, hence the min. In that case max keeps
    // endMs, so the range also holds whatever follows the last phrase.
    endMs = std::max(endMs, end(std::min(i, n - 1)));
  } else if (latestEnd != startMs) {
    endMs = latestEnd;
  }
}

void Game::SetKickAutoplay(bool on) { gKickAutoplay = on; }

// ---- The shuttle ----------------------------------------------------------------------------------

void Game::SetShuttle(bool active) {
  // Turning the shuttle on notes the position to return to; turning it off jumps back there. A
  // call to turn it off therefore needs an earlier one that turned it on.
  if (active) {
    mShuttle.mStartMs = GetSongMs();
    mShuttle.mSongLengthMs = mSongDB->GetSongDurationMs();
  } else {
    Jump(mShuttle.mStartMs, true);
    WaitBounded("the song audio at the shuttle's return", kWaitLimitMs, [this] { return IsReady(); },
                [] {
                  // This wait holds up the frame that called it, so the synth is polled here to
                  // let the audio get ready.
                  if (TheSynth) TheSynth->Poll();
                });
  }
  // On the way out the shuttle stays active until the jump and the wait are over.
  mShuttle.SetActive(active);
}

DataNode Game::OnSetShuttle(DataArray* msg) {
  // The optional value is stored first, so it is in place when the shuttle is switched.
  if (msg->Size() > 3) mShuttle.mValue = msg->Int(3);
  SetShuttle(msg->Int(2) != 0);
  return DataNode(0);
}

// ---- Script messages ------------------------------------------------------------------------------

DataNode Game::OnForeachActivePlayer(DataArray* msg) {
  // The script loops over a copy, so a change to the active players during the loop does not
  // disturb it.
  std::vector<Cvn::Object*> players(mActivePlayers.begin(), mActivePlayers.end());
  ForEachObject(msg, players);
  return DataNode(0);
}

DataNode Game::OnAdjustForVocalPhrases(DataArray* msg) {
  // Both arguments must be script variables rather than plain values, because the adjusted times
  // are written back into them.
  DataNode* start = msg->Var(2);
  DataNode* end = msg->Var(3);
  if (!start || !end) return DataNode(0);
  float s = start->Float(), e = end->Float();
  AdjustForVocalPhrases(s, e);
  *start = DataNode(s);
  *end = DataNode(e);
  return DataNode(0);
}

DataNode Game::OnMsPerBeat(DataArray* msg) {
  if (!TheTempoMap) return DataNode(0.0f);
  // Looked up at the current song position, so the answer follows the tempo changes of the song.
  return DataNode(TheTempoMap->GetTempo(TheTaskMgr.GetSongPos().GetTick()));
}

namespace {
BandUser* MsgBandUser(DataArray* msg, int i) {
  // A missing argument, one that is not an object and an object of another class all give null,
  // which GetBandFromUser and GetResultForUser accept.
  return msg->Size() > i && msg->Type(i) == kDataObject ? dynamic_cast<BandUser*>(msg->GetObj(i)) : nullptr;
}
}  // namespace

// In "active_player" the index is compared as unsigned, so a negative one counts as out of range
// and gives a null object. "get_result" passes false for won, so it tells winners apart only
// between two bands.
BEGIN_HANDLERS(Game)
  HANDLE_ACTION(start, Start())
  HANDLE_ACTION(set_music_speed, SetMusicSpeed(_msg->Float(2)))
  HANDLE_EXPR(music_speed, mMusicSpeed)
  HANDLE_EXPR(get_song_ms, GetSongMs())
  HANDLE_EXPR(get_section_at_ms, GetSectionAtMs(_msg->Float(2)))
  HANDLE_ACTION(set_music_volume, SetMusicVolume(_msg->Float(2)))
  HANDLE_ACTION(set_paused, SetPaused(_msg->Int(2) != 0, true))
  HANDLE_EXPR(get_paused, int(mPaused))
  HANDLE_ACTION(never_allow_input, mNeverAllowInput = _msg->Int(2) != 0)
  HANDLE_ACTION(set_time_paused, SetTimePaused(_msg->Int(2) != 0))
  HANDLE_EXPR(time_paused, int(mTimePaused))
  HANDLE(set_shuttle, OnSetShuttle)
  HANDLE_EXPR(shuttle_active, int(mShuttle.mActive))
  HANDLE_ACTION(jump, Jump(_msg->Float(2), true))
  HANDLE_ACTION(set_intro_real_time, SetIntroRealTime(_msg->Float(2)))
  HANDLE_ACTION(set_realtime, SetRealtime(_msg->Int(2) != 0))
  HANDLE_EXPR(num_active_players, NumActivePlayers())
  HANDLE_EXPR(is_active_user, int(IsActiveUser(MsgBandUser(_msg, 2))))
  HANDLE_EXPR(active_player, unsigned(_msg->Int(2)) < mActivePlayers.size()
                                 ? static_cast<Cvn::Object*>(mActivePlayers[size_t(_msg->Int(2))])
                                 : static_cast<Cvn::Object*>(nullptr))
  HANDLE(foreach_active_player, OnForeachActivePlayer)
  HANDLE_EXPR(get_band_from_user, GetBandFromUser(MsgBandUser(_msg, 2)))
  HANDLE(ms_per_beat, OnMsPerBeat)
  HANDLE_EXPR(get_result, GetResult(false))
  HANDLE_EXPR(get_result_for_user, GetResultForUser(MsgBandUser(_msg, 2)))
  HANDLE_EXPR(max_delta_points, mMaxDelta)
  HANDLE_ACTION(set_fake_hit_gems_in_fill, mSongDB->SetFakeHitGemsInFill(_msg->Int(2) != 0))
  HANDLE_EXPR(main_performer, static_cast<Cvn::Object*>(GetMainPerformer()))
  HANDLE_EXPR(get_tie_window, mTieWindow)
  HANDLE_ACTION(set_kick_autoplay, SetKickAutoplay(_msg->Int(2) != 0))
  HANDLE_EXPR(is_waiting, int(IsWaiting()))
  HANDLE_EXPR(using_synced_wait, int(UseSyncedWait()))
  HANDLE_ACTION(print_base_points, TheDebug.Print(MakeString("total base points: %d\n", mSongDB->TotalBasePoints())))
  HANDLE_ACTION(reset_audio, ResetAudio())
  HANDLE(adjust_for_vocal_phrases, OnAdjustForVocalPhrases)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(Game)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
