// JoypadTrackWatcherImpl: single gems and chords pressed button by button.
#include "songdata/JoypadTrackWatcherImpl.h"

#include <bit>

#include "songdata/TrackWatcherParent.h"

namespace {
// A slot outside 0 to 31, such as -1, gives no bit and so matches no lane.
int JoypadSlotBit(int slot) { return slot >= 0 && slot < 32 ? int(1u << slot) : 0; }
}  // namespace

bool JoypadTrackWatcherImpl::Swing(int slot, bool strum, bool forgiving) {
  // Any new press ends a running sustain, whatever it goes on to hit.
  if (mSustainedGem != -1) KillSustain(mSustainedGem);
  float now = mParent->GetNow();
  int g = ClosestUnplayedGem(now);
  if (g == -1) return false;
  if (mChordGem != -1) {
    if (g == mChordGem) {
      TryToCompleteChord(now, slot);
      return false;
    }
    // The nearest unplayed gem has moved past the unfinished chord. That costs a miss, and this
    // press is then judged afresh.
    OnMiss(now, mChordFirstSlot, g);
    DropChord();
  }
  int lanes = Gem(g).GetSlots();
  if (!InSlopWindow(GemMs(g), now) || Played(g) || !Playable(g)) {
    OnMiss(now, slot, g);
  } else if (std::popcount(unsigned(lanes)) == 1) {
    // A swing without a slot (-1) hits any single gem.
    if (slot == -1 || JoypadSlotBit(slot) == lanes) {
      OnHit(now, slot, g, false, false);
    } else {
      OnMiss(now, slot, g);
    }
  } else if (lanes & JoypadSlotBit(slot)) {
    mChordGem = g;
    mChordPressed = JoypadSlotBit(slot);
    mChordFirstSlot = slot;
    // The deadline counts from the first button and later ones do not extend it: a chord begun at
    // 1000 ms must be complete by 1050.
    mChordDeadline = now + mChordWindow;
  } else {
    OnMiss(now, slot, g);
  }
  return true;
}

void JoypadTrackWatcherImpl::TryToCompleteChord(float ms, int slot) {
  int gem = mChordGem;
  int lanes = Gem(gem).GetSlots();
  if (!(lanes & JoypadSlotBit(slot))) {
    OnMiss(ms, slot, gem);
    DropChord();
    return;
  }
  mChordPressed |= JoypadSlotBit(slot);
  // For lanes 0 and 2 the target is 5: button 0 gives 1 and waits, button 2 makes 5 and hits.
  // Pressing a button twice changes nothing.
  if (mChordPressed != lanes) return;
  OnHit(ms, slot, gem, false, false);
  // The hit dropped it, unless it went to a fill or the coda.
  DropChord();
}

void JoypadTrackWatcherImpl::PollHook(float ms) {
  if (mChordGem == -1 || !(mChordDeadline < ms)) return;
  OnMiss(ms, mChordFirstSlot, mChordGem);
  DropChord();
}

void JoypadTrackWatcherImpl::FretButtonUp(int slot) {
  if (mSustainedGem != -1 && (Gem(mSustainedGem).GetSlots() & JoypadSlotBit(slot))) KillSustain(mSustainedGem);
}
