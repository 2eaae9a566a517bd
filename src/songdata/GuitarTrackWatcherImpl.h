// GuitarTrackWatcherImpl: strums judged against the held frets, a short grace to finish fretting
// after a strum, hammer-ons and pull-offs without strumming, taps on the solo frets in solos,
// anchoring (lower frets may be held under a single note), and sustains broken by fret changes.
#pragma once

#include "songdata/TrackWatcherImpl.h"

class GuitarTrackWatcherImpl : public TrackWatcherImpl {
 public:
  using TrackWatcherImpl::TrackWatcherImpl;

  // slot: the highest held fret for a strum (-1 with none), the pressed fret for a tap.
  bool Swing(int slot, bool strum, bool forgiving) override;
  // From the controller: a fret pressed (down), or let go with frets still held.
  void NonStrumSwing(int slot, bool down) override;
  void FretButtonDown(int slot) override;
  void FretButtonUp(int slot) override;
  void PollHook(float ms) override;
  void JumpHook(float ms) override;
  void HitGemHook(float ms, int gem, bool hopo) override;
  // A gem a pending strum waits for does not pass before the grace ends.
  bool GemCanBePassed(int gem) const override { return gem != mPendingGem; }
  // A gem that can be hammered on passes later, as a hammer-on may come later.
  float Slop(int gem) const override;
  virtual void AutoCaptureHook() { ClearPending(); }

  int GetFrets() const { return mFrets; }

 private:
  void TryToFinishSwing(float ms, int slot);
  void TryToHopo(float ms, int slot, bool down);
  bool CanHopo(int gem) const;
  // A tap that cannot be meant for the gem: a higher fret is already held, or the gem has the
  // tapped lane anyway.
  bool HarmlessFretDown(int slot, int gem) const;
  // The one before is confirmed as a hammer-on.
  void SetLastNoStrumGem(float ms, int gem);
  void ClearPending();
  // No held fret above slot.
  bool NoneHeldAbove(int slot) const;

  int mFrets = 0;
  int mLastNoStrumGem = -1;
  int mHopoBlockedGem = -1;
  float mLastFinishingTime = -1;
  float mLastHitTime = -1000;
  int mPendingGem = -1;
  int mPendingSlot = -1;
  float mPendingDeadline = 0;
  bool mPendingForgiven = false;
  float mFretGrace = 60;
};
