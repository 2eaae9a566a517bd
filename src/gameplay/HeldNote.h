// HeldNote: the sustain a gem player is holding: which gem, what its tail is worth and how much
// of it has been earned. A plain value; the gem player owns one, starts it on a hit, moves it on
// every frame and finishes it on release, a miss or its end.
#pragma once

#include <cstdint>

#include "gameplay/GameplayTypes.h"

class GameGem;

class HeldNote {
 public:
  // Nothing held.
  HeldNote() {}
  // Every slot of a chord is a sustain of its own: the tail points count once per slot.
  HeldNote(TrackType type, int gemIndex, const GameGem& gem);

  bool IsActive() const { return mGem != nullptr; }
  // Every tail point earned.
  bool IsDone() const { return mPoints == float(mTailPoints); }
  // Moves the note to the song time and gives the points that gained; the time may go back, and
  // the stored points with it (the gain is then negative).
  float SetHoldTime(float ms);
  // How much of the whole note has been played, the head included; 0 for a note worth nothing.
  float GetPointFraction() const;

  const GameGem* GetGem() const { return mGem; }
  int GetGemIndex() const { return mGemIndex; }
  TrackType GetTrackType() const { return mTrackType; }
  float GetPoints() const { return mPoints; }
  int GetTailPoints() const { return mTailPoints; }

 private:
  const GameGem* mGem = nullptr;
  int32_t mGemIndex = -1;
  TrackType mTrackType = kTrackNone;
  float mPoints = 0;
  int32_t mTailPoints = 0;
};
