// GemPlayer: the script messages, the statistics behind them, and the replay on a copy of the
// results its owner's console relays ("remote_" messages). A copy never judges input: its beat
// matcher plays its gems automatically while its owner is hitting them, and stops at the owner's
// first penalty. Relayed numbers come from another console and are checked before they are used;
// a relayed result aimed at one of this console's own players is refused.
#include <cmath>

#include "gameplay/BandPerformer.h"
#include "gameplay/BandUser.h"
#include "gameplay/GameMode.h"
#include "gameplay/GemPlayer.h"
#include "gameplay/MetaPerformer.h"
#include "gameplay/Zora.h"
#include "platform/Debug.h"
#include "script/DataArray.h"
#include "songdata/BeatMaster.h"
#include "songdata/BeatMatchController.h"
#include "songdata/BeatMatcher.h"
#include "songdata/MasterAudio.h"
#include "track/GemTrack.h"

namespace {
// The lanes a gem's slot mask can name, and -1 for none.
constexpr int kMaxSlot = 7;
// The effect positions of the switch; -1 keeps the current one.
constexpr int kMaxGuitarFx = 4;
// The most an autoplayed hit is ever thrown off.
constexpr int kMaxAutoplayErrorMs = 1000;

// A variable that holds anything but an integer reads as 0, so update_guitar_fx picks effect 0
// when test_guitar_fx was set to a float or a symbol.
int MessagesScriptInt(const char* name) {
  const DataNode* v = DataVariable(name);
  return v->Type() == kDataInt ? v->LiteralInt() : 0;
}
}  // namespace

// ---- Statistics ----------------------------------------------------------------------------------

int GemPlayer::PercentHit() const {
  // The share is cut, not rounded: 199 hits on 200 gems is 99.5 and answers 99. A track without
  // gems answers 0 instead of dividing by zero.
  int total = NumGems();
  return total > 0 ? int(100.0f * float(GetTotalHits()) / float(total)) : 0;
}

// The mask is compared whole, so a gem with mask 3 does not count towards mask 1. Gems not yet
// judged are in the total as well, which keeps the figure low until the song has passed them.
int GemPlayer::PercentHitGems(int mask) const {
  int count = 0, hit = 0;
  for (int i = 0; i < NumGems(); i++) {
    if (Gem(i).GetSlots() != mask) continue;
    count++;
    hit += (GemState(i) & kGemHit) != 0;
  }
  return count > 0 ? int(100.0f * float(hit) / float(count)) : 0;
}

// A gem counts only if it starts at or after startMs and ends before endMs. With a range of 1000
// to 2000, a gem at 1800 held for 300 ms ends at 2100 and is left out; with its duration ignored
// it ends at 1800 and counts.
float GemPlayer::PercentHitGemsPractice(int player, float startMs, float endMs) const {
  int count = 0, hit = 0;
  for (int i = 0; i < NumGems(); i++) {
    const GameGem& g = Gem(i);
    float end = g.GetMs() + (g.IgnoreDuration() ? 0.0f : float(g.GetDurationMs()));
    if (!g.PlayableBy(player) || g.GetMs() < startMs || !(end < endMs)) continue;
    count++;
    hit += (GemState(i) & kGemHit) != 0;
  }
  return count > 0 ? 100.0f * float(hit) / float(count) : 0.0f;
}

float GemPlayer::GetNotesHitFraction() {
  int hits = GetTotalHits();
  if (hits == 0) return 0;
  int missed = 0;
  // A gem marked both missed and passed adds one, and a gem that was hit adds nothing even if it
  // is also marked passed.
  for (uint8_t s : mGemStates) missed += (s & (kGemMissed | kGemPassed)) && !(s & kGemHit);
  return float(hits) / float(hits + missed);
}

// Only no-strum gems that have been judged enter the share, so it is usable mid-song. With 8 of
// them judged and 6 carrying the hopo bit it answers 75; one that was hit without that bit lowers
// it just as a miss does.
int GemPlayer::GetHopoGemHitPercentage() const {
  int judged = 0, hopos = 0;
  for (int i = 0; i < NumGems(); i++) {
    if (!Gem(i).NoStrum() || !(GemState(i) & kGemJudged)) continue;
    judged++;
    hopos += (GemState(i) & kGemHopoHit) != 0;
  }
  return judged > 0 ? int(100.0f * float(hopos) / float(judged)) : 0;
}

// Worked out from the current score at each call; nothing is cached, so the rating below follows
// the score as it moves.
int GemPlayer::GetNumStars() { return GetStarsForScore(GetScore(), GetUserGuid()); }

Symbol GemPlayer::GetStarRating() { return TheScoring ? TheScoring->GetStarRating(GetNumStars()) : Symbol(); }

int GemPlayer::GetBaseMaxPoints() const { return TheSongDB ? TheSongDB->GetBaseMaxPoints(GetUserGuid()) : 0; }

int GemPlayer::GetBaseMaxStreakPoints() const {
  return TheSongDB ? TheSongDB->GetBaseMaxStreakPoints(GetUserGuid()) : 0;
}

int GemPlayer::GetBaseBonusPoints() const { return TheSongDB ? TheSongDB->GetBaseBonusPoints(GetUserGuid()) : 0; }

// ---- Messages --------------------------------------------------------------------------------

namespace {
// A relayed result only ever concerns a copy of another console's player.
bool FromOwner(GemPlayer* p, DataArray* msg) {
  // The handlers ask this before they read an argument, so a message refused here changes nothing
  // but the log.
  if (p->IsNet()) return true;
  TheDebug.Notify(kNoticeGame, "%s: the relayed %s is refused: this console plays the player", Cvn::PathName(p),
                  Cvn::MsgSelector(msg).Str());
  return false;
}

// This only reports. The caller has to return by itself afterwards, or the refused values would
// still be applied.
bool Refuse(GemPlayer* p, DataArray* msg, const char* what) {
  TheDebug.Notify(kNoticeGame, "%s: the relayed %s is refused: %s", Cvn::PathName(p), Cvn::MsgSelector(msg).Str(),
                  what);
  return false;
}

// Lets -1 through as "no lane". OnRemoteFinaleHit makes its own, narrower check because it needs a
// real lane.
bool SlotInRange(int slot) { return slot >= -1 && slot <= kMaxSlot; }
}  // namespace

// Serves both remote_hit and remote_penalize, told apart by the flag. The arguments start at index
// 2, and the checks come before the first change, so a refused message leaves autoplay, streak,
// score and crowd as they were.
DataNode GemPlayer::OnRemoteHit(DataArray* msg, bool hit) {
  if (!FromOwner(this, msg)) return DataNode(0);
  int streak = msg->Int(2), score = msg->Int(3);
  float crowd = msg->Float(4);
  // The finite test is needed besides any range: comparisons with a NaN are false, so it would
  // slip past a check for "too low" or "too high".
  if (streak < 0 || !std::isfinite(crowd)) {
    Refuse(this, msg, "a streak below 0 or a crowd that is no number");
    return DataNode(0);
  }
  // The copy plays its gems while its owner hits them, and misses them after a penalty.
  SetAutoplay(hit);
  // A hit switches the matcher's coda autoplay off; a penalty leaves that setting alone.
  if (hit && mBeatMatcher) mBeatMatcher->AutoplayCoda(false);
  SetRemoteStreak(streak);
  UpdateScore(score);
  RemoteUpdateCrowd(crowd);
  return DataNode(0);
}

DataNode GemPlayer::OnRemoteFillHit(DataArray* msg) {
  if (!FromOwner(this, msg)) return DataNode(0);
  int slot = msg->Int(2), hits = msg->Int(3);
  if (!SlotInRange(slot) || hits < -1) {
    Refuse(this, msg, "no such lane, or a count below -1");
    return DataNode(0);
  }
  // Overwritten with the owner's count, not added to, so a repeated message does not count a hit
  // twice here. -1 is a legal count.
  mFillHitCount = hits;
  SetAutoplay(true);
  LocalShowFillHit(slot, 0, msg->Int(4) != 0);
  return DataNode(0);
}

DataNode GemPlayer::OnRemoteCodaHit(DataArray* msg) {
  if (!FromOwner(this, msg)) return DataNode(0);
  int points = msg->Int(2), slot = msg->Int(3);
  if (points < 0 || !SlotInRange(slot)) {
    Refuse(this, msg, "points below 0 or no such lane");
    return DataNode(0);
  }
  // The owner sends its total, which replaces the copy's. It is stored before the audio is looked
  // up, so the points arrive even when there is no audio to play the swing.
  mCodaPoints = points;
  MasterAudio* audio = mBeatMaster ? mBeatMaster->GetAudio() : nullptr;
  // The swing is played at this console's own tick; the message carries no time.
  if (audio) audio->FillSwing(mTrack, 0, slot, CurrentTick(), true, false);
  return DataNode(0);
}

DataNode GemPlayer::OnRemoteHitLastCodaGem(DataArray* msg) {
  if (!FromOwner(this, msg)) return DataNode(0);
  int points = msg->Int(2);
  if (points < 0) {
    Refuse(this, msg, "points below 0");
    return DataNode(0);
  }
  // The final total has to be in place before the band is told that this player's coda is
  // finished, in case it reads the points then.
  mCodaPoints = points;
  if (mBand) mBand->LocalFinishedCoda(this);
  return DataNode(0);
}

// HandleSoloGem returns at once on a copy, so the running percentage shown for its solo comes from
// here. The owner has already cut it to a whole number.
DataNode GemPlayer::OnRemoteSoloHit(DataArray* msg) {
  if (!FromOwner(this, msg)) return DataNode(0);
  int percent = msg->Int(2);
  if (percent < 0 || percent > 100) {
    Refuse(this, msg, "a percentage outside 0 to 100");
    return DataNode(0);
  }
  LocalSoloHit(percent);
  return DataNode(0);
}

DataNode GemPlayer::OnRemoteSoloEnd(DataArray* msg) {
  if (!FromOwner(this, msg)) return DataNode(0);
  int percent = msg->Int(2), count = msg->Int(3);
  // The bonus is paid per note: no more notes than the track has.
  if (percent < 0 || percent > 100 || count < 0 || count > NumGems()) {
    Refuse(this, msg, "a percentage outside 0 to 100 or more notes than the track holds");
    return DataNode(0);
  }
  // The award's points per note are multiplied by the count and added to the score: 50 notes at
  // 100 points would add 5000. That is why the count is bounded above as well as below.
  LocalSoloEnd(percent, count);
  return DataNode(0);
}

DataNode GemPlayer::OnRemoteWhammy(DataArray* msg) {
  if (!FromOwner(this, msg)) return DataNode(0);
  float value = msg->Float(2);
  // Must come before the clamp: fmin and fmax drop a NaN in favour of the other operand, so it
  // would come out as 1, a full whammy.
  if (!std::isfinite(value)) {
    Refuse(this, msg, "a whammy that is no number");
    return DataNode(0);
  }
  // Calls the float overload, which stores the value and bends the pitch without sending anything
  // on. A relayed -3 is applied as -1.
  OnRemoteWhammy(std::fmax(-1.0f, std::fmin(value, 1.0f)));
  return DataNode(0);
}

// -1 passes the check and LocalSetGuitarFx then keeps the current position. Position 4 is legal
// too: GuitarFx::Poll turns it into preset -1, which resets the chain.
DataNode GemPlayer::OnRemoteGuitarFx(DataArray* msg) {
  if (!FromOwner(this, msg)) return DataNode(0);
  int index = msg->Int(2);
  if (index < -1 || index > kMaxGuitarFx) {
    Refuse(this, msg, "no such effect");
    return DataNode(0);
  }
  LocalSetGuitarFx(index);
  return DataNode(0);
}

DataNode GemPlayer::OnRemoteFinaleHit(DataArray* msg) {
  if (!FromOwner(this, msg)) return DataNode(0);
  int slot = msg->Int(2);
  // The slot names the venue's message: an unbounded one would make a new symbol each time.
  if (slot < 0 || slot > kMaxSlot) {
    Refuse(this, msg, "no such lane");
    return DataNode(0);
  }
  LocalFinaleSwing(slot);
  return DataNode(0);
}

// Out-of-range values are held to the nearest limit, not refused as relayed ones are: -5 becomes 0
// and 2500 becomes 1000.
DataNode GemPlayer::OnSetAutoplayError(DataArray* msg) {
  int ms = msg->Int(2);
  if (ms < 0 || ms > kMaxAutoplayErrorMs) {
    TheDebug.Notify(kNoticeGame, "%s: an autoplay error of %d ms is held to 0 to %d", Cvn::PathName(this), ms,
                    kMaxAutoplayErrorMs);
    ms = ms < 0 ? 0 : kMaxAutoplayErrorMs;
  }
  if (mBeatMatcher) mBeatMatcher->SetAutoplayError(ms);
  return DataNode(0);
}

// A gem that was missed, one not yet judged and an index outside the track all answer 0, so a
// script cannot tell them apart by the result.
DataNode GemPlayer::OnGemQuery(DataArray* msg, bool sustained) {
  int gem = msg->Int(2);
  if (gem < 0 || gem >= NumGems()) {
    TheDebug.Notify(kNoticeGame, "%s: %s of gem %d, which the track (%d gems) does not have", Cvn::PathName(this),
                    Cvn::MsgSelector(msg).Str(), gem, NumGems());
    return DataNode(0);
  }
  return DataNode(sustained ? int(!Gem(gem).IgnoreDuration()) : int((GemState(gem) & kGemHit) != 0));
}

DataNode GemPlayer::OnOnGameOver(DataArray*) {
  MetaPerformer* set = MetaPerformer::Current();
  // Without a current set performer the controller is disabled too; only a set that ends with the
  // endgame sequence keeps it.
  if (!(set && set->SongEndsWithEndgameSequence())) DisableController();
  return DataNode(0);
}

DataNode GemPlayer::OnRefreshTrackButtons(DataArray*) {
  if (!mGemTrack || !mController) return DataNode(0);
  // Bit n is lane n. A value of 5 presses lanes 0 and 2, and the other three are written as
  // released, which clears a press left over on the track.
  int held = mController->GetFretButtons();
  for (int slot = 0; slot < 5; slot++) mGemTrack->SetFretButtonPressed(slot, (held >> slot) & 1);
  return DataNode(0);
}

// Script arguments begin at index 2 in each entry. Messages that match none of the entries go on
// to Player, so the superclass line stays last.
BEGIN_HANDLERS(GemPlayer)
  HANDLE_ACTION(disable_fills_deploy_band_energy, mBehavior.SetFillsDeployBandEnergy(false))
  HANDLE_ACTION(enable_fills_deploy_band_energy, mBehavior.SetFillsDeployBandEnergy(true))
  HANDLE_ACTION(set_whammystarpowerenabled, mWhammyEnergyEnabled = _msg->Int(2) != 0)
  HANDLE_ACTION(set_mercuryswitchenabled, mTiltDeployEnabled = _msg->Int(2) != 0)
  HANDLE_ACTION(reset_coda_points, mCodaPoints = 0)
  HANDLE_EXPR(score, GetScore())
  HANDLE_EXPR(percent_hit, PercentHit())
  HANDLE_EXPR(percent_hit_gems, PercentHitGems(_msg->Int(2)))
  HANDLE_EXPR(percent_hit_gems_practice, PercentHitGemsPractice(_msg->Int(2), _msg->Float(3), _msg->Float(4)))
  HANDLE_EXPR(get_gem_count, NumGems())
  {
    // Written out because the method takes a second argument, which HANDLE has no place for.
    OBJ_NAME_MATCHES(get_gem_result) { return OnGemQuery(_msg, false); }
  }
  {
    OBJ_NAME_MATCHES(get_gem_is_sustained) { return OnGemQuery(_msg, true); }
  }
  HANDLE(on_game_over, OnOnGameOver)
  HANDLE_ACTION(disable_controller, DisableController())
  HANDLE_EXPR(num_stars, GetNumStars())
  HANDLE_EXPR(star_rating, GetStarRating())
  HANDLE_ACTION(win, mBandPerformer ? mBandPerformer->WinGame(_msg->Int(2)) : WinGame(_msg->Int(2)))
  HANDLE_ACTION(lose, mBandPerformer ? mBandPerformer->LoseGame() : LoseGame())
  HANDLE_ACTION(enable_fills, EnableFills(_msg->Float(2)))
  HANDLE_ACTION(disable_fills, DisableFills())
  HANDLE_EXPR(are_fills_forced, int(mFillsForced))
  HANDLE_ACTION(force_fill, ForceFill(_msg->Int(2) != 0))
  HANDLE_ACTION(toggle_no_fills, ToggleNoFills())
  HANDLE_ACTION(set_fill_audio, if (mBeatMatcher) mBeatMatcher->SetFillAudio(_msg->Int(2) != 0))
  HANDLE_ACTION(set_alternate_fill_mapping, if (mController) mController->UseAlternateMapping(_msg->Int(2) != 0))
  HANDLE_EXPR(auto_play, int(IsAutoplay()))
  HANDLE_ACTION(set_auto_play, SetAutoplay(_msg->Int(2) != 0))
  HANDLE(set_auto_play_error, OnSetAutoplayError)
  {
    OBJ_NAME_MATCHES(remote_hit) { return OnRemoteHit(_msg, true); }
  }
  {
    // The same method as a hit, but false turns autoplay off until the owner's next hit.
    OBJ_NAME_MATCHES(remote_penalize) { return OnRemoteHit(_msg, false); }
  }
  // Relayed entries short enough to stand inline must call FromOwner themselves. remote_fill is
  // accepted without effect: Poll opens and closes fills from the song position.
  HANDLE(remote_coda_hit, OnRemoteCodaHit)
  HANDLE(remote_whammy, OnRemoteWhammy)
  HANDLE_ACTION(remote_fill, (void)0)
  HANDLE(remote_fill_hit, OnRemoteFillHit)
  HANDLE(remote_hit_last_coda_gem, OnRemoteHitLastCodaGem)
  HANDLE_ACTION(remote_blow_coda, if (FromOwner(this, _msg) && mBand) mBand->LocalBlowCoda(this))
  HANDLE_ACTION(remote_solo_start, if (FromOwner(this, _msg)) LocalSoloStart())
  HANDLE(remote_solo_hit, OnRemoteSoloHit)
  HANDLE(remote_solo_end, OnRemoteSoloEnd)
  HANDLE(remote_guitar_fx, OnRemoteGuitarFx)
  HANDLE(remote_finale_hit, OnRemoteFinaleHit)
  HANDLE_ACTION(remote_miss_noises, if (FromOwner(this, _msg)) mMissNoises = _msg->Int(2) != 0)
  HANDLE_ACTION(on_start_starpower, SetReverb(true))
  HANDLE_ACTION(on_stop_starpower, SetReverb(false))
  HANDLE_ACTION(on_new_track, HookupTrack())
  HANDLE(refresh_track_buttons, OnRefreshTrackButtons)
  HANDLE_ACTION(update_guitar_fx, mGuitarFxIndex = MessagesScriptInt("test_guitar_fx"))
  HANDLE_EXPR(in_freestyle_section, int(InFillNow()))
  HANDLE_EXPR(get_notes_hit_fraction, GetNotesHitFraction())
  HANDLE_ACTION(print_hopo_stats, (void)0)
  HANDLE_SUPERCLASS(Player)
END_HANDLERS

BEGIN_PROPSYNCS(GemPlayer)
  SYNC_SUPERCLASS(Player)
END_PROPSYNCS
