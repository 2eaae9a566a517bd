// GemPlayer: drum fills (freestyle stretches that, finished with a crash, deploy band energy),
// the big ending (every lane mashed for coda points, then closing gems that decide whether the
// band keeps them) and the finale (swings after the song's end set the venue off).
#include <algorithm>

#include "bandobjects/BandTrack.h"
#include "gameplay/GameMode.h"
#include "gameplay/GemPlayer.h"
#include "gameplay/Zora.h"
#include "math/TimeConversion.h"
#include "script/Msg.h"
#include "songdata/BeatMaster.h"
#include "songdata/BeatMatchController.h"
#include "songdata/BeatMatcher.h"
#include "songdata/FillInfo.h"
#include "songdata/MasterAudio.h"
#include "track/GemTrack.h"
#include "util/MakeString.h"
#include "world/World.h"

namespace {
// The ending's mashing earns this many times the rate on a drum kit's one lane.
constexpr float kOneLaneRateFactor = 5.0f;

bool StarPowerOn() { return TheGameMode && TheGameMode->EnableStarPower(); }
int CodaStartTick() { return TheSongDB ? TheSongDB->GetCodaStartTick() : -1; }
}  // namespace

// ---- Fills ---------------------------------------------------------------------------------------

void GemPlayer::EnableDrumFills(bool on) {
  if (!on) {
    DisableFills();
    return;
  }
  // From the tick the song reaches once the gems now at the top of the track are played.
  GemTrackDir* dir = mGemTrack ? mGemTrack->GetGemTrackDir() : nullptr;
  EnableFills(dir ? dir->TopSeconds() * 1000 : 0);
}

void GemPlayer::EnableFills(float ms) {
  if (mBeatMatcher) mBeatMatcher->SetFillsEnabled(TruncateTick(MsToTick(ms + GetSongMs())));
}

void GemPlayer::DisableFills() {
  if (mBeatMatcher) mBeatMatcher->SetFillsEnabled(false);
}

bool GemPlayer::FillsEnabled(int tick) {
  return (TheSongDB && TheSongDB->IsInCoda(tick)) || (mBeatMatcher && mBeatMatcher->FillsEnabled(tick));
}

bool GemPlayer::InFillNow() const {
  if (!IsDrums()) return false;
  return CurrentTick() <= mLastFillSwingTick || (mBeatMatcher && mBeatMatcher->InFillNow());
}

void GemPlayer::FillSwing(int track, int fillCount, int slot, int tick, bool hitsGem, bool completion) {
  static const Symbol kBigEnding("big_ending"), kFill("fill");
  if (IsNet()) return;
  mStats.mFillHitCount++;
  if (fillCount >= 0) FillInProgress(fillCount, slot);
  PopupHelp(mInCoda ? kBigEnding : kFill, false);
  // The fill leading into the ending shows no progress steps.
  int coda = CodaStartTick();
  if (!mInCoda && coda != -1 && coda - tick < kTicksPerBeat) mFillHitCount = 100;
  mLastFillSwingTick = tick;
  if (mGemTrack && slot != -1) ShowFillHit(slot);
}

void GemPlayer::FillInProgress(int fillCount, int slot) {
  static const Symbol kSendCodaHit("send_coda_hit");
  if (!mInCoda) {
    SetFilling(fillCount > 0, CurrentTick());
    return;
  }
  if (slot < 0) return;
  // Guitar and bass mash each lane on its own timer, a drum kit all lanes on one.
  bool lanes = mBehavior.mRequireAllCodaLanes;
  int lane = lanes ? slot : 0;
  if (lane >= kCodaLanes) return;
  float rate = mCodaPointRate * (lanes ? 1.0f : kOneLaneRateFactor);
  float gap = std::clamp(PollMs() - mCodaLaneTimes[lane], 0.0f, mCodaMaxMashMs);
  mCodaPoints += int(rate * gap / 1000);
  SendType(Message(kSendCodaHit, mCodaPoints, slot));
  mCodaLaneTimes[lane] = PollMs();
}

void GemPlayer::SetFilling(bool on, int tick) {
  static const Symbol kSendFill("send_fill");
  if (on == mFilling) return;
  SendType(Message(kSendFill, int(on)));
  mFilling = on;
  MasterAudio* audio = mBeatMaster ? mBeatMaster->GetAudio() : nullptr;
  if (on) {
    if (mFillsFadeDrums && !IsNet() && audio) audio->FadeOutDrums(mTrack);
    mFillHitCount = 0;
  } else {
    if (mFillsFadeDrums && !IsNet() && audio) audio->RestoreDrums(mTrack);
    IgnoreGemsUntil(tick);
  }
}

void GemPlayer::IgnoreGemsUntil(int tick) {
  const GameGemList* gems = TheSongDB ? TheSongDB->GetGemList(mTrack) : nullptr;
  if (!gems || gems->NumGems() == 0) return;
  // From the last gem at or before the fill's end (with a little room) back to the last gem
  // judged: gems hidden under a fill are never penalised.
  int until = tick + kFillEndSlopTicks;
  int i = gems->ClosestMarkerIdxAtOrAfterTick(until);
  if (i < 0) {
    i = gems->NumGems() - 1;
  } else if (gems->GetGem(i).GetTick() > until) {
    i--;
  }
  for (; i >= 0 && !(GemState(i) & kGemJudged); i--) MarkGem(i, kGemIgnored | kGemFillSpared);
}

void GemPlayer::ShowFillHit(int slot) {
  static const Symbol kSendFillHit("send_fill_hit");
  if (IsNet()) return;
  mFillHitCount++;
  LocalShowFillHit(slot, mController ? mController->GetVelocityBucket(slot) : 0, mInCoda);
  SendType(Message(kSendFillHit, slot, mFillHitCount, int(mInCoda)));
}

void GemPlayer::LocalShowFillHit(int slot, int velocity, bool inCoda) {
  GemTrackDir* dir = mGemTrack ? mGemTrack->GetGemTrackDir() : nullptr;
  if (!dir) return;
  dir->FillNote(slot, velocity);
  // Progress steps until the fill is ready for its crash; none in the ending.
  if (mFillHitCount <= mCrashFillReadyHits && !mInCoda && !inCoda) dir->FillHit(mFillHitCount);
  dir->Mash(slot);
  if (mInCoda || inCoda) dir->Mash(slot);
}

void GemPlayer::FillComplete(int fillCount, int tick) {
  if (mBehavior.mFillsDeployBandEnergy && StarPowerOn() && fillCount - 1 >= mCrashFillReadyHits) {
    if (GemTrackDir* dir = mGemTrack ? mGemTrack->GetGemTrackDir() : nullptr) dir->CrashFill();
    DeployBandEnergyIfPossible();
  }
  SetFilling(false, tick);
}

void GemPlayer::FillReset() {
  FillInProgress(-1, 0);
  std::fill(std::begin(mCodaLaneTimes), std::end(mCodaLaneTimes), 0.0f);
  GemTrackDir* dir = mGemTrack ? mGemTrack->GetGemTrackDir() : nullptr;
  if (BandTrack* track = dir ? dir->GetBandTrack() : nullptr) track->FillReset();
}

void GemPlayer::ForceFill(bool on) {
  mFillsForced = on;
  if (mBeatMatcher) mBeatMatcher->ForceFill(on);
}

void GemPlayer::ToggleNoFills() {
  if (mBeatMatcher) mBeatMatcher->ToggleNoFills();
}

// ---- The big ending ----------------------------------------------------------------------------

void GemPlayer::EnterCoda() {
  static const Symbol kBigEnding("big_ending");
  if (!TheGameMode || !TheGameMode->HasTrack()) return;
  Player::EnterCoda();
  if (mBeatMatcher) {
    mBeatMatcher->SetFillsEnabled(true);
    mBeatMatcher->EnterCoda();
  }
  PopupHelp(kBigEnding, true);
  if (mGemTrack) mGemTrack->SetInCoda(true);
}

void GemPlayer::CodaHit(float ms, int gem) {
  if (!IsNet() && mBand) mBand->DealWithCodaGem(this, gem, true, AllCodaGemsHit());
}

void GemPlayer::AddCodaPoints() {
  AddPoints(float(mCodaPoints), false, false, false);
  mCodaPoints = 0;
}

bool GemPlayer::AllCodaGemsHit() const {
  int coda = CodaStartTick();
  if (coda == -1) return false;
  const FillInfo* fills = TheSongDB->GetSongData()->GetDrumFillInfo(mTrack);
  for (int i = NumGems() - 1; i >= 0; i--) {
    int tick = Gem(i).GetTick();
    if (tick < coda || (fills && fills->FillAt(tick, true))) return true;
    if (!(GemState(i) & kGemHit)) return false;
  }
  return true;
}

bool GemPlayer::IsCodaMiss(float ms) const {
  int coda = CodaStartTick();
  if (coda == -1) return false;
  const FillInfo* fills = TheSongDB->GetSongData()->GetDrumFillInfo(mTrack);
  FillExtent freestyle, next;
  if (!fills || !fills->NextFillExtents(coda, freestyle)) return true;
  int t = CurrentTick();
  // Still before the ending's freestyle, or in it.
  if (fills->NextFillExtents(t, next) && next.mStart == freestyle.mStart) return false;
  return !fills->FillAt(t - kFlailTicks, true);
}

bool GemPlayer::GetCodaFreestyleExtents(SongDB::Extent& extent) const {
  int coda = CodaStartTick();
  if (coda == -1) return false;
  const FillInfo* fills = TheSongDB->GetSongData()->GetDrumFillInfo(mTrack);
  if (!fills || fills->Fills().empty()) return false;
  const FillExtent& last = fills->Fills().back();
  if (last.mStart < coda) return false;
  extent.mStart = last.mStart;
  extent.mEnd = last.mEnd;
  return true;
}

// ---- The finale ----------------------------------------------------------------------------------

void GemPlayer::FinaleSwing(int slot) {
  static const Symbol kSendFinaleHit("send_finale_hit");
  if (IsNet()) return;
  LocalFinaleSwing(slot);
  SendType(Message(kSendFinaleHit, slot));
}

void GemPlayer::LocalFinaleSwing(int slot) {
  if (!TheWorld) return;
  TheWorld->Handle(Message(Symbol(MakeString("endgame_swing_%s_%d", TrackTypeToSym(mTrackType).Str(), slot))), false);
}
