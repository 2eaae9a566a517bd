// GuitarTrackWatcherImpl: strums and taps, the pending strum, hammer-ons and their windows.
#include "songdata/GuitarTrackWatcherImpl.h"

#include <algorithm>
#include <bit>

#include "songdata/TrackWatcherParent.h"

namespace {
// Gives 0 for a slot outside 0 to 31, so that -1 (no fret) leaves a mask unchanged and the shift
// stays in range. Slot 2 gives 4.
int SlotBit(int slot) { return slot >= 0 && slot < 32 ? int(1u << slot) : 0; }

// The lowest lane of a gem, -1 for none.
int GuitarLane(int lanes) { return lanes ? std::countr_zero(unsigned(lanes)) : -1; }

bool SingleLane(int lanes) { return std::popcount(unsigned(lanes)) == 1; }
}  // namespace

// Judges one strum or tap at the current time against the nearest gem, or the one after it. True
// means that it was taken as a hit, a miss or a strum that waits for its frets; false means that
// it was ignored.
bool GuitarTrackWatcherImpl::Swing(int slot, bool strum, bool forgiving) {
  float now = mParent->GetNow();
  int tick = MsToTick(now + mSyncOffset);
  bool coda = mParent->InCodaFreestyle(tick, true);
  if (coda) forgiving = false;
  // A tap at the time TryToFinishSwing noted belongs to the fret press that completed a waiting
  // strum, so it is not judged a second time.
  if (!strum && ((mParent->InCoda(tick) && !coda) || now == mLastFinishingTime)) return false;

  int c = ClosestGem(now);
  if (c == -1) return false;
  int candidate = c;
  // The nearest gem may be done with already; the next one is then judged, unless this was the
  // last.
  if (Played(c) || !Playable(c)) {
    if (c < LastGem()) candidate = c + 1;
    // The strum that goes with a hammer-on just hit costs nothing.
    if (c == mLastNoStrumGem && strum) {
      mLastNoStrumGem = -1;
      SendSwingAtHopo(now, candidate);
      return false;
    }
  }
  if (!strum && !mParent->InSolo(Gem(candidate).GetTick()) && !coda) return false;
  bool harmless = !strum && !coda && HarmlessFretDown(slot, candidate);

  if (InSlopWindow(GemMs(candidate), now)) {
    if (!Played(candidate) && Playable(candidate)) {
      int lanes = Gem(candidate).GetSlots();
      bool single = SingleLane(lanes);
      // For a single lane only the highest fret counts, so lower ones may stay held: lane 2 is hit
      // with frets 0 and 2 down. A chord needs the exact mask: lanes 0 and 2 need mFrets to be 5.
      if (single ? slot == GuitarLane(lanes) : mFrets == lanes) {
        OnHit(now, slot, candidate, false, !strum);
        if (!strum) SetLastNoStrumGem(now, candidate);
        return true;
      }
      // A new strum while another still waits settles the older one as a miss first, since there
      // is room for one pending strum.
      if (strum && mPendingGem != -1 && !forgiving) {
        OnMiss(now, mPendingSlot, mPendingGem);
        ClearPending();
      }
      if (strum || !single) {
        if (harmless) return false;
        // The frets may still come: the strum waits for them a little.
        mPendingGem = candidate;
        mPendingSlot = slot;
        mPendingDeadline = now + mFretGrace;
        // A strum just after a hammer-on may have been meant for that gem. With gem 7 hammered on
        // and this strum waiting on gem 8, running out of time costs no miss.
        mPendingForgiven = (mLastNoStrumGem != -1 && mLastNoStrumGem == candidate - 1) || forgiving;
        return true;
      }
      OnMiss(now, slot, candidate);
      return true;
    }
    if (harmless || forgiving) return false;
    OnMiss(now, slot, candidate);
    return true;
  }
  if (harmless) return false;
  if (!strum && !mParent->InSolo(tick) && !coda) return false;
  if (forgiving) return false;
  OnMiss(now, slot, candidate);
  return true;
}

bool GuitarTrackWatcherImpl::HarmlessFretDown(int slot, int gem) const {
  return !NoneHeldAbove(slot) || (Gem(gem).GetSlots() & SlotBit(slot));
}

bool GuitarTrackWatcherImpl::NoneHeldAbove(int slot) const {
  // Slots from 31 up are answered before the shift, which would otherwise reach 32 bits. With
  // frets 0, 1 and 2 held (mask 7), slot 2 leaves 0 and gives true; slot 1 leaves 1 and gives
  // false.
  return slot < 0 ? mFrets == 0 : slot >= 31 || (unsigned(mFrets) >> (slot + 1)) == 0;
}

void GuitarTrackWatcherImpl::FretButtonDown(int slot) {
  mFrets |= SlotBit(slot);
  int sustained = SustainedGemToKill(slot);
  if (sustained != -1) KillSustain(sustained);
  TryToFinishSwing(mParent->GetNow(), slot);
}

void GuitarTrackWatcherImpl::FretButtonUp(int slot) {
  mFrets &= ~SlotBit(slot);
  if (mSustainedGem != -1) {
    int lanes = Gem(mSustainedGem).GetSlots();
    // Extra frets do not end the sustain here, but losing one of its own lanes does.
    if ((mFrets & lanes) != lanes) KillSustain(mSustainedGem);
  }
  // Letting go of a surplus fret can complete a waiting strum. Slot -1 makes even a single gem
  // need the exact mask.
  TryToFinishSwing(mParent->GetNow(), -1);
}

void GuitarTrackWatcherImpl::TryToFinishSwing(float ms, int slot) {
  if (!mEnabled || mPendingGem == -1 || !(ms < mPendingDeadline)) return;
  int gem = mPendingGem;
  int lanes = Gem(gem).GetSlots();
  bool match = SingleLane(lanes) && slot != -1 ? slot == GuitarLane(lanes) : mFrets == lanes;
  if (match) {
    OnHit(ms, slot, gem, false, false);
    // The hit cleared it, unless it went to a fill or the coda.
    ClearPending();
    if (Gem(gem).NoStrum()) SendSwingAtHopo(ms, gem);
    mLastFinishingTime = ms;
  } else if (mFrets & ~lanes) {
    // A held fret outside the gem ends the wait at once as a miss; with frets merely lacking, the
    // strum goes on waiting until its deadline.
    OnMiss(ms, mPendingSlot, gem);
    ClearPending();
  }
}

void GuitarTrackWatcherImpl::NonStrumSwing(int slot, bool down) { TryToHopo(mParent->GetNow(), slot, down); }

bool GuitarTrackWatcherImpl::CanHopo(int gem) const {
  // Hammer-ons chain from the gem directly before: it must be played, be the last one hit, and
  // have no miss after it.
  return Gem(gem).NoStrum() && gem > 0 && mLastHitGem == gem - 1 && Played(gem - 1) && mLastResultWasHit;
}

void GuitarTrackWatcherImpl::TryToHopo(float ms, int slot, bool down) {
  // One moment gives one hit, so a fret press that has just completed a strum does not also hammer
  // on the following gem.
  if (ms == mLastHitTime) return;
  int i = ClosestUnplayedGem(ms);
  if (i == -1 || !CanHopo(i)) return;
  // A hammer-on may come later than a strum could.
  float d = ms + mSyncOffset - GemMs(i);
  // The early limit is a strum's, the late one 60 ms longer: with mSlop at 100, d may run from
  // -100 to 160.
  if (d < -mSlop || d > mSlop + mFretGrace) return;
  if (Played(i) || !Playable(i) || i == mHopoBlockedGem) return;
  int lanes = Gem(i).GetSlots();
  bool match = SingleLane(lanes) ? GuitarLane(lanes) == slot && NoneHeldAbove(slot) : mFrets == lanes;
  if (match) {
    OnHit(ms, slot, i, true, false);
    return;
  }
  int tick = MsToTick(ms);
  if (mParent->InFill(tick, true)) {
    FillSwing(tick, slot, -1, false);
  } else if (down && NoneHeldAbove(slot) && !(lanes & SlotBit(slot))) {
    // A wrong fret hammered: this gem takes no more hammer-ons.
    mHopoBlockedGem = i;
  }
}

void GuitarTrackWatcherImpl::HitGemHook(float ms, int gem, bool hopo) {
  // Autoplay confirms its own hammer-ons at once; no strum can follow them.
  if (hopo && !mCheating) SetLastNoStrumGem(ms, gem);
  mLastHitTime = ms;
  ClearPending();
}

void GuitarTrackWatcherImpl::SetLastNoStrumGem(float ms, int gem) {
  // At most one hammer-on awaits confirmation, so the earlier one is reported before its number is
  // overwritten; -1 reports it and leaves none waiting.
  if (mLastNoStrumGem != -1) SendHopo(ms, mLastNoStrumGem);
  mLastNoStrumGem = gem;
}

void GuitarTrackWatcherImpl::PollHook(float ms) {
  if (mPendingGem != -1 && mPendingDeadline < ms) {
    if (!mPendingForgiven) OnMiss(ms, mPendingSlot, mPendingGem);
    ClearPending();
  }
  // A hammer-on is confirmed once its strum window is over.
  if (mLastNoStrumGem != -1 && !InSlopWindow(GemMs(mLastNoStrumGem), ms)) SetLastNoStrumGem(ms, -1);
}

void GuitarTrackWatcherImpl::JumpHook(float ms) {
  // Gem numbers and times kept from before a jump would be matched against gems at the new
  // position, so they are dropped without a miss or a confirmation.
  ClearPending();
  mLastNoStrumGem = -1;
  mHopoBlockedGem = -1;
  mLastFinishingTime = -1;
}

float GuitarTrackWatcherImpl::Slop(int gem) const {
  // Uses the same 60 ms extension as TryToHopo; the two must agree, or the gem could pass while a
  // hammer-on still counts.
  return (CanHopo(gem) ? mSlop + mFretGrace : mSlop) - mSyncOffset;
}

void GuitarTrackWatcherImpl::ClearPending() {
  mPendingGem = -1;
  mPendingSlot = -1;
  mPendingDeadline = 0;
  mPendingForgiven = false;
}
