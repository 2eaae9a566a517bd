// TrackWatcherImpl: the per-frame checks, the routing of judgements into fills and the coda, the
// senders, and the choice of an implementation by controller type.
//
// Sections: construction and state; the frame; judgements; sustains; searches; senders; creation.
#include "songdata/TrackWatcherImpl.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "math/Rand.h"
#include "math/TempoMap.h"
#include "platform/Debug.h"
#include "script/DataArray.h"
#include "songdata/BeatMatchController.h"
#include "songdata/BeatMatchOutput.h"
#include "songdata/BeatMatchSink.h"
#include "songdata/DrumFillTrackWatcherImpl.h"
#include "songdata/FillInfo.h"
#include "songdata/GuitarTrackWatcherImpl.h"
#include "songdata/JoypadTrackWatcherImpl.h"
#include "songdata/SongData.h"
#include "songdata/TrackWatcherParent.h"
#include "util/MakeString.h"

namespace {
// Script variables are read at every use: scripts change them during play.
int ScriptInt(const DataNode* v) { return v->Type() == kDataInt ? v->LiteralInt() : 0; }

bool AutoHopos() {
  static const DataNode* sAutoHopos = DataVariable("auto_hopos");
  return ScriptInt(sAutoHopos) != 0;
}

int Jitter(int cheatError) { return cheatError ? RandomInt(-cheatError, cheatError) : 0; }
}  // namespace

// ---- Construction and state ---------------------------------------------------------------------

TrackWatcherImpl::TrackWatcherImpl(int track, const UserGuid& user, int bandSlot, SongData* song, GameGemList* gems,
                                   GameGemInfoList* played, TrackWatcherParent* parent, DataArray* cfg)
    : mUser(user), mBandSlot(bandSlot), mGems(gems), mPlayed(played), mParent(parent), mSongData(song),
      mTrack(track) {
  if (cfg) {
    static const Symbol kSlop("slop"), kCheatError("cheat_error"), kAccuracy("autoplay_accuracy"),
        kRange("pitch_bend_range"), kFull("ms_to_full_pitch_bend"), kSwitch("can_switch_tracks");
    cfg->FindData(kSlop, mSlop, false);
    cfg->FindData(kCheatError, mCheatError, false);
    if (DataArray* a = cfg->FindArray(kAccuracy, false); a && a->Size() > 1) mAutoplayAccuracy = a->Float(1) / 100;
    cfg->FindData(kRange, mPitchBendRange, false);
    cfg->FindData(kFull, mMsToFullPitchBend, false);
    cfg->FindData(kSwitch, mCanSwitchTracks, false);
  }
  mAutoplayJitter = Jitter(mCheatError);
  EndSustainedNote();
}

TrackWatcherImpl::~TrackWatcherImpl() { EndSustainedNote(); }

void TrackWatcherImpl::SaveState(TrackWatcherState& s) const {
  s.mLastHitGem = mLastHitGem;
  s.mCodaAutoplay = mCodaAutoplay;
  s.mIsCurrentTrack = mIsCurrentTrack;
  s.mSustainedGem = mSustainedGem;
  s.mSustainEnd = mSustainEnd;
  s.mSyncOffset = mSyncOffset;
  s.mTrack = mTrack;
  s.mEnabled = mEnabled;
  s.mPassCursor = mPassCursor;
  s.mSeenCursor = mSeenCursor;
  s.mCheating = mCheating;
  s.mCheatError = mCheatError;
  s.mAutoplayJitter = mAutoplayJitter;
  s.mAutoplayCursor = mAutoplayCursor;
  s.mWhammyArmed = mWhammyArmed;
  s.mPitchBendRange = mPitchBendRange;
  s.mMsToFullPitchBend = mMsToFullPitchBend;
  s.mSustainStart = mSustainStart;
  s.mWhammyRef = mWhammyRef;
  s.mCanSwitchTracks = mCanSwitchTracks;
  s.mLastResultWasHit = mLastResultWasHit;
}

void TrackWatcherImpl::LoadState(const TrackWatcherState& s) {
  mLastHitGem = s.mLastHitGem;
  mCodaAutoplay = s.mCodaAutoplay;
  mIsCurrentTrack = s.mIsCurrentTrack;
  mSustainedGem = s.mSustainedGem;
  mSustainEnd = s.mSustainEnd;
  mSyncOffset = s.mSyncOffset;
  mTrack = s.mTrack;
  mEnabled = s.mEnabled;
  mPassCursor = s.mPassCursor;
  mSeenCursor = s.mSeenCursor;
  mCheating = s.mCheating;
  mCheatError = s.mCheatError;
  mAutoplayJitter = s.mAutoplayJitter;
  mAutoplayCursor = s.mAutoplayCursor;
  mWhammyArmed = s.mWhammyArmed;
  mPitchBendRange = s.mPitchBendRange;
  mMsToFullPitchBend = s.mMsToFullPitchBend;
  mSustainStart = s.mSustainStart;
  mWhammyRef = s.mWhammyRef;
  mCanSwitchTracks = s.mCanSwitchTracks;
  mLastResultWasHit = s.mLastResultWasHit;
}

void TrackWatcherImpl::Jump(float ms) {
  SetAllGemsUnplayed();
  EndSustainedNote();
  int i = mGems->ClosestMarkerIdxAtOrAfter(ms + mSyncOffset);
  if (i < 0) i = mGems->NumGems();
  mPassCursor = mSeenCursor = i - 1;
  mAutoplayCursor = i;
  mLastHitGem = -1;
  mLastCodaSwing = 0;
  JumpHook(ms);
}

// ---- The frame -----------------------------------------------------------------------------------

void TrackWatcherImpl::Poll(float ms) {
  if (!mIsCurrentTrack && !mCanSwitchTracks) return;
  int tick = MsToTick(ms);
  // A sustain that runs its course ends quietly.
  if (mSustainedGem != -1 && mSustainEnd < ms) EndSustainedNote();
  CheckForAutoplay(ms, tick);
  CheckForPasses(ms);
  CheckForGemsSeen(ms);
  CheckForPitchBend(ms);
  CheckForCodaLanes(tick);
  PollHook(ms);
}

void TrackWatcherImpl::CheckForAutoplay(float ms, int tick) {
  if (!mIsCurrentTrack) return;
  if (mParent->InCodaFreestyle(tick, true)) {
    if (mCheating && mCodaAutoplay && ms > mLastCodaSwing + kCheatCodaSwingFrequency) {
      // The lanes a perfect player mashes.
      int lanes = CodaMashLanes(tick);
      for (int lane = 0; lane < 32; lane++) {
        if (lanes & (1 << lane)) CodaSwing(tick, lane);
      }
      mLastCodaSwing = ms;
    }
    return;
  }
  // Without cheating the cursor still keeps pace, so that autoplay switched on later does not
  // replay the past.
  while (mAutoplayCursor <= LastGem()) {
    int i = mAutoplayCursor;
    if (!(ms + mSyncOffset + float(mAutoplayJitter) > GemMs(i))) break;
    mAutoplayCursor++;
    if (!mCheating) continue;
    // A gem autoplay may not play (a disabled watcher, another player's, a fill's) is left to the
    // pass check, which reports it once.
    if (!mEnabled || !Playable(i)) continue;
    // Played ahead of the song (a sync offset, an early error), a gem of the big ending's freestyle
    // comes up while the song is short of it: it is the ending's to mash (above), never a hit. The
    // gem closing the freestyle is played as before.
    if (mParent->InCodaFreestyle(Gem(i).GetTick(), false)) continue;
    if (StandardFillRules() && mParent->InFill(Gem(i).GetTick(), true)) {
      AutoplayFillGem(ms, i);
      continue;
    }
    if (RandomFloat() < mAutoplayAccuracy) {
      if (float(std::abs(mAutoplayJitter)) > mSlop || i <= mPassCursor) {
        // Jittered out of the window, or so late that the gem has gone by (the pass check judged
        // it): a swing at nothing, never a hit of a gem already judged.
        int slots = Gem(i).GetSlots();
        SendMiss(ms, slots ? std::countr_zero(unsigned(slots)) : 0, i);
        mAutoplayJitter = Jitter(mCheatError);
        continue;
      }
      bool hopo = mGemsCanHopo && Gem(i).NoStrum() && AutoHopos();
      HitGem(ms, i, hopo, false);
      if (hopo) SendHopo(ms, i);
      // Each note is off by an error of its own, as a player's is; a new bound takes effect here.
      mAutoplayJitter = Jitter(mCheatError);
    }
  }
}

// An opened fill is played as a player plays it: a swing on each pad of its gems, lighting their
// lanes, and the crash on its last beat, which completes it.
void TrackWatcherImpl::AutoplayFillGem(float ms, int gem) {
  const int tick = Gem(gem).GetTick();
  const FillInfo* fills = GetFillInfo();
  FillExtent fill;
  int endTick = 0;
  if (fills && fills->FillExtentAtOrBefore(tick, fill) && tick >= fill.mEnd) {
    // The chord on the fill's end is its one crash: its first gem strikes it, the others are the
    // fill's as the gems under it are.
    if (gem > 0 && Gem(gem - 1).GetTick() == tick) return;
    if (IsFillCompletion(ms, tick, endTick)) {
      OnHit(ms, kFillCompletionSlot, gem, false, false);
      return;
    }
  }
  for (unsigned slots = unsigned(Gem(gem).GetSlots()); slots; slots &= slots - 1) {
    OnHit(ms, std::countr_zero(slots), gem, false, false);
  }
}

void TrackWatcherImpl::CheckForPasses(float ms) {
  while (mPassCursor < LastGem()) {
    int i = mPassCursor + 1;
    if (!GemCanBePassed(i)) break;
    float deadline = GemMs(i) + Slop(i);
    int next = NextGemAfter(i, false);
    // Between two gems nearer than two windows a gem passes at their midpoint.
    if (next != -1) deadline = std::min(deadline, (GemMs(i) + GemMs(next)) / 2 - mSyncOffset);
    if (!Playable(i)) deadline = GemMs(i);
    if (!(deadline < ms)) break;
    mPassCursor = i;
    if (Played(i)) continue;
    if (Playable(i)) {
      if (mEnabled) {
        OnPass(ms, i);
      } else {
        SendIgnore(ms, i);
      }
    } else if (mIsCurrentTrack) {
      SendIgnore(ms, i);
    }
  }
}

void TrackWatcherImpl::CheckForGemsSeen(float ms) {
  while (mSeenCursor < LastGem()) {
    int i = mSeenCursor + 1;
    if (!(GemMs(i) < ms)) break;
    mSeenCursor = i;
    if (Playable(i) && !mCodaLanes) SendSeen(ms, i);
  }
}

void TrackWatcherImpl::CheckForPitchBend(float ms) {
  float w = mParent->GetWhammyBar();
  if (w >= kWhammyArmThreshold) {
    mWhammyArmed = true;
    mWhammyRef = std::max(mWhammyRef, w);
  }
  if (mSustainedGem == -1) {
    SendWhammy(0);
    mParent->SetPitchBend(mTrack, 0, false);
    mWhammyRef = -1;
    return;
  }
  if (mWhammyArmed && mWhammyRef != -1) {
    float depth = (w - mWhammyRef) / (1 + mWhammyRef);
    SendWhammy(depth);
    float ramp = mMsToFullPitchBend > 0 ? (ms - mSustainStart) / float(mMsToFullPitchBend) : 1;
    mParent->SetPitchBend(mTrack, float(mPitchBendRange) * depth * std::clamp(ramp, 0.0f, 1.0f), false);
  } else {
    SendWhammy(0);
  }
}

void TrackWatcherImpl::CheckForCodaLanes(int tick) {
  bool coda = mParent->InCodaFreestyle(tick, true);
  if (coda == mCodaLanes) return;
  mCodaLanes = coda;
  mParent->SetButtonMashingMode(coda);
}

// ---- Judgements ----------------------------------------------------------------------------------

void TrackWatcherImpl::OnHit(float ms, int slot, int gem, bool hopo, bool tapped) {
  int tick = Gem(gem).GetTick();
  int endTick = 0;
  bool completion = IsFillCompletion(ms, tick, endTick);
  if (mParent->InCodaFreestyle(tick, true)) {
    CodaSwing(tick, slot);
  } else if (slot == kFillCompletionSlot && completion) {
    FillSwing(tick, kFillCompletionSlot, gem, true);
    RegisterFill(endTick);
  } else if (StandardFillRules() && mParent->InFill(tick, true)) {
    FillSwing(tick, slot, gem, completion);
  } else {
    FillStop();
    HitGem(ms, gem, hopo, tapped);
  }
}

void TrackWatcherImpl::OnMiss(float ms, int slot, int gem) {
  int tick = MsToTick(ms + mSyncOffset);
  int endTick = 0;
  if (mParent->InCodaFreestyle(tick, true)) {
    CodaSwing(tick, slot);
  } else if (mParent->InCoda(tick)) {
    SendMiss(ms, slot, gem);
  } else if (IsFillCompletion(ms, tick, endTick)) {
    if (slot == kFillCompletionSlot) {
      FillSwing(tick, kFillCompletionSlot, -1, true);
      RegisterFill(endTick);
    } else if (StandardFillRules()) {
      FillSwing(tick, slot, -1, true);
    } else {
      SendMiss(ms, slot, gem);
      ResetFill();
    }
  } else if (StandardFillRules() && mParent->InFill(tick, true)) {
    FillSwing(tick, slot, -1, false);
  } else if (StandardFillRules() && mParent->InFill(tick + kFillLookahead, true)) {
    // A swing just ahead of a fill is its first fill swing.
    FillSwing(tick + kFillLookahead, slot, -1, false);
  } else {
    SendMiss(ms, slot, gem);
    ResetFill();
  }
}

void TrackWatcherImpl::OnPass(float ms, int gem) {
  int tick = Gem(gem).GetTick();
  if (mParent->InFill(tick, true)) {
    if (StandardFillRules()) {
      SendIgnore(ms, gem);
      return;
    }
    int endTick = 0;
    if (IsFillCompletion(GemMs(gem), tick, endTick)) {
      SendImplicit(ms, gem);
      return;
    }
  }
  SendPass(ms, gem);
  ResetFill();
}

int TrackWatcherImpl::CodaMashLanes(int tick) const {
  const FillInfo* fills = GetFillInfo();
  int lanes = fills ? fills->LanesAt(tick) : 0;
  return lanes ? lanes : 1;
}

void TrackWatcherImpl::CodaSwing(int tick, int slot) {
  const FillInfo* fills = GetFillInfo();
  bool lane = fills && slot >= 0 && slot < 32 && (fills->LanesAt(tick) & int(1u << slot));
  SendFillSwing(0, slot, tick, lane, false);
}

bool TrackWatcherImpl::IsFillCompletion(float ms, int tick, int& endTick) const {
  const FillInfo* fills = GetFillInfo();
  FillExtent e;
  if (!fills || !mParent->FillsEnabled(tick) || !fills->FillExtentAtOrBefore(tick, e)) return false;
  float endMs = mSongData->GetTempoMap()->TickToTime(float(e.mEnd));
  if (!InSlopWindow(endMs, ms)) return false;
  endTick = MsToTick(endMs);
  return true;
}

void TrackWatcherImpl::SetGemsPlayedUntil(int gem) {
  for (int i = std::max(mPassCursor + 1, 0); i < gem && i <= LastGem(); i++) (*mPlayed)[i] = 1;
}

void TrackWatcherImpl::HitGem(float ms, int gem, bool hopo, bool tapped) {
  (*mPlayed)[gem] = 1;
  SendHit(ms, gem, hopo, tapped);
  mLastHitGem = gem;
  if (mCheating) mAutoplayJitter = Jitter(mCheatError);
  EndSustainedNote();
  const GameGem& g = Gem(gem);
  if (!g.IgnoreDuration()) {
    mSustainedGem = gem;
    mSustainEnd = g.GetMs() + float(g.GetDurationMs());
    mSustainStart = ms;
  }
  HitGemHook(ms, gem, hopo);
}

// ---- Sustains -------------------------------------------------------------------------------------

void TrackWatcherImpl::KillSustain(int gem) {
  float now = mParent->GetNow();
  const GameGem& g = Gem(gem);
  SendReleaseGem(now, gem, g.GetMs() + float(g.GetDurationMs()) - now);
  EndSustainedNote();
}

int TrackWatcherImpl::SustainedGemToKill(int slot) const {
  if (mSustainedGem == -1) return -1;
  int lanes = Gem(mSustainedGem).GetSlots();
  // A fret above a single note breaks it, the same or a lower one does not (anchoring); any fret
  // pressed during a chord breaks the chord.
  int atOrAbove = 0;
  for (int lane = 7; lane >= 0; lane--) {
    if (!(lanes & (1 << lane))) continue;
    if (lane < slot) return mSustainedGem;
    if (++atOrAbove == 2) return mSustainedGem;
  }
  return -1;
}

void TrackWatcherImpl::EndSustainedNote() {
  mParent->ResetPitchBend(mTrack);
  mWhammyArmed = false;
  mSustainedGem = -1;
  mSustainEnd = 0;
}

// ---- Searches --------------------------------------------------------------------------------------

bool TrackWatcherImpl::Playable(int gem) const { return Gem(gem).PlayableBy(mBandSlot); }

int TrackWatcherImpl::ClosestUnplayedGem(float ms) const {
  int c = ClosestGem(ms);
  if (c == -1) return -1;
  if (Playable(c) && !Played(c)) return c;
  return c < LastGem() ? c + 1 : c;
}

bool TrackWatcherImpl::InSlopWindow(float gemMs, float ms) const {
  return std::fabs(ms + mSyncOffset - gemMs) <= mSlop;
}

int TrackWatcherImpl::NextGemAfter(int gem, bool forMiss) const { return gem < LastGem() ? gem + 1 : -1; }

int TrackWatcherImpl::MsToTick(float ms) const { return int(mSongData->GetTempoMap()->TimeToTick(ms)); }

const FillInfo* TrackWatcherImpl::GetFillInfo() const { return mSongData->GetDrumFillInfo(mTrack); }

bool TrackWatcherImpl::StandardFillRules() {
  static const DataNode* sDrumFillType = DataVariable("drum_fill_type");
  return ScriptInt(sDrumFillType) == 0;
}

// ---- Senders ----------------------------------------------------------------------------------------

bool TrackWatcherImpl::Logging() const { return mIsCurrentTrack && TheBeatMatchOutput.Active(); }

void TrackWatcherImpl::SendHit(float ms, int gem, bool hopo, bool tapped) {
  mLastResultWasHit = true;
  if (Logging()) {
    TheBeatMatchOutput.Print(
        MakeString("(%2d %9s HIT\t%d %d)\n", 0, BeatMatchLogMs(ms).c_str(), gem, hopo ? 1 : 0));
  }
  for (BeatMatchSink* s : mSinks) s->Hit(mTrack, ms, gem, hopo, tapped);
}

void TrackWatcherImpl::SendMiss(float ms, int slot, int gem) {
  mLastResultWasHit = false;
  EndSustainedNote();
  // The gem reported is the one to play next: a miss on a gem just passed points past it.
  if (gem != -1 && gem == mPassCursor) gem = NextGemAfter(gem, true);
  if (gem == -1) gem = LastGem();
  if (Logging()) TheBeatMatchOutput.Print(MakeString("(%2d %9s MISS\t%d)\n", 0, BeatMatchLogMs(ms).c_str(), gem));
  for (BeatMatchSink* s : mSinks) s->Miss(mTrack, slot, ms, gem);
}

void TrackWatcherImpl::SendPass(float ms, int gem) {
  mLastResultWasHit = false;
  EndSustainedNote();
  if (Logging()) TheBeatMatchOutput.Print(MakeString("(%2d %9s PASS\t%d)\n", 0, BeatMatchLogMs(ms).c_str(), gem));
  for (BeatMatchSink* s : mSinks) s->Pass(mTrack, ms, gem, mIsCurrentTrack);
}

void TrackWatcherImpl::SendReleaseGem(float ms, int gem, float remainingMs) {
  for (BeatMatchSink* s : mSinks) s->ReleaseGem(mTrack, ms, gem, remainingMs);
}

void TrackWatcherImpl::SendSeen(float ms, int gem) {
  if (Logging()) {
    TheBeatMatchOutput.Print(
        MakeString("(%2d %9s GEM\t%d %d)\n", 0, BeatMatchLogMs(ms).c_str(), gem, Gem(gem).GetSlots()));
  }
  for (BeatMatchSink* s : mSinks) s->SeeGem(mTrack, ms, gem);
}

void TrackWatcherImpl::SendIgnore(float ms, int gem) {
  for (BeatMatchSink* s : mSinks) s->Ignore(mTrack, ms, gem, mUser);
}

void TrackWatcherImpl::SendImplicit(float ms, int gem) {
  for (BeatMatchSink* s : mSinks) s->ImplicitGem(mTrack, ms, gem, mUser);
}

void TrackWatcherImpl::SendWhammy(float value) {
  if (!mIsCurrentTrack) return;
  for (BeatMatchSink* s : mSinks) s->FilteredWhammyBar(value);
}

void TrackWatcherImpl::SendSwingAtHopo(float ms, int gem) {
  for (BeatMatchSink* s : mSinks) s->SwingAtHopo(mTrack, ms, gem);
}

void TrackWatcherImpl::SendHopo(float ms, int gem) {
  for (BeatMatchSink* s : mSinks) s->Hopo(mTrack, ms, gem);
}

void TrackWatcherImpl::SendFillSwing(int fillHits, int slot, int tick, bool hitsGem, bool completion) {
  for (BeatMatchSink* s : mSinks) s->FillSwing(mTrack, fillHits, slot, tick, hitsGem, completion);
}

// ---- Creation -----------------------------------------------------------------------------------------

Symbol ControllerTypeToTrackWatcherType(Symbol controllerType) {
  static const Symbol kJoypadGuitar("joypad_guitar"), kGuitar("guitar");
  Symbol kind = ControllerKind(controllerType);
  return kind == kJoypadGuitar ? kGuitar : kind;
}

TrackWatcherImpl* NewTrackWatcherImpl(int track, bool drumTrack, const UserGuid& user, int bandSlot,
                                      Symbol controllerType, SongData* song, TrackWatcherParent* parent,
                                      DataArray* watcherConfig, DataArray* audioData) {
  static const Symbol kGuitar("guitar"), kJoypad("joypad");
  Symbol kind = ControllerTypeToTrackWatcherType(controllerType);
  if (kind != kGuitar && kind != kJoypad) return nullptr;
  GameGemList* gems = song->GetGemList(track);
  GameGemInfoList* played = song->GetGemInfoList(user, track);
  // A player the song was not loaded for has no state bytes to judge with.
  if (!gems || !played || played->NumGems() != gems->NumGems()) {
    TheDebug.Notify(kNoticeBeatMatch, "%s: track %d has no gems for this player; it is not judged",
                    song->SongName(), track);
    return nullptr;
  }
  if (kind == kGuitar) {
    return new GuitarTrackWatcherImpl(track, user, bandSlot, song, gems, played, parent, watcherConfig);
  }
  if (drumTrack) {
    return new DrumFillTrackWatcherImpl(track, user, bandSlot, song, gems, played, parent, watcherConfig, audioData);
  }
  return new JoypadTrackWatcherImpl(track, user, bandSlot, song, gems, played, parent, watcherConfig);
}
