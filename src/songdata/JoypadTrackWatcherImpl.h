// JoypadTrackWatcherImpl: a gamepad on a track that is not drums: a single gem is hit by its
// button, a chord by pressing its buttons one after another within 50 ms.
#pragma once

#include "songdata/TrackWatcherImpl.h"

class JoypadTrackWatcherImpl : public TrackWatcherImpl {
 public:
  using TrackWatcherImpl::TrackWatcherImpl;

  bool Swing(int slot, bool strum, bool forgiving) override;
  void NonStrumSwing(int slot, bool down) override {}
  void FretButtonDown(int slot) override {}
  // Letting go of a button of the sustained gem ends it.
  void FretButtonUp(int slot) override;
  void PollHook(float ms) override;
  void JumpHook(float ms) override { DropChord(); }
  void HitGemHook(float ms, int gem, bool hopo) override { DropChord(); }

 private:
  void TryToCompleteChord(float ms, int slot);
  void DropChord() { mChordGem = -1; }

  float mChordWindow = 50;
  int mChordGem = -1;
  int mChordPressed = 0;
  int mChordFirstSlot = -1;
  float mChordDeadline = 0;
};
